#pragma once
// The world scene's job objects: the taxi system (a network scene object, on every peer: the
// host spawns the passengers) with its points and passengers, and the delivery system with
// its doors and restaurants, each with a marker and a minimap icon shown while it is part
// of the job. Without a city a ring of points round the spawn stands in.
#include <string>
#include <vector>

namespace eng {
class Runtime;
}

namespace game {

struct CityLayout;
struct JobSettings;
class NuberSystem;
class IEatDeliverySystem;

struct JobsWorld {
  NuberSystem* taxi = nullptr;
  IEatDeliverySystem* delivery = nullptr;
};

JobsWorld BuildJobsWorld(eng::Runtime& rt, const CityLayout* city, const JobSettings& settings,
                         const std::vector<std::string>& passengers);

}  // namespace game
