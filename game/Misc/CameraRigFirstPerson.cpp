// The camera rig in first person: in the local character's head, looking along the
// character on foot or along the vehicle when seated, with the sway of the vehicle's changes
// of speed; and the clothing it hides meanwhile.
#include <algorithm>
#include <cmath>

#include "engine/core/Runtime.h"
#include "engine/render/Camera.h"
#include "game/ClothingSystem/SkinCustomizationSystem.h"
#include "game/Entities/EntityController.h"
#include "game/Entities/Human/Player/Player.h"
#include "game/Entities/Rig/RiggingController.h"
#include "game/Misc/CameraRig.h"
#include "game/StateMachine/EntityStateMachine/HumanStateMachine/HumanStates.h"
#include "game/Vehicles/Vehicle/Seats/Seat.h"
#include "game/Vehicles/Vehicle/Vehicle.h"

namespace game {
namespace {

// Glasses too: they sit right before the eye, their inner faces towards it.
constexpr ClothingCategory kHiddenCategories[] = {ClothingCategory::Hair, ClothingCategory::Hat,
                                                  ClothingCategory::HelmetRocam, ClothingCategory::MouthAcessory,
                                                  ClothingCategory::EyesAcessory};

template <typename T>
void RemoveOne(std::vector<T>& list, T value) {
  if (auto it = std::find(list.begin(), list.end(), value); it != list.end()) list.erase(it);
}

// Where a seated character looks: a car's own forward; a motorcycle's horizontal forward
// (its frame leans and pitches), its right axis flattened and turned a quarter to the left.
eng::Vec3 VehicleForward(const Vehicle& vehicle) {
  const eng::Transform& t = vehicle.GetTransform();
  if (vehicle.Kind() != VehicleKind::Motorcycle) return t.Forward();
  const eng::Vec3 right = t.Right();
  const eng::Vec3 flat = eng::Vec3(right.x, 0, right.z).Normalized();
  if (flat == eng::Vec3{}) return t.Forward();
  return eng::Quat::AngleAxis(-90, eng::Vec3::Up()) * flat;
}

}  // namespace

CameraRig::Seated CameraRig::LocalCharacter() const {
  Seated out;
  Player* p = Player::Owner();
  EntityController* e = p ? p->EntityController() : nullptr;
  if (!e) return out;
  out.character = e;
  const HumanStateMachineBase* sm = e->HumanStateMachine();
  const HumanStates state = sm ? sm->CurrentState() : HumanStates::Default;
  if (state == HumanStates::Default) out.onFoot = true;
  if (state == HumanStates::OnVehicle)
    if (Seat* seat = e->currentSeat.Get()) out.vehicle = seat->GetVehicle();
  return out;
}

eng::Transform* CameraRig::Head() const {
  Player* p = Player::Owner();
  EntityController* e = p ? p->EntityController() : nullptr;
  RiggingController* rig = e ? e->RiggingController() : nullptr;
  return rig ? rig->HeadT.Get() : nullptr;
}

void CameraRig::SetFirstPerson(bool on) {
  if (on == firstPerson_) return;
  eng::Camera* cam = camera_.Get();
  if (on) {
    // The eye is in the head: no easing towards a target any more.
    EndTransition(true);
    firstPerson_ = true;
    if (cam) cam->SetFieldOfView(FirstPersonFov);
    rotation = {0, 0};
    // The sway starts at rest, from the vehicle's speed of now.
    fptPosition = lerp = dVelocity = {};
    const Seated s = LocalCharacter();
    lastVelocity = s.vehicle ? s.vehicle->GetTransform().InverseTransformDirection(s.vehicle->BodyVelocity()) : eng::Vec3{};
    HideHead(true);
    PlaceFirstPerson(0);
  } else {
    firstPerson_ = false;
    if (cam) cam->SetFieldOfView(ThirdPersonFov);
    rotation = {0, 0};
    HideHead(false);
    PlaceThirdPerson();
  }
}

void CameraRig::HideHead(bool hide) {
  if (hide) {
    const Seated s = LocalCharacter();
    auto* clothing = s.character ? s.character->GetComponent<SkinCustomizationSystem>() : nullptr;
    if (!clothing || hiddenOn_.Get() == s.character) return;
    for (ClothingCategory c : kHiddenCategories) clothing->categoriesToRemove.push_back(c);
    clothing->partsToRemove.push_back(BodyParts::Head);
    clothing->UpdateClothingSystem();
    hiddenOn_ = s.character;
    return;
  }
  // Shown again on the character it was hidden on, whoever the local player is now.
  EntityController* e = hiddenOn_.Get();
  hiddenOn_.Reset();
  auto* clothing = e ? e->GetComponent<SkinCustomizationSystem>() : nullptr;
  if (!clothing) return;
  for (ClothingCategory c : kHiddenCategories) RemoveOne(clothing->categoriesToRemove, c);
  RemoveOne(clothing->partsToRemove, BodyParts::Head);
  clothing->UpdateClothingSystem();
}

void CameraRig::PlaceFirstPerson(float dt) {
  const Seated s = LocalCharacter();
  eng::Transform* head = Head();
  if (!s.character || !head) return;
  eng::Transform& view = ViewTransform();
  if (s.vehicle) {
    rotation.x = eng::Clamp(rotation.x, -kFirstPersonLimit, kFirstPersonLimit);
    rotation.y = eng::Clamp(rotation.y, -kFirstPersonLimit, kFirstPersonLimit);
    const eng::Vec3 forward = VehicleForward(*s.vehicle);
    const eng::Quat base = eng::Quat::LookRotation(forward);
    view.SetRotation(eng::Quat::AngleAxis(rotation.y, eng::Vec3::Up()) * base *
                     eng::Quat::AngleAxis(rotation.x, eng::Vec3::Right()));
    fptPosition.x = eng::Clamp(Damp(fptPosition.x, -lerp.x, dampingRate, dt), -maxSidewayMovement, maxSidewayMovement);
    fptPosition.y = 0;
    fptPosition.z = eng::Clamp(Damp(fptPosition.z, -lerp.z, dampingRate, dt), 0.0f, maxForwardMovement);
    // The sway is along the vehicle's own axes, whatever way the head bone's axes point.
    view.SetPosition(head->Position() + s.vehicle->GetTransform().TransformDirection(fptPosition));
  } else if (s.onFoot) {
    rotation.y = 0;
    rotation.x = eng::Clamp(rotation.x, -kFirstPersonLimit, kFirstPersonLimit);
    const eng::Vec3 f = s.character->GetTransform().Forward();
    const eng::Quat base = eng::Quat::LookRotation(eng::Vec3(f.x, 0, f.z).Normalized());
    view.SetRotation(base * eng::Quat::AngleAxis(rotation.x, eng::Vec3::Right()));
    view.SetPosition(head->Position());
  } else {
    return;
  }
  // The aim ray starts at the pivot: in first person that is the eye.
  if (eng::Transform* pivot = pivo_.Get()) pivot->SetPosition(view.Position());
}

void CameraRig::Sway(const Vehicle& vehicle) {
  const float dt = GetRuntime().Time().FixedDeltaTime();
  const eng::Vec3 v = vehicle.GetTransform().InverseTransformDirection(vehicle.BodyVelocity());
  dVelocity = (v - lastVelocity) * impactMultiplier;
  lerp = lerp + (dVelocity - lerp) * eng::Clamp01(16 * dt);
  lastVelocity = v;
}

eng::Routine CameraRig::PlaceAfterRig() {
  while (true) {
    co_await eng::EndOfFrame();
    // Again once the head is where the rig's constraints put it (no second step of sway).
    if (firstPerson_) PlaceFirstPerson(0);
  }
}

}  // namespace game
