#pragma once
// Where the jobs happen in the city: the taxi's pick-up and destination points (the kerb
// stops, on the sidewalk beside the kerb, where a car can stop next to them), the doors
// that order food, and the restaurants tours are picked up at (doors near the praça, each
// in its own block, named from content). Every point stands on a sidewalk.
#include <string>
#include <vector>

#include "engine/core/Math.h"

namespace game {

struct CityLayout;
struct JobSettings;

struct JobPoint {
  eng::Vec3 position;
  float yawDegrees = 0;
  std::string name;
};

struct JobPoints {
  std::vector<JobPoint> taxi;
  std::vector<JobPoint> deliveries;
  std::vector<JobPoint> pickups;
};

JobPoints JobPointsOf(const CityLayout& city, const JobSettings& settings);

}  // namespace game
