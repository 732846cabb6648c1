#include "game/Vehicles/EletricSystem/VehicleEletricSystem.h"

#include "engine/net/Validation.h"
#include "game/Vehicles/Engine/Engine.h"
#include "game/Vehicles/Vehicle/Vehicle.h"

namespace game {

void VehicleEletricSystem::Awake() {
  v = GetComponent<Vehicle>();
  NV_On.Validate(eng::net::AnyValue<bool>());
  NV_LightModes.Validate(eng::net::AnyValue<LightModes>());  // three independent lamps
  // At most one of the three blinks (the buttons switch the others off).
  NV_BlinkerModes.Validate([](const BlinkerMode& b) { return int(b.leftTurn) + int(b.rightTurn) + int(b.warningLight) <= 1; });
}

void VehicleEletricSystem::ToggleHeadlights() {
  if (!IsOwner()) return;
  LightModes m = NV_LightModes.Value();
  m.Headlights = !m.Headlights;
  NV_LightModes = m;
}

void VehicleEletricSystem::SetBraking(bool value) {
  if (!IsOwner()) return;
  LightModes m = NV_LightModes.Value();
  m.Braking = value;
  NV_LightModes = m;
}

void VehicleEletricSystem::ToggleLeftBlinker() {
  if (!IsOwner()) return;
  NV_BlinkerModes = BlinkerMode{!NV_BlinkerModes.Value().leftTurn, false, false};
}

void VehicleEletricSystem::ToggleRightBlinker() {
  if (!IsOwner()) return;
  NV_BlinkerModes = BlinkerMode{false, !NV_BlinkerModes.Value().rightTurn, false};
}

void VehicleEletricSystem::ToggleWarning() {
  if (!IsOwner()) return;
  NV_BlinkerModes = BlinkerMode{false, false, !NV_BlinkerModes.Value().warningLight};
}

void VehicleEletricSystem::FixedUpdate() {
  if (!IsSpawned() || !IsOwner()) return;
  const Vehicle* vehicle = v.Get();
  const Engine* engine = vehicle ? vehicle->engine.Get() : nullptr;
  // Only a car's last gear is a reverse gear (a motorcycle's is its top gear).
  if (!engine || engine->gears.empty() || vehicle->Kind() != VehicleKind::Car) return;
  LightModes m = NV_LightModes.Value();
  m.Reversing = engine->currentGear == static_cast<int>(engine->gears.size()) - 1;
  NV_LightModes = m;  // only a change is sent
}

}  // namespace game
