/*
 * Poses the people on a motorcycle by moving the seat's rig targets. On the owner,
 * CalculateAnimation turns steering, speed and wheelie angle into a lean and a pitch, applies them
 * and writes them to NV_Sync; other peers blend from the old synced value to the new one in
 * Follow. The rider's seat also listens to the passenger seat, to hide the rider's backpack while
 * someone sits behind. The pillion version adds hands that move between the motorcycle and the
 * rider.
 */
#include "game/Vehicles/Vehicle/Seats/MotorcycleSeat.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/net/Validation.h"
#include "game/ClothingSystem/SkinCustomizationSystem.h"
#include "game/Entities/EntityController.h"
#include "game/Vehicles/Vehicle/Seats/MotorcyclePassagerSeat.h"
#include "game/Vehicles/Vehicle/Vehicle.h"

namespace game {

namespace {
// Lands exactly on the target once it is within maxDelta, so the value does not swing around it.
float MoveTowards(float value, float target, float maxDelta) {
  if (std::fabs(target - value) <= maxDelta) return target;
  return value + (target > value ? maxDelta : -maxDelta);
}
}  // namespace

MotorcycleSeat::MotorcycleSeat() {
  // The finite tests keep NaN and infinity out of the rotations built from these values. The
  // ranges match the clamps applied where the owner writes the pair.
  NV_Sync.Validate([](const MotorcycleSeatSync& s) {
    return std::isfinite(s.rotationSideways) && s.rotationSideways >= -1 && s.rotationSideways <= 1 &&
           std::isfinite(s.wheelieAngle) && std::fabs(s.wheelieAngle) <= 180;
  });
}

void MotorcycleSeat::Start() {
  Seat::Start();
  // Taken before the first pose is applied, because the poses place the hips relative to this
  // point.
  if (eng::Transform* hips = CharacterIKTarget.Hips.Get()) hipsInitialPosition = hips->LocalPosition();
  mc = GetVehicle();
  bc = properties.BaseChestRotation;
  syncListener_ = NV_Sync.OnValueChanged.Add([this](const MotorcycleSeatSync& from, const MotorcycleSeatSync& to) {
    if (IsOwner()) return;
    // A newer value replaces the blend in progress, so two routines do not write the same targets.
    StopRoutine(follow_);
    follow_ = StartRoutine(Follow(from, to));
  });
  if (!IsOwner()) ApplyFollowedPose(NV_Sync.Value().rotationSideways, NV_Sync.Value().wheelieAngle);
}

void MotorcycleSeat::OnDestroy() {
  NV_Sync.OnValueChanged.Remove(syncListener_);
  syncListener_ = 0;
  // Takes this seat's listeners off the passenger seat, which they would otherwise still call
  // into.
  OnExit();
  Seat::OnDestroy();
}

float MotorcycleSeat::LeanTarget(float steering, bool leftSide, float speedKmh, float wheelieAngle,
                                 float maxChestRotation) {
  // At or past the chest limit the lean goes fully to one side. Below it, steering counts in
  // proportion up to 10 km/h: steering 0.8 gives 0.4 at 5 km/h and 0.8 at 20 km/h.
  if (wheelieAngle >= maxChestRotation) return leftSide ? 1.0f : -1.0f;
  return steering * std::min(speedKmh / 10.0f, 1.0f);
}

eng::Routine MotorcycleSeat::UpdateAnimation() {
  while (IsOccupied()) {
    co_await eng::EndOfFrame();
    try {
      CalculateAnimation();
    } catch (const std::exception&) {
      // A frame of pose is not worth a log line.
    }
  }
}

void MotorcycleSeat::CalculateAnimation() {
  Vehicle* bike = mc.Get();
  if (!bike || !IsOwner()) return;
  const float dt = GetRuntime().Time().DeltaTime();
  // Closes a share of the gap each frame, 4% at a 0.02 s frame; the clamp stops a long frame from
  // overshooting.
  bc += (properties.BaseChestRotation - bc) * std::clamp(2 * dt, 0.0f, 1.0f);
  const float wheelie = bike->AngleOnWheelie();
  // The lower bound is itself capped at the maximum, since std::clamp needs its bounds in order.
  const float pitch = std::clamp(wheelie, std::min(bc, properties.MaxChestRotation), properties.MaxChestRotation);
  Steering = bike->input.Steering;
  // Steering of exactly 0 leaves the last side in place, which LeanTarget needs during a wheelie.
  if (Steering > 0) left = false;
  if (Steering < 0) left = true;
  const float kmh = bike->BodyVelocity().Magnitude() * 3.6f;
  const float target = LeanTarget(Steering, left, kmh, wheelie, properties.MaxChestRotation);
  rotationSideways = MoveTowards(rotationSideways, target, kLeanRate * dt);
  const eng::Quat side = eng::Quat::AngleAxis(properties.rotationSideways * rotationSideways * 0.5f, eng::Vec3::Forward());
  const eng::Quat tilt = eng::Quat::AngleAxis(pitch, eng::Vec3::Right());
  const eng::Quat q = side * tilt;
  // The chest is placed from the hips' new local position, so the hips must be set first, and
  // without a hips target neither moves.
  if (eng::Transform* hips = CharacterIKTarget.Hips.Get()) {
    hips->SetLocalPositionAndRotation(hipsInitialPosition + eng::Vec3::Right() * (rotationSideways * -0.05f), q);
    if (eng::Transform* chest = CharacterIKTarget.Chest.Get())
      chest->SetLocalPositionAndRotation(
          hips->LocalPosition() + q * eng::Vec3::Up(),
          eng::Quat::AngleAxis(properties.rotationSideways * rotationSideways / 1.5f, eng::Vec3::Forward()) *
              eng::Quat::AngleAxis(20, eng::Vec3::Right()) * q);
  }
  if (eng::Transform* head = CharacterIKTarget.Head.Get())
    head->SetPosition(bike->GetTransform().Position() + bike->Forward() * kLookAhead);
  NV_Sync = MotorcycleSeatSync{std::clamp(rotationSideways, -1.0f, 1.0f), std::clamp(pitch, -180.0f, 180.0f)};
}

// Poses the targets from the synced pair alone, s being the lean and p the pitch, so a peer needs
// none of the owner's input.
void MotorcycleSeat::ApplyFollowedPose(float s, float p) {
  const eng::Quat q = eng::Quat::AngleAxis(s * properties.rotationSideways, eng::Vec3::Forward()) *
                      eng::Quat::AngleAxis(p, eng::Vec3::Right());
  if (eng::Transform* hips = CharacterIKTarget.Hips.Get()) {
    hips->SetLocalPositionAndRotation(hipsInitialPosition + eng::Vec3::Right() * s * -0.1f, q);
    if (eng::Transform* chest = CharacterIKTarget.Chest.Get())
      chest->SetLocalPositionAndRotation(hips->LocalPosition() + q * eng::Vec3::Up() * 2.0f,
                                         eng::Quat::AngleAxis(20, eng::Vec3::Right()) * q);
  }
  if (Vehicle* bike = mc.Get())
    if (eng::Transform* head = CharacterIKTarget.Head.Get())
      head->SetPosition(bike->GetTransform().Position() + bike->Forward() * kLookAhead);
}

eng::Routine MotorcycleSeat::Follow(MotorcycleSeatSync from, MotorcycleSeatSync to) {
  float progress = 0;
  while (progress < 1) {
    co_await eng::EndOfFrame();
    // Clamped: a long frame lands on the new pose, never beyond it.
    progress = std::min(1.0f, progress + GetRuntime().Time().DeltaTime() * 15);
    ApplyFollowedPose(from.rotationSideways + (to.rotationSideways - from.rotationSideways) * progress,
                      from.wheelieAngle + (to.wheelieAngle - from.wheelieAngle) * progress);
  }
}

// The removed flag keeps repeated calls from adding a second entry. If there is no clothing
// component, hiding leaves the flag unset so that a later call can try again, while showing just
// clears it.
void MotorcycleSeat::SetBackpackHidden(bool hidden) {
  if (hidden == removed) return;
  EntityController* rider = ClientObj();
  auto* clothing = rider ? rider->GetComponent<SkinCustomizationSystem>() : nullptr;
  if (!clothing) {
    if (!hidden) removed = false;
    return;
  }
  removed = hidden;
  auto& list = clothing->categoriesToRemove;
  if (hidden) {
    list.push_back(ClothingCategory::Backpack);
  } else if (auto it = std::find(list.begin(), list.end(), ClothingCategory::Backpack); it != list.end()) {
    // Erases one entry only, the counterpart of the single one added when hiding.
    list.erase(it);
  }
  clothing->UpdateClothingSystem();
}

void MotorcycleSeat::OnEnter() {
  Vehicle* bike = GetVehicle();
  if (!bike || bike->seats.size() < 2) return;
  Seat* passenger = bike->seats[1].Get();
  if (!passenger || passenger == this) return;
  passengerSeat_ = passenger;
  passengerIn_ = passenger->OnEnterSeat.Add([this] { SetBackpackHidden(true); });
  passengerOut_ = passenger->OnExitSeat.Add([this] { SetBackpackHidden(false); });
  // A passenger who sat down first has already raised the event, so that case is handled here.
  if (passenger->IsOccupied()) SetBackpackHidden(true);
}

// Can run more than once, as on leaving and again on destruction: the reference and ids are
// cleared, and the backpack call returns early if nothing is hidden.
void MotorcycleSeat::OnExit() {
  if (Seat* passenger = passengerSeat_.Get()) {
    passenger->OnEnterSeat.Remove(passengerIn_);
    passenger->OnExitSeat.Remove(passengerOut_);
  }
  passengerSeat_.Reset();
  passengerIn_ = passengerOut_ = 0;
  SetBackpackHidden(false);
}

// ---- The pillion -----------------------------------------------------------------------------------

void MotorcyclePassagerSeat::CalculateAnimation() {
  // The base call returns early on peers that do not own the seat, but the hands below are still
  // placed there.
  MotorcycleSeat::CalculateAnimation();
  const Vehicle* bike = GetVehicle();
  const Seat* rider = bike && !bike->seats.empty() ? bike->seats[0].Get() : nullptr;
  const bool holding = rider && rider->IsOccupied();
  // 0 puts the hands on the motorcycle's holds and 1 on the rider's; the clamp keeps the blend
  // between them.
  progress = std::clamp(progress + GetRuntime().Time().FixedDeltaTime() * (holding ? 2.0f : -2.0f), 0.0f, 1.0f);
  auto hand = [this](eng::Transform* target, eng::Transform* from, eng::Transform* to) {
    if (!target || !from || !to) return;
    target->SetPositionAndRotation(eng::Vec3::Lerp(from->Position(), to->Position(), progress),
                                   eng::Quat::Slerp(from->Rotation(), to->Rotation(), progress));
  };
  hand(CharacterIKTarget.LeftArm.Get(), leftHandDefault.Get(), leftHandHolding.Get());
  hand(CharacterIKTarget.RightArm.Get(), rightHandDefault.Get(), rightHandHolding.Get());
}

}  // namespace game
