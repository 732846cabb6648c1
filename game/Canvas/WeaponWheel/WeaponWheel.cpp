/*
 * Gathers the button's movement into a marker offset, turns that offset into one of eight slots
 * and reports the slot's weapon when the wheel closes. Each opening starts afresh in OnEnable, and
 * Update moves the marker while the button is pressed. Once the button is let go, Update
 * deactivates the object, and OnDisable raises OnSelect with the last selection. The holder in
 * each slot supplies the weapon id and draws its own icon.
 */
#include "game/Canvas/WeaponWheel/WeaponWheel.h"

#include <algorithm>
#include <cmath>

#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "game/Canvas/WeaponWheel/ChangeWeapon.h"
#include "game/Canvas/WeaponWheel/WeaponWheelWeaponHolder.h"
#include "game/Combat/CombatController.h"
#include "game/Combat/WeaponCatalogue.h"
#include "game/Entities/EntityController.h"
#include "game/Entities/Human/Player/Player.h"

namespace game {

namespace {
eng::Vec2 Turn(eng::Vec2 v, float degrees) {
  const float r = degrees * eng::kDeg2Rad, c = std::cos(r), s = std::sin(r);
  return {v.x * c - v.y * s, v.x * s + v.y * c};
}
}  // namespace

int WeaponWheel::SlotFor(eng::Vec2 offset) {
  // Pulling straight right, (100, 0), turns into about (90.6, -42.3), which is 65 degrees from
  // straight down: floor((180 - 65) / 45) = slot 2.
  const eng::Vec2 d = Turn(offset, kTurnDegrees);
  float a = 0;
  // A zero offset has no direction and would divide by zero; leaving the angle at 0 gives slot 4,
  // the centre slot.
  if (d.SqrMagnitude() > 0) {
    // Rounding can push the quotient just past 1, where acos returns NaN, hence the clamp.
    const float cosine = std::clamp(-d.y / d.Magnitude(), -1.0f, 1.0f);  // against (0, -1)
    a = std::acos(cosine) / eng::kDeg2Rad;
    if (d.x < 0) a = -a;
  }
  return SlotForAngle(a);
}

int WeaponWheel::SlotForAngle(float degrees) {
  const int slot = static_cast<int>(std::floor((180 - degrees) / 45));
  return std::clamp(slot, 0, kSlots - 1);
}

eng::Vec2 WeaponWheel::SlotDirection(int slot) {
  // The inverse of SlotFor: slot 0 covers angles above 135 up to 180, so its middle is 157.5, and
  // the turn is then undone.
  const float a = (180.0f - 45.0f * static_cast<float>(slot) - 22.5f) * eng::kDeg2Rad;
  return Turn({std::sin(a), -std::cos(a)}, -kTurnDegrees);
}

void WeaponWheel::OnEnable() {
  // Only a wheel the button opened chooses when it closes (not one hidden while the HUD is
  // being built or a screen is switched without it).
  opened_ = ChangeWeapon::pressed();
  selected = kCentreSlot;
  direction = {};
  ShowSlots();
  SetSprites(selected);
  if (eng::RectTransform* p = point.Get()) p->AnchoredPosition = {};
}

void WeaponWheel::ShowSlots() {
  const Player* player = Player::Owner();
  const EntityController* e = player ? player->EntityController() : nullptr;
  const CombatController* combat = e ? e->CombatController() : nullptr;
  // A lasting empty set lets `owned` be a reference in both cases, without copying the player's
  // set.
  static const std::set<int> kNone;
  const std::set<int>& owned = combat ? combat->weaponsPlayerHave : kNone;
  const WeaponCatalogue* catalogue = WeaponCatalogue::Of(GetRuntime());
  for (auto& piece : pieces)
    if (eng::Image* image = piece.Get())
      if (auto* holder = image->GetComponentInChildren<WeaponWheelWeaponHolder>(true))
        holder->Show(catalogue, owned, FistImg);
}

void WeaponWheel::SetSprites(int highlighted) {
  for (int i = 0; i < kSlots; ++i)
    if (eng::Image* image = pieces[static_cast<std::size_t>(i)].Get()) image->Sprite = i == highlighted ? Selected : Normal;
}

void WeaponWheel::Update() {
  if (!ChangeWeapon::pressed()) {
    // Returning right after this keeps the selection of the last held frame, which OnDisable
    // reads.
    GetGameObject().SetActive(false);
    return;
  }
  direction += ChangeWeapon::direction() * kGain;
  // The offset itself is cut back, not just the drawn marker, so moving back takes effect at once:
  // (210, 280), 350 long, becomes (168, 224).
  if (direction.Magnitude() > kRim) direction = direction.Normalized() * kRim;
  selected = SlotFor(direction);
  SetSprites(selected);
  if (eng::RectTransform* p = point.Get()) p->AnchoredPosition = direction;
}

void WeaponWheel::OnDisable() {
  int weapon = WeaponWheelWeaponHolder::kEmpty;
  if (selected >= 0 && selected < kSlots)
    if (eng::Image* image = pieces[static_cast<std::size_t>(selected)].Get())
      if (auto* holder = image->GetComponentInChildren<WeaponWheelWeaponHolder>(true)) weapon = holder->weaponId;
  // No slot has index -1, so every piece gets its normal sprite.
  SetSprites(-1);
  if (eng::RectTransform* p = point.Get()) p->AnchoredPosition = {};
  if (!opened_) return;
  // Cleared before the event, so a listener that disables the wheel again cannot raise a second
  // choice.
  opened_ = false;
  OnSelect.Raise(weapon);
}

void WeaponWheelWeaponHolder::Show(const WeaponCatalogue* catalogue, const std::set<int>& owned,
                                   const std::string& fist) {
  auto* image = GetComponent<eng::Image>();
  if (!image) return;
  const Weapon* weapon = catalogue ? catalogue->GetWeaponById(weaponId) : nullptr;
  const bool shown = weaponId == -1 || (weapon && owned.contains(weaponId));
  image->Sprite = weaponId == -1 ? fist : weapon ? weapon->img : std::string();
  image->Color = shown ? eng::Rgba(1, 1, 1, 1) : eng::Rgba(0, 0, 0, 0);
}

}  // namespace game
