#pragma once
// The city's pedestrian loops: round each block on its sidewalk ring, and round each pair of
// neighbouring blocks, crossing the street between them at the zebra crossings at both ends.
// Every stretch between two nodes of a loop lies on a sidewalk or a crossing, and nodes are
// at most about 20 m apart.
#include <vector>

#include "engine/core/Math.h"

namespace game {

struct CityLayout;

struct PedestrianLoop {
  std::vector<eng::Vec3> nodes;
  int crossings = 0;  // streets crossed on one round
};

std::vector<PedestrianLoop> PedestrianLoopsOf(const CityLayout& city);

}  // namespace game
