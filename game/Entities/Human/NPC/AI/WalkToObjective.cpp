/*
 * Plans a path on construction and again on each TryCompleteObjective call, always from the NPC's
 * current position. The completion check and the steering target read only that stored path, so
 * they are as fresh as the last plan and a caller has to replan as the NPC moves.
 */
#include "game/Entities/Human/NPC/AI/WalkToObjective.h"

#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/nav/NavMeshWorld.h"
#include "engine/render/LineRenderer.h"
#include "game/Entities/Human/NPC/NPC.h"

namespace game {
namespace {

// The debug lines of an NPC: one child object with three line renderers.
eng::LineRenderer& DebugLine(NPC& npc, const char* name, eng::Rgba color) {
  // Each name has its own child, created on first use and found again later, so repeated calls
  // move one line instead of adding more. The colour is applied only at creation.
  eng::Transform& root = npc.GetTransform();
  eng::Transform* t = root.Find(name);
  if (!t) {
    eng::GameObject& go = npc.GetRuntime().CreateObject(name, &root);
    eng::LineRenderer& line = go.AddComponent<eng::LineRenderer>();
    line.SetWidthMultiplier(0.05f);
    line.SetColors(color, color);
    return line;
  }
  return *t->GetGameObject().GetComponent<eng::LineRenderer>();
}

}  // namespace

WalkToObjective::WalkToObjective(NPC& n, eng::Vec3 point) : pointToWalk(point), npc(&n), input(n.input) {
  TryCompleteObjective();
}

void WalkToObjective::TryCompleteObjective() {
  // Cleared first, so that no corners of an old plan remain when the NPC is gone.
  path = eng::NavPath{};
  NPC* n = npc.Get();
  if (!n) return;
  eng::NavMeshWorld& nav = eng::NavMeshWorld::Of(n->GetRuntime());
  const std::uint32_t mask = nav.Areas().MaskOf(kSidewalkArea);
  nav.CalculatePath(n->GetTransform().Position(), pointToWalk, mask, path);
}

void WalkToObjective::CheckIfCompleted() {
  if (path.Status == eng::NavPathStatus::Invalid) failed = true;
  if (path.Corners.size() <= 2) completed = true;
}

eng::Vec3 WalkToObjective::SteeringTarget() const {
  // Corner 0 is where the plan started, so the next one is the target: for start, bend, goal it is
  // the bend.
  return path.Corners.size() >= 2 ? path.Corners[1] : pointToWalk;
}

void WalkToObjective::DebugObjective() {
  NPC* n = npc.Get();
  if (!n || path.Corners.empty()) return;
  eng::LineRenderer& blue = DebugLine(*n, "Debug Path", {0, 0, 1, 1});
  blue.SetPositions(path.Corners);
  const eng::Vec3 at = n->GetTransform().Position();
  eng::LineRenderer& red = DebugLine(*n, "Debug Direction", {1, 0, 0, 1});
  red.SetPositions({at + eng::Vec3::Up(), at + eng::Vec3::Up() + walkDirection});
  eng::LineRenderer& green = DebugLine(*n, "Debug Corner", {0, 1, 0, 1});
  green.SetPositions({at, SteeringTarget()});
}

}  // namespace game
