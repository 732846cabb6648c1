#include "game/Vehicles/Vehicle/Car/TemporaryCarKeys.h"

#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/input/Input.h"
#include "engine/net/NetworkManager.h"
#include "game/Entities/EntityController.h"
#include "game/Entities/Human/Player/Player.h"
#include "game/GarageSystem/VehicleHolder.h"
#include "game/SpawnManager/SpawnManager.h"
#include "game/StateMachine/EntityStateMachine/HumanStateMachine/HumanStates.h"
#include "game/Vehicles/Vehicle/Car/Car.h"
#include "game/Vehicles/Vehicle/Car/TemporaryDriverSeat.h"

namespace game {

void SpawnPoseInFront(eng::Vec3 position, eng::Quat rotation, eng::Vec3& outPosition, eng::Vec3& outEuler) {
  outPosition = position + rotation * eng::Vec3::Forward() * 4.0f + eng::Vec3::Up() * 2.0f;
  outEuler = (eng::Quat::Euler(0, 90, 0) * rotation).EulerAngles();
}

bool TemporaryCarKeys::RequestCar(std::uint16_t id) {
  Player* p = Player::Owner();
  EntityController* e = p ? p->EntityController() : nullptr;
  SpawnManager* sm = SpawnManager::Singleton();
  if (!e || !sm || !sm->IsSpawned()) return false;
  eng::Vec3 position, euler;
  const eng::Transform& t = e->GetTransform();
  SpawnPoseInFront(t.Position(), t.Rotation(), position, euler);
  sm->SpawnVehicleServerRpc(eng::Packed<std::uint16_t>(id), position, euler);
  askedAt_ = GetRuntime().Time().RealTime();
  waitingUntil_ = askedAt_ + patience;
  return true;
}

void TemporaryCarKeys::Update() {
  Player* p = Player::Owner();
  EntityController* e = p ? p->EntityController() : nullptr;
  if (!e) return;
  const eng::Input& input = eng::Input::Of(GetRuntime());
  const VehicleHolder* holder = VehicleHolder::Instance();
  const auto count = static_cast<std::uint16_t>(holder ? holder->vehicles.size() : 0);
  const HumanStateMachineBase* sm = e->HumanStateMachine();
  const HumanStates state = sm ? sm->CurrentState() : HumanStates::Default;
  if (auto* seat = dynamic_cast<TemporaryDriverSeat*>(e->TargetSeat())) {
    if (input.GetKeyDown(key) && state == HumanStates::OnVehicle) e->ExitSeat.Raise();
    (void)seat;
    return;
  }
  if (state == HumanStates::Default && count > 0) {
    for (int digit = 1; digit <= 9 && digit <= count; ++digit)
      if (input.GetKeyDown(static_cast<eng::Key>(static_cast<int>(eng::Key::Alpha0) + digit))) {
        RequestCar(static_cast<std::uint16_t>(digit - 1));
        next = static_cast<std::uint16_t>(digit % count);
      }
    if (input.GetKeyDown(key)) {
      // Beside one of the player's own cars (one from the garage): into its driver's seat.
      if (Car* own = OwnCarNear(*e))
        TemporaryDriverSeat::SeatPlayer(*own, *e);
      else if (RequestCar(next))
        next = static_cast<std::uint16_t>((next + 1) % count);
    }
  }
  if (waitingUntil_ >= 0) SeatWhenPlaced(*e);
}

Car* TemporaryCarKeys::OwnCarNear(EntityController& e) {
  const eng::NetworkManager* net = e.GetNetworkManager();
  if (!net) return nullptr;
  Car* best = nullptr;
  float bestDistance = ownCarReach;
  for (Car* car : GetRuntime().FindObjectsOfType<Car>()) {
    const VehicleOwnership o = car->GetOwnershipSettings();
    if (!o.hasOwner || o.Owner != net->LocalClientId() || !car->Placed() || car->IsDestroying()) continue;
    const float d = eng::Vec3::Distance(car->GetTransform().Position(), e.GetTransform().Position());
    if (d < bestDistance) bestDistance = d, best = car;
  }
  return best;
}

void TemporaryCarKeys::SeatWhenPlaced(EntityController& e) {
  if (GetRuntime().Time().RealTime() > waitingUntil_) {
    waitingUntil_ = -1;
    eng::Log::Info("the car asked for did not come");
    return;
  }
  const eng::NetworkManager* net = e.GetNetworkManager();
  if (!net) return;
  // The player's own car that the placement message has just put in place.
  for (Car* car : GetRuntime().FindObjectsOfType<Car>()) {
    const VehicleOwnership o = car->GetOwnershipSettings();
    if (!o.hasOwner || o.Owner != net->LocalClientId() || !car->Placed() || !car->IsOwner()) continue;
    if (car->PlacedAt() < askedAt_) continue;
    waitingUntil_ = -1;
    TemporaryDriverSeat::SeatPlayer(*car, e);
    return;
  }
}

}  // namespace game
