/*
 * Steers the local player's character round a closed route by writing its movement input once a
 * frame. The route is chosen on the first unpaused frame that has a character and is then kept;
 * each update measures the distance to the current corner and moves on after arriving or after too
 * long without headway. Distances ignore height, so slopes and kerbs do not count.
 */
#include "game/GameRuntime/BotWalker.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "game/Entities/Human/MovementInput.h"
#include "game/Entities/Human/Player/Player.h"
#include "game/Enviroment/City/CityWorld.h"

namespace game {
namespace {

float PlanDistance(eng::Vec3 a, eng::Vec3 b) {
  const float dx = a.x - b.x, dz = a.z - b.z;
  return std::sqrt(dx * dx + dz * dz);
}

}  // namespace

void BotWalker::ChooseRoute(eng::Vec3 from) {
  route_.clear();
  if (const CityLayout* city = CityMap::Find(GetRuntime()); city && !city->PedestrianLoops.empty()) {
    // The loops nearest the start, one of them by the bot's number.
    std::vector<std::pair<float, int>> near;
    for (std::size_t i = 0; i < city->PedestrianLoops.size(); ++i) {
      const auto& nodes = city->PedestrianLoops[i].Nodes;
      if (nodes.empty()) continue;
      float best = std::numeric_limits<float>::max();
      for (const eng::Vec3& n : nodes) best = std::min(best, PlanDistance(n, from));
      near.emplace_back(best, static_cast<int>(i));
    }
    std::sort(near.begin(), near.end());
    // The bot number spreads bots over at most the four nearest loops: with four or more, bot 6
    // gets 6 % 4 = 2, the third nearest.
    const std::size_t pick = static_cast<std::size_t>(BotNumber) % std::min<std::size_t>(near.size(), 4);
    route_ = city->PedestrianLoops[static_cast<std::size_t>(near[pick].second)].Nodes;
  }
  if (route_.empty()) {
    // With no loop to follow, the bot walks a square with the start as its last corner. Its side
    // runs from 8 to 20 m: bot 7 gets 8 + 3 * 2 = 14.
    const float r = 8.0f + 3.0f * static_cast<float>(BotNumber % 5);
    route_ = {from + eng::Vec3(r, 0, 0), from + eng::Vec3(r, 0, r), from + eng::Vec3(0, 0, r), from};
  }
  // Start at the corner nearest the character, then go round.
  target_ = 0;
  float best = std::numeric_limits<float>::max();
  for (std::size_t i = 0; i < route_.size(); ++i)
    if (const float d = PlanDistance(route_[i], from); d < best) {
      best = d;
      target_ = static_cast<int>(i);
    }
  if (BotNumber % 2 == 1) {  // every other bot goes the other way round
    std::reverse(route_.begin(), route_.end());
    // Reversing moves the chosen corner, so its index is mirrored: in a route of four, corner 1
    // becomes 4 - 1 - 1 = 2.
    target_ = static_cast<int>(route_.size()) - 1 - target_;
  }
}

void BotWalker::Update() {
  Player* p = Player::Owner();
  if (!p || !p->input) {
    haveLast_ = false;
    return;
  }
  const eng::Vec3 at = p->GetTransform().Position();
  if (Paused) {
    p->input->walkDirection = {};
    p->input->running = false;
    haveLast_ = false;
    sinceProgress_ = 0;
    return;
  }
  if (route_.empty()) ChooseRoute(at);
  const float dt = GetRuntime().Time().DeltaTime();
  // The last position is dropped while paused or without a character, so movement in between is
  // not added to the distance walked.
  if (haveLast_) {
    const float step = PlanDistance(at, last_);
    if (step < 5) walked_ += step;  // a teleport is no walk
  }
  last_ = at;
  haveLast_ = true;

  eng::Vec3 goal = route_[static_cast<std::size_t>(target_)];
  float distance = PlanDistance(at, goal);
  sinceProgress_ += dt;
  // Only a gain of more than half a metre on the best distance so far restarts the stuck timer;
  // jitter against a wall does not.
  if (distance < progressAt_ - 0.5f) {
    progressAt_ = distance;
    sinceProgress_ = 0;
  }
  if (distance < ArriveRadius || sinceProgress_ > StuckSeconds) {
    target_ = (target_ + 1) % static_cast<int>(route_.size());
    goal = route_[static_cast<std::size_t>(target_)];
    distance = PlanDistance(at, goal);
    progressAt_ = distance;
    sinceProgress_ = 0;
  }
  MovementInput& input = *p->input;
  const eng::Vec2 toward(goal.x - at.x, goal.z - at.z);
  // The heading goes into lookingAt and the stick only pushes forward. Almost on top of the corner
  // there is no direction to normalise, so a zero vector is written.
  input.lookingAt = toward.SqrMagnitude() > 1e-8f ? toward.Normalized() : eng::Vec2{};
  // Half a stick walks, a full one runs.
  input.walkDirection = {0, Running ? 1.0f : 0.5f};
  input.running = Running;
}

BotWalker& StartBotWalker(eng::Runtime& rt, int botNumber) {
  BotWalker* out = nullptr;
  rt.Build("Bot", [&](eng::GameObject& go) {
    out = &go.AddComponent<BotWalker>();
    out->BotNumber = botNumber;
  });
  rt.KeepAcrossLoads(out->GetGameObject());
  return *out;
}

}  // namespace game
