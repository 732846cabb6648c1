#include "game/Entities/Human/NPC/AI/Navigation/Pedestrian/PedestrianNavigationSystem.h"

namespace game {

// An index from outside (a stale one, a loop that changed) is brought into range first, so a
// step never reads past the list.
PedestrianNavigationSystem::Step PedestrianNavigationSystem::GetNextPath(int currentPath) const {
  const int count = static_cast<int>(allNodes.size());
  if (count == 0) return {-1, nullptr};
  int index = currentPath + 1;
  if (index >= count || index < 0) index = 0;
  return {index, allNodes[static_cast<std::size_t>(index)]};
}

PedestrianNavigationSystem::Step PedestrianNavigationSystem::GetPrevious(int currentPath) const {
  const int count = static_cast<int>(allNodes.size());
  if (count == 0) return {-1, nullptr};
  int index = currentPath - 1;
  if (index < 0 || index >= count) index = count - 1;
  return {index, allNodes[static_cast<std::size_t>(index)]};
}

float PedestrianNavigationSystem::Length() const {
  float length = 0;
  for (std::size_t i = 0; i < allNodes.size(); ++i) {
    const NavNode* a = allNodes[i].get();
    const NavNode* b = allNodes[(i + 1) % allNodes.size()].get();
    if (a && b) length += eng::Vec3::Distance(a->position, b->position);
  }
  return length;
}

}  // namespace game
