/*
 * Steers the local character through one shared MovementInput record. Each Update first binds to
 * the current Player::Owner, so a new character already has the record when it is filled, then
 * sets the camera distance and checks the enter key. The button methods look the character up on
 * each call and do nothing without one. The vehicle listener moves along with the bound player.
 */
#include "game/Entities/Human/PlayerMovementCanvas.h"

#include "engine/core/Transform.h"
#include "engine/input/Input.h"
#include "game/Canvas/Buttons/BaseButton.h"
#include "game/Combat/CombatController.h"
#include "game/Combat/Hitbox.h"
#include "game/Entities/EntityController.h"
#include "game/Entities/Human/CombatAiming.h"
#include "game/Entities/Human/EmoteSystem/EmoteController.h"
#include "game/Entities/Human/Player/Player.h"
#include "game/Misc/CameraBrain.h"

namespace game {

namespace {
EntityController* LocalCharacter() {
  Player* p = Player::Owner();
  return p ? p->EntityController() : nullptr;
}
}  // namespace

void PlayerMovementCanvas::Awake() { InstanceSlot() = this; }

void PlayerMovementCanvas::OnDestroy() {
  if (Player* p = bound_.Get())
    if (EntityController* e = p->EntityController()) e->OnVehicleNear.Remove(nearListener_);
  nearListener_ = 0;
  // Awake overwrites the slot without a check, so a newer screen may hold it by now; only the own
  // entry is cleared.
  if (InstanceSlot().Get() == this) InstanceSlot().Reset();
}

void PlayerMovementCanvas::Start() { BindLocalPlayer(); }

void PlayerMovementCanvas::BindLocalPlayer() {
  Player* p = Player::Owner();
  // Makes the call cheap enough for every frame: the rest runs only when the owner has changed.
  if (p == bound_.Get()) return;
  if (Player* old = bound_.Get())
    if (EntityController* e = old->EntityController()) e->OnVehicleNear.Remove(nearListener_);
  nearListener_ = 0;
  bound_ = p;
  if (!p) return;
  p->input = input;
  if (EntityController* e = p->EntityController()) {
    nearListener_ = e->OnVehicleNear.Add([](bool near) { OnVehicleNear(near); });
    // Vehicles may already be near at binding time, and the listener covers only what comes
    // afterwards.
    OnVehicleNear(!e->vehiclesNear.empty());
  }
}

void PlayerMovementCanvas::OnEnable() {
  if (CameraBrain* camera = CameraBrain::Instance()) camera->SetOffset({kShoulderOffset, 0, 0});
  for (auto& o : objsToDisable)
    if (o) o->SetActive(false);
}

void PlayerMovementCanvas::OnDisable() {
  if (weaponWheel) weaponWheel->SetActive(false);
  if (EnterVehicleBtn) EnterVehicleBtn->SetActive(false);
  // The character shares this record, so a direction left in it could keep the character walking
  // after the screen is hidden.
  input->walkDirection = {};
}

void PlayerMovementCanvas::OnVehicleNear(bool value) {
  // Looked up at call time instead of captured by the listener, so a call that comes after the
  // screen is gone finds none.
  if (PlayerMovementCanvas* screen = Instance())
    if (eng::GameObject* button = screen->EnterVehicleBtn.Get()) button->SetActive(value);
}

void PlayerMovementCanvas::Update() {
  BindLocalPlayer();
  ReadInput();
  UpdateCameraDistance();
  if (eng::Input::Of(GetRuntime()).GetKeyDown(enterKey)) EnterVehicle();
}

void PlayerMovementCanvas::ReadInput() {
  const eng::Input& keys = eng::Input::Of(GetRuntime());
  eng::Vec2 stick;
  if (eng::Joystick* j = joystick.Get()) stick = j->Direction();
  // Letters typed into a text field (the chat) do not walk.
  const bool typing = KeysGoToTextField(GetRuntime());
  input->walkDirection = {stick.x + (typing ? 0 : keys.GetAxisRaw("Horizontal")),
                          stick.y + (typing ? 0 : keys.GetAxisRaw("Vertical"))};
  input->lookingAt = {};
  if (EntityController* e = LocalCharacter())
    if (CameraBrain* camera = CameraBrain::Instance()) {
      // The ground direction from camera to character, without height. A camera at (0, 3, -4) and
      // a character at the origin give (0, 1).
      const eng::Vec3 d = e->GetTransform().Position() - camera->ViewTransform().Position();
      input->lookingAt = eng::Vec2(d.x, d.z).Normalized();
    }
  input->running = true;
}

void PlayerMovementCanvas::UpdateCameraDistance() {
  EntityController* e = LocalCharacter();
  if (!e) return;
  CombatController* combat = e->CombatController();
  float value;
  if (combat && combat->CombatMode()) {
    // A selection of -1 means no weapon, and combat mode then leaves the camera distance
    // unchanged.
    value = combat->WeaponSelected() != -1 ? distanceOffsetWhenAiming : 0.0f;
  } else {
    Human* h = e->human.Get();
    const bool running = h && h->input && h->input->running;
    value = running ? distanceOffsetWhenRunning : distanceOffsetWhenIdle;
  }
  realDistanceOffset = value;
  if (CameraBrain* camera = CameraBrain::Instance()) camera->SetDistanceOffset(value);
}

void PlayerMovementCanvas::EnterVehicle() {
  EntityController* e = LocalCharacter();
  if (!e) return;
  if (auto* emotes = e->GetComponent<EmoteController>()) emotes->SelectEmote(-1);
  e->EnterVehicle(e->NearestVehicle());
}

void PlayerMovementCanvas::Fire() {
  EntityController* e = LocalCharacter();
  CombatController* combat = e ? e->CombatController() : nullptr;
  if (!combat) return;
  // Outside combat mode the first press only starts aiming; it takes another one to fire.
  if (!combat->CombatMode()) {
    combat->Aim();
    return;
  }
  auto* aiming = dynamic_cast<CombatAiming*>(combat);
  if (!aiming) return;
  Hitbox* hitbox = CameraBrain::LookingAtHitbox().Get();
  // The view can land on the character's own hitbox. The shot then still goes to the point looked
  // at, but without a target.
  if (hitbox && hitbox->GetComponentInParent<EntityController>(true) == e) hitbox = nullptr;
  aiming->Fire(hitbox, CameraBrain::LookingAtPoint());
}

void PlayerMovementCanvas::Aim() {
  EntityController* e = LocalCharacter();
  if (CombatController* combat = e ? e->CombatController() : nullptr) combat->Aim();
}

void PlayerMovementCanvas::StopAiming() {
  EntityController* e = LocalCharacter();
  // Aim works as a toggle, so calling it outside combat mode would start aiming instead.
  if (CombatController* combat = e ? e->CombatController() : nullptr; combat && combat->CombatMode()) combat->Aim();
}

void PlayerMovementCanvas::SelectEmote(int value) {
  EntityController* e = LocalCharacter();
  auto* emotes = e ? e->GetComponent<EmoteController>() : nullptr;
  if (!emotes) return;
  // Choosing the selected emote again ends it: with 3 selected, 3 gives -1 while 5 gives 5.
  emotes->SelectEmote(emotes->SelectedEmote() == value ? -1 : value);
}

}  // namespace game
