/*
 * Turns the local player's key presses into spawn requests. Update first makes sure that the
 * player is on foot and that the catalogue has entries, then picks an index and passes it to
 * RequestCar. RequestCar works out the pose and sends both to the server, while two cursors
 * remember where the next search for each kind starts.
 */
#include "game/Vehicles/Vehicle/Car/TemporaryCarKeys.h"

#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/input/Input.h"
#include "game/Entities/EntityController.h"
#include "game/Entities/Human/Player/Player.h"
#include "game/GarageSystem/VehicleHolder.h"
#include "game/SpawnManager/SpawnManager.h"
#include "game/StateMachine/EntityStateMachine/HumanStateMachine/HumanStates.h"

namespace game {

void SpawnPoseInFront(eng::Vec3 position, eng::Quat rotation, eng::Vec3& outPosition, eng::Vec3& outEuler) {
  outPosition = position + rotation * eng::Vec3::Forward() * 4.0f + eng::Vec3::Up() * 2.0f;
  // The quarter turn is multiplied from the left, so it goes about the world's up axis even if the
  // player's rotation is tilted.
  outEuler = (eng::Quat::Euler(0, -90, 0) * rotation).EulerAngles();
}

// True means that the request was sent, not that a vehicle exists yet.
bool TemporaryCarKeys::RequestCar(std::uint16_t id) {
  Player* p = Player::Owner();
  EntityController* e = p ? p->EntityController() : nullptr;
  SpawnManager* sm = SpawnManager::Singleton();
  if (!e || !sm || !sm->IsSpawned()) return false;
  eng::Vec3 position, euler;
  const eng::Transform& t = e->GetTransform();
  SpawnPoseInFront(t.Position(), t.Rotation(), position, euler);
  sm->SpawnVehicleServerRpc(eng::Packed<std::uint16_t>(id), position, euler);
  return true;
}

void TemporaryCarKeys::Update() {
  Player* p = Player::Owner();
  EntityController* e = p ? p->EntityController() : nullptr;
  if (!e) return;
  const HumanStateMachineBase* sm = e->HumanStateMachine();
  if (!sm || sm->CurrentState() != HumanStates::Default || e->EnteringVehicle()) return;
  const VehicleHolder* holder = VehicleHolder::Instance();
  const auto count = static_cast<std::uint16_t>(holder ? holder->vehicles.size() : 0);
  if (count == 0) return;
  const eng::Input& input = eng::Input::Of(GetRuntime());
  for (int digit = 1; digit <= 9 && digit <= count; ++digit)
    if (input.GetKeyDown(static_cast<eng::Key>(static_cast<int>(eng::Key::Alpha0) + digit))) {
      RequestCar(static_cast<std::uint16_t>(digit - 1));
      // The digit is one above the index just asked for, so it is already V's next entry; key 3 of
      // 3 wraps to 0.
      next = static_cast<std::uint16_t>(digit % count);
    }
  // The next entry of the kind after `from`, or `count` when the catalogue has none.
  const auto following = [&](std::uint16_t from, bool motorcycle) {
    // Goes once round the catalogue: from 3 of 5 it looks at 3, 4, 0, 1, 2.
    for (std::uint16_t k = 0; k < count; ++k) {
      const auto id = static_cast<std::uint16_t>((from + k) % count);
      if (holder->vehicles[id].IsMotorcycle() == motorcycle) return id;
    }
    return count;
  };
  // The cursor moves on after a sent request; a refused one leaves it for the next press.
  if (input.GetKeyDown(key))
    if (const std::uint16_t id = following(next, false); id < count && RequestCar(id))
      next = static_cast<std::uint16_t>((id + 1) % count);
  if (input.GetKeyDown(motorcycleKey))
    if (const std::uint16_t id = following(nextMotorcycle, true); id < count && RequestCar(id))
      nextMotorcycle = static_cast<std::uint16_t>((id + 1) % count);
}

}  // namespace game
