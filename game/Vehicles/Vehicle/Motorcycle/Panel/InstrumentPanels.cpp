/*
 * Turns a vehicle's speed, RPM, gear and fuel into needle angles, texts and texture offsets. The
 * owner dashboards share one path: Start finds the vehicle and subscribes to its ownership event,
 * then Apply sets the live flag, shows or hides the parts and calls OnLive, where the digital
 * displays start or stop their speed routines. Their FixedUpdate does nothing until that flag is
 * set. The other needles ignore ownership and poll the vehicle themselves.
 */
#include "game/Vehicles/Vehicle/Motorcycle/Panel/InstrumentPanels.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include <fmt/format.h>

#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/ui/Graphic.h"
#include "game/Entities/EntityController.h"
#include "game/Entities/Human/Player/Player.h"
#include "game/Vehicles/Engine/Engine.h"
#include "game/Vehicles/Vehicle/Seats/Seat.h"
#include "game/Vehicles/Vehicle/Vehicle.h"

namespace game {

namespace {

void Turn(eng::Transform* needle, float degrees, eng::Vec3 axis) {
  if (needle) needle->SetLocalRotation(eng::Quat::AngleAxis(degrees, axis));
}

void Show(eng::Transform* t, bool shown) {
  if (t) t->GetGameObject().SetActive(shown);
}

void Show(eng::Text* t, bool shown) {
  if (t) t->GetGameObject().SetActive(shown);
}

void Show(eng::Renderer* r, bool shown) {
  if (r) r->SetEnabled(shown);
}

// The slot is checked against the material count, so a wrong index leaves the display unchanged
// instead of reading out of range.
void Offset(eng::Renderer* r, int slot, eng::Vec2 offset) {
  if (!r || slot < 0 || slot >= r->MaterialCount()) return;
  if (eng::Material* m = r->GetMaterial(slot)) m->SetMainTextureOffset(offset);
}

// Velocity is in metres per second, hence the 3.6: 10 m/s gives 36 km/h. Without a body the
// vehicle's own speed is used, with any minus sign dropped.
float Kmh(const Vehicle* v) {
  if (!v) return 0;
  const eng::Rigidbody* b = v->body.Get();
  return (b ? b->Velocity().Magnitude() : std::fabs(v->Speed())) * 3.6f;
}

// Gears count from 0 in the engine, so currentGear 0 reads "1"; a vehicle without an engine also
// shows "1".
std::string GearShown(const Vehicle* v) {
  const Engine* e = v ? v->engine.Get() : nullptr;
  return std::to_string(e ? e->currentGear + 1 : 1);
}

}  // namespace

// The axis object takes over the needle's pose and the needle's own is zeroed, so Turn can
// overwrite the local rotation and angle 0 still means the modelled pose. It has to run before the
// first Turn, or a turned pose would become the zero.
eng::Transform* MakeNeedlePivot(eng::Transform* needle) {
  if (!needle || !needle->Parent()) return needle;
  eng::GameObject& axis = needle->GetGameObject().GetRuntime().CreateObject("axis", needle->Parent());
  axis.GetTransform().SetLocalPositionAndRotation(needle->LocalPosition(), needle->LocalRotation());
  needle->SetParent(&axis.GetTransform(), false);
  needle->SetLocalPositionAndRotation({}, eng::Quat::Identity());
  return needle;
}

// ---- Dashboards that follow the owner -----------------------------------------------------------

void OwnerDashboard::Start() {
  if (!v) v = GetComponentInParent<Vehicle>();
  Vehicle* vehicle = v.Get();
  if (!vehicle) {
    Apply(false);
    return;
  }
  listener_ = vehicle->OnOwnerShipChanged.Add([this](bool local) { Apply(local); });
  // The event reports later changes only, so the present state is applied by hand once.
  Apply(vehicle->IsSpawned() && vehicle->IsOwner());
}

void OwnerDashboard::OnDestroy() {
  // The listener captures this, so it must not outlive the dashboard on a vehicle that lives on.
  if (Vehicle* vehicle = v.Get()) vehicle->OnOwnerShipChanged.Remove(listener_);
  listener_ = 0;
}

void OwnerDashboard::Apply(bool local) {
  live_ = local;
  SetShown(local);
  OnLive(local);
}

float OwnerDashboard::SpeedKmh() const { return Kmh(v.Get()); }

// ---- The needle cluster -------------------------------------------------------------------------

void PanelController::Start() {
  MakeNeedlePivot(RpmPointer.Get());
  MakeNeedlePivot(SpeedPointer.Get());
  MakeNeedlePivot(FuelPointer.Get());
  OwnerDashboard::Start();
}

void PanelController::SetShown(bool shown) {
  Show(RpmPointer.Get(), shown);
  Show(SpeedPointer.Get(), shown);
  Show(FuelPointer.Get(), shown);
  Show(SpeedText.Get(), shown);
  Show(GearText.Get(), shown);
}

void PanelController::FixedUpdate() {
  const Vehicle* vehicle = v.Get();
  if (!Live() || !vehicle) return;
  const Engine* e = vehicle->engine.Get();
  const float kmh = SpeedKmh();
  // The share of the scale times the sweep, negated: 4500 of 9000 RPM over 240 degrees gives -120.
  // A maximum of 0 skips the needle and with it the division.
  if (e && RpmMax > 0) Turn(RpmPointer.Get(), -(e->RPM() / RpmMax * RpmRotation), eng::Vec3::Forward());
  if (SpeedMax > 0) Turn(SpeedPointer.Get(), -(kmh / SpeedMax * SpeedRotation), eng::Vec3::Forward());
  Turn(FuelPointer.Get(), FuelRotation * vehicle->NV_FuelAmount.Value(), eng::Vec3::Forward());
  if (eng::Text* g = GearText.Get()) g->SetText(GearShown(vehicle));
  // The countdown starts at 0, so the speed text is written on the first live step and then about
  // once per panelDelay, while needles and gear follow each step.
  time -= GetRuntime().Time().FixedDeltaTime();
  if (time <= 0) {
    if (eng::Text* s = SpeedText.Get()) s->SetText(fmt::format("{:.0f}", kmh));
    time = panelDelay;
  }
}

// ---- Digital displays ---------------------------------------------------------------------------

void TwinDigitalPanelController::SetShown(bool shown) {
  Show(SpeedText.Get(), shown);
  Show(SpeedText2.Get(), shown);
  Show(GearText.Get(), shown);
  Show(rpm.Get(), shown);
  Show(gas.Get(), shown);
}

void TwinDigitalPanelController::OnLive(bool live) {
  // Old routines are stopped first, because a second call with true would otherwise leave two of
  // them writing the same text.
  StopRoutine(speed1_);
  StopRoutine(speed2_);
  speed1_ = speed2_ = {};
  if (!live) return;
  if (SpeedText) speed1_ = StartRoutine(SpeedRoutine(SpeedText));
  if (SpeedText2) speed2_ = StartRoutine(SpeedRoutine(SpeedText2));
}

eng::Routine TwinDigitalPanelController::SpeedRoutine(eng::Ref<eng::Text> text) {
  while (true) {
    if (eng::Text* t = text.Get()) t->SetText(fmt::format("{:.0f}", SpeedKmh()));
    // The floor keeps a panelDelay of 0 from rewriting the text on each pass without a real pause.
    co_await eng::WaitForSeconds(std::max(panelDelay, 0.02f));
  }
}

void TwinDigitalPanelController::FixedUpdate() {
  const Vehicle* vehicle = v.Get();
  if (!Live() || !vehicle) return;
  if (eng::Text* g = GearText.Get()) g->SetText(GearShown(vehicle));
  if (const Engine* e = vehicle->engine.Get(); e && e->MaxRPM > 0)
    Offset(rpm.Get(), materialRpmIndex, {e->RPM() / e->MaxRPM * -0.5f, 0});
  Offset(gas.Get(), materialGasIndex, {vehicle->NV_FuelAmount.Value() * -0.48f, 0});
}

void SportDigitalPanelController::SetShown(bool shown) {
  Show(SpeedText.Get(), shown);
  Show(GearText.Get(), shown);
  Show(rpm.Get(), shown);
  Show(gas.Get(), shown);
}

void SportDigitalPanelController::OnLive(bool live) {
  StopRoutine(speed_);
  speed_ = {};
  if (live && SpeedText) speed_ = StartRoutine(SpeedRoutine());
}

eng::Routine SportDigitalPanelController::SpeedRoutine() {
  while (true) {
    if (eng::Text* t = SpeedText.Get()) t->SetText(fmt::format("{:.0f}", SpeedKmh()));
    co_await eng::WaitForSeconds(std::max(panelDelay, 0.02f));
  }
}

void SportDigitalPanelController::FixedUpdate() {
  const Vehicle* vehicle = v.Get();
  if (!Live() || !vehicle) return;
  if (eng::Text* g = GearText.Get()) g->SetText(GearShown(vehicle));
  // The default curve gives -0.25 at 5000 RPM; MaxRPM plays no part here, so it needs no zero
  // check.
  if (const Engine* e = vehicle->engine.Get()) Offset(rpm.Get(), materialRpmIndex, {rpmCurve.Evaluate(e->RPM()), 0});
  Offset(gas.Get(), materialGasIndex, {vehicle->NV_FuelAmount.Value() * 0.53f, 0});
}

// ---- Needles on every peer ----------------------------------------------------------------------

void TwinNeedlePanel::Start() {
  if (!vehicle) vehicle = GetComponentInParent<Vehicle>();
  MakeNeedlePivot(pointer1.Get());
  MakeNeedlePivot(pointer2.Get());
}

void TwinNeedlePanel::Update() {
  const Vehicle* veh = vehicle.Get();
  if (!veh) return;
  if (speedMax1 > 0) Turn(pointer1.Get(), rotationMax1 * (Kmh(veh) / speedMax1), eng::Vec3::Up());
  if (const Engine* e = veh->engine.Get(); e && rpmMax2 > 0) Turn(pointer2.Get(), rotationMax2 * e->RPM() / rpmMax2, eng::Vec3::Up());
}

void PainelTemp::Start() {
  if (!vehicle) vehicle = GetComponentInParent<Vehicle>();
  MakeNeedlePivot(pointer.Get());
}

void PainelTemp::Update() {
  const Vehicle* veh = vehicle.Get();
  if (veh && speedMax > 0) Turn(pointer.Get(), rotationMax * (Kmh(veh) / speedMax), eng::Vec3::Up());
}

// ---- The driving panel's fuel needle ------------------------------------------------------------

float FuelGauge::Angle(float fuel) const {
  // With the default rotations a full tank gives -90, a quarter gives -90 + 180 * 0.75 = 45 and an
  // empty one 90. The clamp holds the needle at an end for values outside 0..1.
  return MaxRotation + (MinRotation - MaxRotation) * std::clamp(1 - fuel, 0.0f, 1.0f);
}

void FuelGauge::FixedUpdate() {
  Player* p = Player::Owner();
  EntityController* e = p ? p->EntityController() : nullptr;
  Seat* seat = e ? e->TargetSeat() : nullptr;
  const Vehicle* veh = seat ? seat->GetVehicle() : nullptr;
  // Off a seat the needle simply keeps its last angle.
  if (!veh) return;
  Turn(indicator.Get(), Angle(veh->NV_FuelAmount.Value()), eng::Vec3::Forward());
}

}  // namespace game
