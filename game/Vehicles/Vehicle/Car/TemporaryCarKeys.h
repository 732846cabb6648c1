#pragma once
// TEMPORARY keys of the desktop client, until the spawn menu and the seats land:
//   V on foot      asks the spawn manager for the next catalogue car (in turn) in front of
//                  the player, as the spawn menu's buttons will, and once it is placed puts
//                  the player at its wheel (TemporaryDriverSeat);
//   V beside one of the player's own cars (a garage car, within ownCarReach) gets in at its
//                  wheel instead;
//   V at the wheel of such a car   gets out beside the driver's door.
// The number keys 1..9 ask for that catalogue entry instead of the next one.
#include <cstdint>

#include "engine/core/Object.h"
#include "engine/input/Keys.h"

namespace game {

class Car;
class EntityController;

class TemporaryCarKeys : public eng::Component {
 public:
  eng::Key key = eng::Key::V;
  // The next catalogue entry V asks for.
  std::uint16_t next = 0;
  // Seconds a request waits for its car before it is given up.
  float patience = 10;
  // How near one of the player's own cars V gets in instead of calling a new one (metres).
  float ownCarReach = 5;

  // Asks for catalogue entry `id` in front of the local player (what the key does).
  bool RequestCar(std::uint16_t id);

  void Update() override;

 private:
  void SeatWhenPlaced(EntityController& e);
  Car* OwnCarNear(EntityController& e);
  double waitingUntil_ = -1;
  double askedAt_ = 0;
};

// Where the spawn menu puts a vehicle for a player at `position` facing `rotation`: 4 m ahead,
// 2 m up, turned a quarter round, as Euler angles in degrees (0..360).
void SpawnPoseInFront(eng::Vec3 position, eng::Quat rotation, eng::Vec3& outPosition, eng::Vec3& outEuler);

}  // namespace game
