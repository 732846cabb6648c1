/*
 * Runs one visit to the clothing shop. OnTriggerEnter decides who may come in, Enter takes over
 * the character, camera and screen, FixedUpdate holds the protection, and SaveAndExit hands
 * everything back. Two references carry the visit: customer_ on the shop itself and a shared slot
 * naming the shop in use, both set by Enter and cleared by SaveAndExit.
 */
#include "game/ClothingSystem/ClothingShopBlip.h"

#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/physics/Collider.h"
#include "game/Canvas/ClothingShopCanvas/ClothingShopCanvas.h"
#include "game/Entities/EntityController.h"
#include "game/Misc/ActivateObject.h"
#include "game/Misc/CameraBrain.h"
#include "game/StateMachine/EntityStateMachine/HumanStateMachine/HumanStates.h"

namespace game {
namespace {
struct CurrentTag {};
eng::Ref<ClothingShopBlip>& CurrentSlot() { return eng::PerRuntime<eng::Ref<ClothingShopBlip>, CurrentTag>(); }
}  // namespace

ClothingShopBlip* ClothingShopBlip::Current() { return CurrentSlot().Get(); }

// A screen assigned to this shop wins over the shared canvas. The result may be null, so callers
// check it.
eng::GameObject* ClothingShopBlip::Screen() const {
  if (eng::GameObject* s = clothingShopCanvas.Get()) return s;
  ClothingShopCanvas* canvas = ClothingShopCanvas::Instance();
  return canvas ? &canvas->GetGameObject() : nullptr;
}

void ClothingShopBlip::OnTriggerEnter(eng::Collider& other) {
  EntityController* e = ActivateObject::LocalCharacterOf(other);
  if (!e || customer_ || Current()) return;
  HumanStateMachineBase* sm = e->HumanStateMachine();
  // Only someone walking: not a driver passing through, not a body thrown in.
  if (!sm || sm->CurrentState() != HumanStates::Default || e->IsDead()) return;
  Enter(*e);
}

void ClothingShopBlip::Enter(EntityController& e) {
  customer_ = &e;
  CurrentSlot() = this;
  e.invincible = true;
  const eng::Transform& spot = GetTransform();
  e.GetTransform().SetPositionAndRotation(spot.Position(), spot.Rotation());
  if (HumanStateMachineBase* sm = e.HumanStateMachine()) sm->TransitionToState(HumanStates::CustomizingClothing);
  if (CameraBrain* camera = CameraBrain::Instance()) {
    if (camera->FirstPerson()) camera->SetFirstPerson(false);
    camera->SetEnabled(false);
    if (eng::Transform* at = cameraPosition.Get())
      camera->ViewTransform().SetPositionAndRotation(at->Position(), at->Rotation());
  }
  if (eng::GameObject* screen = Screen()) screen->SetActive(true);
  if (eng::GameObject* b = blip.Get()) b->SetActive(false);
}

void ClothingShopBlip::SaveAndExit() {
  // The customer is cleared before its protection is lowered, because FixedUpdate raises it again
  // while customer_ is set. If the character is already gone, the camera, screen and mark are
  // still restored.
  EntityController* e = customer_.Get();
  customer_.Reset();
  if (CurrentSlot().Get() == this) CurrentSlot().Reset();
  const eng::Transform& spot = GetTransform();
  if (e) {
    e->invincible = false;
    // One metre forward lies beyond the half metre the trigger box reaches from its centre in
    // BuildClothingShopPlace, so the character is set down clear of the spot.
    e->GetTransform().SetPositionAndRotation(spot.Position() + spot.Forward() * kExitDistance, spot.Rotation());
    if (HumanStateMachineBase* sm = e->HumanStateMachine()) sm->TransitionToState(HumanStates::Default);
  }
  if (CameraBrain* camera = CameraBrain::Instance()) camera->SetEnabled(true);
  if (eng::GameObject* screen = Screen()) screen->SetActive(false);
  if (eng::GameObject* b = blip.Get()) b->SetActive(true);
}

void ClothingShopBlip::FixedUpdate() {
  // Nothing else (a zone the body no longer touches while it stands still here) takes the
  // customer's protection away before it leaves.
  if (EntityController* e = customer_.Get()) e->invincible = true;
}

void ClothingShopBlip::OnDestroy() {
  // The slot is cleared just when it names this shop, so destroying another shop leaves a running
  // visit alone.
  if (CurrentSlot().Get() == this) CurrentSlot().Reset();
}

}  // namespace game
