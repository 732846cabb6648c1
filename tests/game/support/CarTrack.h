#pragma once
// A test track for the catalogue's cars: one host peer with a physics world, a long flat
// ground (or a slope), the vehicle templates, and drivers that work the cars' pedals through
// the same controls a player uses. Stepped 0.02 s a frame (one physics step each).
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/Math.h"
#include "engine/core/Runtime.h"
#include "engine/net/transport/MemoryNetwork.h"
#include "game/Online/GameConfig.h"

namespace eng {
class NetworkManager;
class PhysicsWorld;
class Device;
}  // namespace eng

namespace game {
class Car;
class CarDrivingControls;
class CarEngine;
}  // namespace game

namespace game::test {

struct TrackOptions {
  GameMode mode = GameMode::FreeMode;
  eng::Vec3 groundSize{600, 1, 5000};
  // Slope of the ground in degrees about the X axis (positive: uphill towards +Z).
  float slopeDegrees = 0;
};

class CarTrack {
 public:
  explicit CarTrack(TrackOptions options = {});
  ~CarTrack();

  eng::Runtime& Rt() { return *rt_; }
  eng::NetworkManager& Net() { return *net_; }
  eng::Device& Device() { return *device_; }

  // A catalogue car at `position` (on the ground's surface), heading `yaw`, spawned owned by
  // the host and settled on its wheels for half a second.
  Car& SpawnCar(std::string_view catalogueName, eng::Vec3 position = {}, float yaw = 0);
  // Controls that drive `car` (pedals released).
  CarDrivingControls& Driver(Car& car);
  // The host player's own character (a test character: Player.Owner here).
  eng::GameObject& SpawnPlayer(eng::Vec3 position);

  void Step(int frames = 1);
  void StepSeconds(float seconds) { Step(static_cast<int>(seconds / kFrame + 0.5f)); }
  // Steps until `done` (true) or `maxSeconds` pass (false).
  bool StepUntil(const std::function<bool()>& done, float maxSeconds);
  double Time() const;

  static constexpr float kFrame = 0.02f;

 private:
  eng::MemoryNetwork network_;
  std::unique_ptr<eng::Runtime> rt_;
  eng::NetworkManager* net_ = nullptr;
  eng::Device* device_ = nullptr;
  int drivers_ = 0;
};

// Speed along the car's heading (m/s) and in km/h.
float ForwardSpeed(const Car& car);
inline float Kmh(float metresPerSecond) { return metresPerSecond * 3.6f; }

}  // namespace game::test
