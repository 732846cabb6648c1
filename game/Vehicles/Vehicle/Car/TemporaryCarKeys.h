#pragma once
// TEMPORARY keys of the desktop client, until the spawn menu lands: V on foot asks the spawn
// manager for the next catalogue car (in turn) in front of the player, as the spawn menu's
// buttons will, B for the next motorcycle; the number keys 1..9 ask for that catalogue entry
// instead. Getting in is
// the player's own business (F or "Entrar" by the car).
#include <cstdint>

#include "engine/core/Object.h"
#include "engine/input/Keys.h"

namespace game {

class TemporaryCarKeys : public eng::Component {
 public:
  eng::Key key = eng::Key::V;
  eng::Key motorcycleKey = eng::Key::B;
  // The next catalogue entry V (a car) and B (a motorcycle) ask for.
  std::uint16_t next = 0;
  std::uint16_t nextMotorcycle = 0;

  // Asks for catalogue entry `id` in front of the local player (what the key does).
  bool RequestCar(std::uint16_t id);

  void Update() override;
};

// Where the key puts a vehicle for a player at `position` facing `rotation`: 4 m ahead, 2 m up,
// turned a quarter round to the left so that its driver's door (on the left) faces the player,
// as Euler angles in degrees (0..360). F then walks the player to the wheel.
void SpawnPoseInFront(eng::Vec3 position, eng::Quat rotation, eng::Vec3& outPosition, eng::Vec3& outEuler);

}  // namespace game
