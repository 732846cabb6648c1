#pragma once
// One closed pedestrian loop: its nodes in walking order, the node after the last being
// node 0 again.
#include <memory>
#include <utility>
#include <vector>

#include "engine/core/Object.h"
#include "game/Entities/Human/NPC/AI/Navigation/NavNode.h"

namespace game {

class PedestrianNavigationSystem : public eng::Component {
 public:
  std::vector<std::shared_ptr<NavNode>> allNodes;

  using Step = std::pair<int, std::shared_ptr<NavNode>>;
  // The node after `currentPath` (wrapping to 0 after the last). An empty loop gives (-1, none).
  Step GetNextPath(int currentPath) const;
  // The node before `currentPath` (wrapping to the last below 0). An empty loop gives (-1, none).
  Step GetPrevious(int currentPath) const;
  // Total length of the closed loop.
  float Length() const;
};

}  // namespace game
