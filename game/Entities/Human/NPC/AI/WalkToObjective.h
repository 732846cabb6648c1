#pragma once
// Walking to a point over the navigation mesh's sidewalks: the objective plans a path over
// the "Sidewalk" area only (crossings are painted as sidewalk), and counts as reached once
// the planned path is down to its start and end corners.
#include <memory>
#include <string_view>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/nav/NavMeshTypes.h"
#include "game/Entities/Human/NPC/AI/NPCObjective.h"

namespace game {

class NPC;
struct MovementInput;

inline constexpr std::string_view kSidewalkArea = "Sidewalk";

class WalkToObjective : public NPCObjective {
 public:
  // Stores both and plans at once.
  WalkToObjective(NPC& npc, eng::Vec3 pointToWalk);

  eng::Vec3 pointToWalk;
  eng::Ref<NPC> npc;
  std::shared_ptr<MovementInput> input;  // the NPC's input when the objective began
  eng::NavPath path;
  eng::Vec3 walkDirection;

  // Sets `failed` when the path is invalid and `completed` when it has two corners or fewer.
  void CheckIfCompleted() override;
  // Plans a new path from where the NPC stands.
  void TryCompleteObjective() override;
  void OnObjectiveCompleted() override {}
  void OnObjectiveFailed() override {}
  // The path in blue, the walking direction from a metre above the NPC in red, and the line
  // to the path's second corner in green.
  void DebugObjective() override;

  // The corner the NPC walks towards: the second one, or the goal when the path has none.
  eng::Vec3 SteeringTarget() const;
};

}  // namespace game
