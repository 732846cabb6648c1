/*
 * Shows a vehicle's electrical state by switching emission on material slots of one mesh. Start
 * subscribes to the light, blinker and power variables and applies their current values; later
 * changes arrive through the same handlers. Steady lamps are written directly, while blinkers are
 * coroutines restarted on each blinker change. OnDisable drops the subscriptions, and OnEnable
 * restores them once Start has run.
 */
#include "game/Vehicles/EletricSystem/Lights/CarLightSystem.h"

#include "engine/render/Material.h"
#include "engine/render/Renderer.h"

namespace game {

void SetSlotEmission(eng::MeshRenderer* renderer, int slot, bool on) {
  if (!renderer || slot < 0 || slot >= renderer->MaterialCount()) return;
  if (eng::Material* m = renderer->GetMaterial(slot)) {
    if (on)
      m->EnableKeyword(eng::kEmissionKeyword);
    else
      m->DisableKeyword(eng::kEmissionKeyword);
  }
}

void CarLightSystem::Awake() {
  if (!vehicleEletricSystem) vehicleEletricSystem = GetComponentInParent<VehicleEletricSystem>(true);
  if (!ms) ms = GetComponent<eng::MeshRenderer>();
}

void CarLightSystem::OnEnable() {
  if (Started()) Subscribe();  // re-subscribed; the current values are not re-applied
}

void CarLightSystem::Start() {
  Subscribe();
  const VehicleEletricSystem* e = vehicleEletricSystem.Get();
  if (!e) return;
  OnLightModesChanged({}, e->NV_LightModes.Value());
  OnBlinkerModeChanged({}, e->NV_BlinkerModes.Value());
  // Power goes last: if it is off, the three steady slots are forced dark, whatever the material
  // had enabled.
  OnPowerChanged(!e->NV_On.Value(), e->NV_On.Value());
}

void CarLightSystem::OnDisable() { Unsubscribe(); }

void CarLightSystem::Subscribe() {
  VehicleEletricSystem* e = vehicleEletricSystem.Get();
  // modes_ stands for all three ids, which are set and cleared together, so one check prevents
  // double subscriptions.
  if (!e || modes_) return;
  modes_ = e->NV_LightModes.OnValueChanged.Add([this](const LightModes& a, const LightModes& b) { OnLightModesChanged(a, b); });
  power_ = e->NV_On.OnValueChanged.Add([this](const bool& a, const bool& b) { OnPowerChanged(a, b); });
  blinkers_ =
      e->NV_BlinkerModes.OnValueChanged.Add([this](const BlinkerMode& a, const BlinkerMode& b) { OnBlinkerModeChanged(a, b); });
}

void CarLightSystem::Unsubscribe() {
  if (VehicleEletricSystem* e = vehicleEletricSystem.Get()) {
    e->NV_LightModes.OnValueChanged.Remove(modes_);
    e->NV_On.OnValueChanged.Remove(power_);
    e->NV_BlinkerModes.OnValueChanged.Remove(blinkers_);
  }
  modes_ = power_ = blinkers_ = 0;
}

void CarLightSystem::OnLightModesChanged(const LightModes& last, const LightModes& current) {
  const VehicleEletricSystem* e = vehicleEletricSystem.Get();
  // Changes made while the power is off are not lost: OnPowerChanged reads the current modes when
  // it comes back.
  if (!e || !e->NV_On.Value()) return;
  eng::MeshRenderer* r = ms.Get();
  if (last.Headlights != current.Headlights) SetSlotEmission(r, HeadlightId, current.Headlights);
  if (last.Braking != current.Braking || last.Headlights != current.Headlights) SetSlotEmission(r, BrakeId, current.Braking);
  if (last.Reversing != current.Reversing) SetSlotEmission(r, ReverseId, current.Reversing);
}

void CarLightSystem::OnPowerChanged(bool, bool current) {
  const VehicleEletricSystem* e = vehicleEletricSystem.Get();
  if (current) {
    // Comparing against default modes writes just the lamps that differ from them. This relies on
    // the defaults meaning all off, the state the power-off branch below leaves.
    if (e) OnLightModesChanged({}, e->NV_LightModes.Value());
    return;
  }
  eng::MeshRenderer* r = ms.Get();
  SetSlotEmission(r, HeadlightId, false);
  SetSlotEmission(r, BrakeId, false);
  SetSlotEmission(r, ReverseId, false);
}

void CarLightSystem::OnBlinkerModeChanged(const BlinkerMode&, const BlinkerMode& current) {
  // A routine stopped in its lit half would leave its lamp on, so both slots are darkened before
  // new routines start.
  StopAllRoutines();
  SetSlotEmission(ms.Get(), LeftBlinkerId, false);
  SetSlotEmission(ms.Get(), RightBlinkerId, false);
  if (!IsActiveAndEnabled()) return;
  if (current.warningLight) StartRoutine(Hazard());
  if (current.leftTurn) StartRoutine(TurnBlinker(true));
  if (current.rightTurn) StartRoutine(TurnBlinker(false));
}

eng::Routine CarLightSystem::TurnBlinker(bool left) {
  bool phase = false;
  while (true) {
    VehicleEletricSystem* e = vehicleEletricSystem.Get();
    if (!e) co_return;
    if (!e->NV_On.Value()) {
      // The electrics went off: the blinker ends (only the owner's write counts).
      if (e->IsOwner()) {
        BlinkerMode m = e->NV_BlinkerModes.Value();
        (left ? m.leftTurn : m.rightTurn) = false;
        e->NV_BlinkerModes = m;
      }
      co_return;
    }
    // phase starts false, so the lamp stays dark for the first half period. The power is looked at
    // once per half period, so the blinker can outlast it by that long.
    SetSlotEmission(ms.Get(), left ? LeftBlinkerId : RightBlinkerId, phase);
    co_await eng::WaitForRealSeconds(kBlinkHalfPeriod);
    phase = !phase;
  }
}

// One phase drives both sides, so they flash together. Unlike TurnBlinker this does not look at
// NV_On, so the hazard lights go on with the power off.
eng::Routine CarLightSystem::Hazard() {
  bool phase = false;
  while (true) {
    SetSlotEmission(ms.Get(), LeftBlinkerId, phase);
    SetSlotEmission(ms.Get(), RightBlinkerId, phase);
    co_await eng::WaitForRealSeconds(kBlinkHalfPeriod);
    phase = !phase;
  }
}

}  // namespace game
