/*
 * Spreads a room's pedestrians over several server frames. Each frame runs a batch of attempts
 * until the target is met or one attempt fails. An attempt draws a loop by weight, then a stretch,
 * a point on it and a direction, builds the object from its template, sets it walking, attaches
 * the rule for which clients see it, and only then spawns it on the network. The weights are
 * summed and then walked through again, so both passes rely on the same function giving the same
 * values.
 */
#include "game/Entities/Human/NPC/AI/Navigation/Pedestrian/PedestrianSpawner.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/net/NetworkManager.h"
#include "engine/net/NetworkObject.h"
#include "game/Entities/Human/NPC/AI/Navigation/Pedestrian/NPCPedestrian.h"
#include "game/Entities/Human/NPC/AI/Navigation/Pedestrian/PedestrianNavigationSystem.h"
#include "game/Entities/Human/Player/Player.h"
#include "game/MemoryManagementSystem/GameManager.h"
#include "game/SpawnManager/SpawnManager.h"

namespace game {

void PedestrianSpawner::Update() {
  if (Done()) return;
  eng::NetworkManager* net = GetRuntime().GetSubsystem<eng::NetworkManager>();
  if (!net || !net->IsServer()) return;
  // Done() is tested before each attempt, so a batch never overshoots: a count of 25 at 10 per
  // frame gives 10, 10 and 5. One failure sets failed_, which makes Done() true and ends spawning
  // for good, so its error is not logged again every frame.
  for (int k = 0; k < spawnPerFrame && !Done(); ++k)
    if (!SpawnOne()) failed_ = true;
  if (Done() && !failed_) eng::Log::Info("pedestrians: {} on {} loops", spawned_, loops.size());
}

// The weight is the loop's length times a factor between 1 and centreWeight that falls with
// horizontal distance from the centre. With the defaults (4 and 200 m) the factor is 4 at the
// centre, about 2.1 at 200 m and nearly 1 far out. Fewer than two nodes give 0, so such a loop
// adds nothing to the draw.
float PedestrianSpawner::WeightOf(const PedestrianNavigationSystem& loop) const {
  if (loop.allNodes.size() < 2) return 0;
  eng::Vec3 middle;
  for (const auto& n : loop.allNodes)
    if (n) middle += n->position;
  middle /= static_cast<float>(loop.allNodes.size());
  const float dx = middle.x - centre.x, dz = middle.z - centre.z;
  // The lower bound of 1 keeps the division finite when centreRadius is 0.
  const float d2 = (dx * dx + dz * dz) / std::max(1.0f, centreRadius * centreRadius);
  return loop.Length() * (1.0f + std::max(0.0f, centreWeight - 1.0f) * std::exp(-d2));
}

bool PedestrianSpawner::SpawnOne() {
  eng::Runtime& rt = GetRuntime();
  // A loop by its length (and nearness to the centre), then a stretch of it and a point
  // along the stretch.
  float total = 0;
  for (const auto& ref : loops)
    if (const PedestrianNavigationSystem* l = ref.Get()) total += WeightOf(*l);
  if (total <= 0) {
    eng::Log::Error("pedestrians: no loops to walk; none spawned");
    return false;
  }
  // Weights of 30, 50 and 20 with a pick of 45 leave 15 after the first loop and -35 after the
  // second, so the second is taken. The loop is stored before the subtraction, so if rounding
  // leaves a little over after the last one, that one is still used. A total above 0 means at
  // least one loop has two nodes, so `loop` is set here.
  float pick = rt.Rng().Range(0.0f, total);
  PedestrianNavigationSystem* loop = nullptr;
  for (const auto& ref : loops) {
    PedestrianNavigationSystem* l = ref.Get();
    if (!l || l->allNodes.size() < 2) continue;
    loop = l;
    pick -= WeightOf(*l);
    if (pick <= 0) break;
  }
  const int n = static_cast<int>(loop->allNodes.size());
  const int from = rt.Rng().Range(0, n);
  // The modulo closes the loop: in one of 8 nodes, the stretch from node 7 leads to node 0.
  const int to = (from + 1) % n;
  const eng::Vec3 a = loop->allNodes[static_cast<std::size_t>(from)]->position;
  const eng::Vec3 b = loop->allNodes[static_cast<std::size_t>(to)]->position;
  const eng::Vec3 at = eng::Vec3::Lerp(a, b, rt.Rng().Value()) + eng::Vec3(0, 0.05f, 0);
  const bool backwards = rt.Rng().Range(0, 2) == 1;
  const eng::Vec3 ahead = backwards ? a : b;
  // Height is left out so the body stands upright on a sloping stretch. A point that falls on the
  // node ahead has no direction to look in and takes the identity rotation.
  const eng::Vec3 facing(ahead.x - at.x, 0, ahead.z - at.z);
  const eng::Quat rotation = facing.SqrMagnitude() > 1e-6f ? eng::Quat::LookRotation(facing) : eng::Quat::Identity();

  eng::GameObject* go = rt.Instantiate(templateName, at, rotation);
  if (!go) return false;  // the runtime logged the unknown template
  NPCPedestrian* pedestrian = go->GetComponent<NPCPedestrian>();
  eng::NetworkObject* no = go->GetComponent<eng::NetworkObject>();
  if (!pedestrian || !no) {
    eng::Log::Error("pedestrians: template '{}' is not a networked pedestrian", templateName);
    rt.Destroy(go);
    return false;
  }
  // Walk gets the index of the node ahead: on the stretch from 3 to 4 that is 4 going forwards and
  // 3 going backwards, matching the facing chosen above.
  pedestrian->Walk(*loop, backwards ? from : to, backwards);
  // A client that joins receives only the pedestrians near its character; the culling shows
  // the others as it comes near.
  no->CheckObjectVisibility = [ref = eng::Ref<eng::GameObject>(go)](eng::ClientId client) {
    const SpawnManager* sm = SpawnManager::Singleton();
    const eng::GameObject* self = ref.Get();
    if (!sm || !self) return false;
    const float limit = sm->MaxNetworkObjectDistance;
    // Measured as the culling measures: from the client's characters in the player list.
    for (const auto& p : GameManager::PlayerList()) {
      const Player* player = p.Get();
      const eng::NetworkObject* owner = player ? player->GetComponent<eng::NetworkObject>() : nullptr;
      if (!owner || owner->OwnerClientId() != client) continue;
      const eng::Vec3 d = player->GetTransform().Position() - self->GetTransform().Position();
      if (d.SqrMagnitude() <= limit * limit) return true;
    }
    return false;
  };
  // A pedestrian that could not be spawned is destroyed, so none stays behind on the host alone.
  // Only a successful one is recorded and counted.
  if (!no->Spawn(true)) {
    eng::Log::Error("pedestrians: a pedestrian could not be spawned");
    rt.Destroy(go);
    return false;
  }
  pedestrians_.emplace_back(pedestrian);
  ++spawned_;
  return true;
}

}  // namespace game
