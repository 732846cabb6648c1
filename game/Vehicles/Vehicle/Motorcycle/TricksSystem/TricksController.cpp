/*
 * Turns two replicated values, the chosen trick and whether it is showing, into the rider's pose.
 * The owner writes them from the panel's choice and from a wheelie check each physics step; a
 * change of either one runs OnTrickHappening, which first undoes the previous pose and then
 * applies the current one. SetUp has to finish before that works, since it adds the seat and value
 * listeners and sets ready_. The slide along the seat is a routine of its own, and starting a new
 * one stops the one before. The throttle grip at the end is independent of all this.
 */
#include "game/Vehicles/Vehicle/Motorcycle/TricksSystem/TricksController.h"

#include <algorithm>

#include "engine/anim/Animator.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/net/Validation.h"
#include "game/Entities/EntityController.h"
#include "game/Entities/Rig/AnimatorController.h"
#include "game/Entities/Rig/RiggingController.h"
#include "game/StateMachine/EntityStateMachine/HumanStateMachine/HumanStateMachine.h"
#include "game/Vehicles/Vehicle/Motorcycle/Motorcycle.h"
#include "game/Vehicles/Vehicle/Seats/MotorcycleSeat.h"

namespace game {

std::vector<Trick> DefaultTricks() {
  return {
      {"manobra:empinada", "Empinada", "Empinada", {}, {0, 0.05f, -0.2f}, false, 0},
      {"manobra:sem-maos", "Sem as mãos", "SemMaos", {RigPart::LeftArm, RigPart::RightArm}, {0, 0.1f, -0.15f}, true, 0},
      {"manobra:em-pe", "De pé", "EmPe", {RigPart::Hips, RigPart::Chest}, {0, 0.35f, -0.1f}, false, 0},
      {"manobra:uma-mao", "Uma mão", "UmaMao", {RigPart::LeftArm}, {0, 0.05f, -0.2f}, false, 0},
  };
}

TricksController::TricksController() {
  // Reads the list's size at the time of the check, so tricks filled in after construction count.
  // With four tricks the accepted values are -1 to 3.
  NV_CurrentTrick.Validate([this](std::int16_t t) { return t >= -1 && t < static_cast<int>(tricks.size()); });
  NV_TrickHappening.Validate(eng::net::AnyValue<bool>());  // a flag: both values are fair
}

const Trick* TricksController::TrickAt(int index) const {
  if (index < 0 || index >= static_cast<int>(tricks.size())) return nullptr;
  return &tricks[static_cast<std::size_t>(index)];
}

void TricksController::SetTrick(int index) {
  if (!IsOwner()) return;
  // An index outside the list is stored as -1, so the owner never writes a value its own validator
  // would refuse.
  NV_CurrentTrick = static_cast<std::int16_t>(TrickAt(index) ? index : -1);
}

void TricksController::Start() {
  seat = GetComponent<MotorcycleSeat>();
  vehicle = GetComponentInParent<Motorcycle>();
  StartRoutine(SetUp());
}

eng::Routine TricksController::SetUp() {
  co_await eng::NextPhysicsStep();
  co_await eng::NextPhysicsStep();
  MotorcycleSeat* s = seat.Get();
  Motorcycle* m = vehicle.Get();
  // Without a seat or a motorcycle ready_ stays false, and FixedUpdate then does nothing for good.
  if (!s || !m) co_return;
  riderIn_ = s->OnEnterSeat.Add([this] { OnRiderEnter(); });
  riderOut_ = s->OnExitSeat.Add([this] { OnRiderExit(); });
  // Our own handlers beside whatever else listens to the pillion seat.
  if (m->seats.size() > 1)
    if (Seat* p = m->seats[1].Get(); p && p != s) {
      // Remembered so that Unsubscribe removes the listeners from this same seat, even if the
      // motorcycle's seat list has changed since.
      passenger_ = p;
      passengerIn_ = p->OnEnterSeat.Add([this] {
        DoTrick = false;
        if (IsOwner()) {
          NV_CurrentTrick = std::int16_t{-1};
          NV_TrickHappening = false;
        }
      });
      passengerOut_ = p->OnExitSeat.Add([this] { DoTrick = true; });
      // Someone may have sat down before the listeners were added, and that boarding raised no
      // call here, so the starting value comes from the seat itself.
      DoTrick = !p->IsOccupied();
    }
  // The new index is not passed on, because OnTrickHappening reads it itself. Choosing another
  // trick in the middle of a wheelie therefore changes the pose at once.
  trickListener_ = NV_CurrentTrick.OnValueChanged.Add(
      [this](const std::int16_t&, const std::int16_t&) { OnTrickHappening(NV_TrickHappening.Value()); });
  happeningListener_ =
      NV_TrickHappening.OnValueChanged.Add([this](const bool&, const bool& now) { OnTrickHappening(now); });
  ready_ = true;
  // A value that was set before the listeners existed raises no change, so the current state is
  // applied once by hand.
  OnTrickHappening(NV_TrickHappening.Value());
}

void TricksController::FixedUpdate() {
  // Checked every step (not in a loop started by the rider's boarding): tricks come back as
  // soon as a pillion passenger has got off.
  if (!ready_ || !IsSpawned() || !IsOwner() || !DoTrick) return;
  const MotorcycleSeat* s = seat.Get();
  const Motorcycle* m = vehicle.Get();
  if (!s || !m || !s->IsOccupied()) return;
  // Exactly 20 degrees does not count. The value is written only when it differs from the stored
  // one.
  const bool now = m->onWheelie && m->angleOnWheelie.Value() > kTrickAngle;
  if (NV_TrickHappening.Value() != now) NV_TrickHappening = now;
}

void TricksController::OnRiderEnter() {}

void TricksController::OnRiderExit() {
  // The values belong to the owner, but the fork is released on every peer that sees the rider
  // leave.
  if (IsOwner()) {
    NV_CurrentTrick = std::int16_t{-1};
    NV_TrickHappening = false;
  }
  if (Motorcycle* m = vehicle.Get()) m->OverrideSteerAngle = false;
}

void TricksController::OnTrickHappening(bool happening) {
  MotorcycleSeat* s = seat.Get();
  Motorcycle* m = vehicle.Get();
  EntityController* rider = s ? s->ClientObj() : nullptr;
  if (!s || !m || !rider) return;
  // Fork and rig go back to normal before anything else. Going straight from a trick that frees
  // both arms to one that frees only the left gives the right arm its weight back here, since the
  // later loop touches just the new trick's parts.
  m->OverrideSteerAngle = false;
  RiggingController* rig = rider->RiggingController();
  if (rig)
    for (int p = 0; p < kRigPartCount; ++p) rig->SetWeight(static_cast<RigPart>(p), 1, 0.5f);
  AnimatorController* layers = rider->GetComponent<AnimatorController>();
  if (!happening) {
    if (layers) layers->SetLayer(0, 0.5f);
    StopRoutine(move_);
    move_ = StartRoutine(SetPosition(s->GetTransform().LocalPosition(), 0.5f));
    return;
  }
  const Trick* t = TrickAt(NV_CurrentTrick.Value());  // a replicated index: checked
  if (!t) return;
  m->OverrideSteerAngle = t->overrideForksAngle;
  if (layers && layers->animator) {
    const int layer = layers->animator->GetLayerIndex(t->TrickName);
    // A negative layer means this character has no such animation; the rig, seat and fork parts of
    // the trick still apply.
    if (layer >= 0) {
      layers->SetLayer(layer, 0.1f);
      layers->animator->Play("New State", layer, 0);
    }
  }
  if (rig)
    for (RigPart p : t->partsToDisable) rig->SetWeight(p, 0, 0.5f);
  StopRoutine(move_);
  // The offset is added to the seat's own local position, not the rider's, so repeated tricks do
  // not add up. A seat at (0, 0.8, 0) with the offset (0, 0.35, -0.1) puts the rider at (0, 1.15,
  // -0.1).
  move_ = StartRoutine(SetPosition(s->GetTransform().LocalPosition() + t->position, 0.5f));
  m->SteerAngleValueOverride = t->angle;
}

// Moves the rider in a straight line from where it is now. With a time of 0.5 s and a physics step
// of 0.02 s, each step adds 0.04 and the slide ends after about 25 steps; a time of zero ends it
// on the first.
eng::Routine TricksController::SetPosition(eng::Vec3 position, float time) {
  MotorcycleSeat* s = seat.Get();
  EntityController* rider = s ? s->ClientObj() : nullptr;
  if (!rider) co_return;
  eng::Ref<EntityController> ref(rider);
  const eng::Vec3 start = rider->GetTransform().LocalPosition();
  float progress = 0;
  while (true) {
    co_await eng::NextPhysicsStep();
    EntityController* e = ref.Get();
    // The rider can disappear or get off between two steps. The reference is looked up again after
    // each wait, and the slide ends once the rider has left the vehicle state, else it would drag
    // a walking character about.
    if (!e) co_return;
    const HumanStateMachineBase* h = e->HumanStateMachine();
    if (h && h->CurrentState() != HumanStates::OnVehicle) co_return;
    progress += time > 0 ? GetRuntime().Time().FixedDeltaTime() / time : 1.0f;
    if (progress >= 1) {
      e->GetTransform().SetLocalPosition(position);
      co_return;
    }
    e->GetTransform().SetLocalPosition(eng::Vec3::Lerp(start, position, eng::Clamp01(progress)));
  }
}

void TricksController::Unsubscribe() {
  // Either seat may be gone before this component is, so each is looked up before its listeners
  // are removed.
  if (MotorcycleSeat* s = seat.Get()) {
    s->OnEnterSeat.Remove(riderIn_);
    s->OnExitSeat.Remove(riderOut_);
  }
  if (Seat* p = passenger_.Get()) {
    p->OnEnterSeat.Remove(passengerIn_);
    p->OnExitSeat.Remove(passengerOut_);
  }
  NV_CurrentTrick.OnValueChanged.Remove(trickListener_);
  NV_TrickHappening.OnValueChanged.Remove(happeningListener_);
  riderIn_ = riderOut_ = passengerIn_ = passengerOut_ = trickListener_ = happeningListener_ = 0;
}

void TricksController::OnDestroy() {
  Unsubscribe();
  NetworkBehaviour::OnDestroy();
}

void RotateHandHandle::Start() {
  m = GetComponentInParent<Motorcycle>();
  initialLocalRotation = GetTransform().LocalRotation();
}

void RotateHandHandle::FixedUpdate() {
  const Motorcycle* bike = m.Get();
  if (!bike) return;
  // The grip follows at 10 units per second, so going from closed to full throttle takes a tenth
  // of a second.
  handleRotation = eng::MoveTowards(handleRotation, bike->input.Throttle, 10 * GetRuntime().Time().FixedDeltaTime());
  // Built from the starting rotation every time, so error does not pile up. Full throttle is 30
  // degrees.
  GetTransform().SetLocalRotation(initialLocalRotation * eng::Quat::AngleAxis(handleRotation * 30, eng::Vec3::Forward()));
}

}  // namespace game
