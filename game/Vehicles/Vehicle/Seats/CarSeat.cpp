/*
 * One steering value drives both the wheel's rotation and the driver's animation. Start puts the
 * wheel under a pivot, which lets UpdateAnimation set its rotation outright each frame while
 * somebody sits here. In that loop the owner first copies the vehicle's input into `steer`, then
 * every peer, the owner included, poses from `steer`. Seats that do not grant ownership skip all
 * of it.
 */
#include "game/Vehicles/Vehicle/Seats/CarSeat.h"

#include <cmath>

#include "engine/anim/Animator.h"
#include "engine/core/Runtime.h"
#include "engine/net/Validation.h"
#include "game/Entities/EntityController.h"
#include "game/StateMachine/EntityStateMachine/HumanStateMachine/HumanStates.h"
#include "game/Vehicles/Vehicle/Seats/EnterSides/Door.h"
#include "game/Vehicles/Vehicle/Vehicle.h"

namespace game {

CarSeat::CarSeat() { steer.Validate(eng::net::InRange(-1.0f, 1.0f)); }

float CarSeat::SteeringWheelAngle(float steer, float turns, bool inverse) {
  // Full lock with 1.5 turns gives 1 x 360 x 1.5 x 0.5 = 270 degrees.
  const float angle = steer * 360.0f * turns * 0.5f;
  return inverse ? -angle : angle;
}

void CarSeat::SteeringBlend(float steer, float turns, float& steerValue, bool& left) {
  // fmod keeps the sign, which is what tells left from right. With 1.5 turns, a steer of -0.5
  // gives a = -0.375, so the blend is 0.75 to the left.
  const float a = std::fmod(steer * turns * 0.5f, 1.0f);
  steerValue = std::fabs(2 * a);
  left = a < 0;
}

void CarSeat::Start() {
  Seat::Start();
  if (!willGrantOwnership) return;
  eng::Transform* wheel = SteeringWheel.Get();
  if (!wheel || pivo) return;
  // The wheel turns about its own axis under a pivot that keeps its place and tilt.
  eng::GameObject& p = GetRuntime().CreateObject("SteeringPivo", wheel->Parent());
  p.SetLayer(wheel->GetGameObject().Layer());
  // The pivot takes over the wheel's place and tilt and the wheel is reset to none, so the picture
  // does not change.
  p.GetTransform().SetLocalPositionAndRotation(wheel->LocalPosition(), wheel->LocalRotation());
  wheel->SetParent(&p.GetTransform(), false);
  wheel->SetLocalPositionAndRotation({}, eng::Quat::Identity());
  pivo = &p.GetTransform();
}

eng::Routine CarSeat::UpdateAnimation() {
  if (!willGrantOwnership) co_return;
  co_await eng::NextPhysicsStep();
  while (IsOccupied()) {
    co_await eng::EndOfFrame();
    EntityController* e = ClientObj();
    if (!e || !IsOccupied()) break;
    const HumanStateMachineBase* sm = e->HumanStateMachine();
    // The rider may hold the seat before reaching the vehicle state; the loop waits for that and
    // does not end.
    if (!sm || sm->CurrentState() != HumanStates::OnVehicle) continue;
    // Without the finite check a NaN would come out of fmin and fmax as 1, a full lock; it becomes
    // 0 instead.
    if (IsOwner())
      if (Vehicle* v = GetVehicle()) steer = std::isfinite(v->input.Steering) ? std::fmax(-1.0f, std::fmin(1.0f, v->input.Steering)) : 0.0f;
    float steerValue = 0;
    bool left = false;
    SteeringBlend(steer.Value(), turns, steerValue, left);
    if (eng::Animator* a = e->Animator(); a && a->HasController()) {
      if (a->HasParameter("Steer")) a->SetBool("Steer", true);
      if (a->HasParameter("SteerValue")) a->SetFloat("SteerValue", steerValue);
      if (a->HasParameter("Left")) a->SetBool("Left", left);
    }
    if (eng::Transform* wheel = SteeringWheel.Get())
      wheel->SetLocalRotation(eng::Quat::AngleAxis(SteeringWheelAngle(steer.Value(), turns, inverse), eng::Vec3::Forward()));
  }
}

}  // namespace game
