#pragma once
// The free cars parked along the kerbs when a room starts (content/vehicles/parking.json):
// the host spawns them itself (they are nobody's, so nobody's personal car is replaced),
// unlocked, with fuel in the tank (full in free mode, part full in role-play), the handbrake
// on; they sleep in physics until something touches them. The spots are on the kerb lanes
// of the streets, a car's length apart and clear of the crossings, the nearest to the spawn
// point first so a new player sees cars at once, and the lots' parking spots.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "game/Enviroment/City/CityGeometry.h"

namespace eng {
class Content;
}

namespace game {

struct CityLayout;

struct ParkingSettings {
  int count = 30;
  int nearSpawn = 6;
  float spacing = 24;
  float endClearance = 12;  // metres kept free before each intersection
  float kerbGap = 0.15f;    // between the car's side and the kerb
  std::uint32_t seed = 1;
  std::vector<std::string> models;  // catalogue names, drawn in turn
  float roleplayFuelMin = 0.3f, roleplayFuelMax = 0.9f;
};

ParkingSettings LoadParkingSettings(const eng::Content& content);

// Where cars park in a city, the `nearSpawn` nearest to `near` first, then the others in a
// seeded order; at most `count` of them.
std::vector<CityPose> KerbParkingSpots(const CityLayout& layout, const ParkingSettings& s, eng::Vec3 near);

class ParkedCars : public eng::Component {
 public:
  ParkingSettings settings;
  std::vector<CityPose> spots;
  // The cars spawned (on the host).
  std::vector<eng::Ref<eng::GameObject>> cars;

  // Spawns one car per spot (the host, once its room runs).
  void SpawnAll();
  bool Done() const { return done_; }

  void Update() override;

 private:
  bool done_ = false;
};

}  // namespace game
