#include "game/Vehicles/Vehicle/Car/TemporaryDriverSeat.h"

#include "engine/anim/Animator.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "game/Entities/EntityController.h"
#include "game/StateMachine/EntityStateMachine/HumanStateMachine/HumanStates.h"
#include "game/Vehicles/Vehicle/Car/Car.h"
#include "game/Vehicles/Vehicle/Car/CarTemplate.h"

namespace game {

TemporaryDriverSeat* TemporaryDriverSeat::SeatPlayer(Car& car, EntityController& character) {
  if (!character.IsOwner() || character.TargetSeat()) return nullptr;
  const HumanStateMachineBase* sm = character.HumanStateMachine();
  if (!sm || sm->CurrentState() != HumanStates::Default) return nullptr;
  // The driver's seat and its entry side, as the template lays them out.
  eng::Transform* seats = car.GetTransform().Find(kSeatsObject);
  eng::Transform* driver = seats && seats->ChildCount() > 0 ? seats->GetChild(0) : nullptr;
  if (!driver) return nullptr;
  eng::GameObject& go = car.GetRuntime().CreateObject("Assento provisório", driver);
  go.GetTransform().SetLocalPosition({});
  TemporaryDriverSeat& seat = go.AddComponent<TemporaryDriverSeat>();
  seat.exitPoint_ = driver->ChildCount() > 0 ? driver->GetChild(0)->LocalPosition() : eng::Vec3{-1.4f, 0, 0};
  seat.occupant = &character;
  character.currentSeat = &seat;
  character.SetTargetSeat(&seat);
  character.OnEnterSeat.Raise(&seat);
  seat.OnEnterSeat.Raise();
  // The climb-in, nearly at its end: the states go on to sitting.
  if (eng::Animator* a = character.Animator(); a && a->HasController()) a->Play("Sitting", 0, 0.9f);
  seat.Hold();
  return &seat;
}

Vehicle* TemporaryDriverSeat::GetVehicle() const { return GetComponentInParent<Vehicle>(true); }

void TemporaryDriverSeat::Hold() {
  EntityController* e = occupant.Get();
  if (!e) return;
  e->GetTransform().SetPositionAndRotation(GetTransform().Position(), GetTransform().Rotation());
}

void TemporaryDriverSeat::FixedUpdate() { Hold(); }
void TemporaryDriverSeat::LateUpdate() { Hold(); }

void TemporaryDriverSeat::Release() {
  EntityController* e = occupant.Get();
  occupant.Reset();
  OnExitSeat.Raise();
  if (e) {
    if (e->TargetSeat() == this) e->SetTargetSeat(nullptr);
    e->OnExitSeat.Raise(this);
    // Beside the driver's door, on the ground.
    const eng::Transform& seat = GetTransform();
    const eng::Transform* parent = seat.Parent();
    eng::Vec3 out = parent ? parent->TransformPoint(exitPoint_) : seat.Position();
    out.y = GetComponentInParent<Vehicle>(true) ? GetComponentInParent<Vehicle>(true)->GetTransform().Position().y + 0.05f
                                                 : out.y;
    e->GetTransform().SetPosition(out);
  }
  GetRuntime().Destroy(&GetGameObject());
}

void TemporaryDriverSeat::OnDestroy() {
  // The car went away with the player in it: back on foot where the seat was.
  if (EntityController* e = occupant.Get()) {
    occupant.Reset();
    if (e->TargetSeat() == this) e->SetTargetSeat(nullptr);
    e->OnExitSeat.Raise(this);
    // Unless the character goes too (the room closing): then there is no one to stand up.
    const bool going = e->IsDestroying() || e->GetGameObject().IsDestroying() || !e->GetGameObject().ActiveInHierarchy();
    HumanStateMachineBase* sm = e->HumanStateMachine();
    if (sm && !going && !sm->IsDestroying()) sm->TransitionToState(HumanStates::Default);
  }
}

}  // namespace game
