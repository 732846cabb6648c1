/*
 * Turns pointer and selection callbacks into flags, derives one state from them and writes that
 * state's colour to a graphic as its tint. The state itself is not stored, since a CanvasGroup
 * further up can change it without any call here. Toggles add an on/off value whose changes all
 * pass through Toggle::Set; a toggle switching on has its group switch the others off through the
 * same method before its own event is raised.
 */
#include "engine/ui/Selectable.h"

#include <algorithm>

#include "engine/core/Transform.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/UiWorld.h"

namespace eng {

// ---- Selectable -------------------------------------------------------------------------------

void Selectable::SetInteractable(bool on) {
  interactable_ = on;
  // The hover flag is kept, so a control re-enabled under the pointer shows as highlighted at once
  // but not as pressed.
  if (!on) pressed_ = false;
  UpdateTint();
}

// Walks from this object up to the root, skipping disabled groups. A group's own flag is tested
// before IgnoreParentGroups, so a group that ignores its parents can still block what is below it.
bool Selectable::GroupsInteractable() const {
  for (const Transform* t = &GetTransform(); t; t = t->Parent()) {
    const CanvasGroup* g = t->GetGameObject().GetComponent<CanvasGroup>();
    if (!g || !g->Enabled()) continue;
    if (!g->Interactable) return false;
    if (g->IgnoreParentGroups) break;
  }
  return true;
}

bool Selectable::IsInteractable() const { return interactable_ && IsActiveAndEnabled() && GroupsInteractable(); }

SelectionState Selectable::State() const { return StateWith(GroupsInteractable()); }

// The order of the tests is the priority. A press whose pointer has slid off the control no longer
// counts as Pressed and falls through to Selected or Normal.
SelectionState Selectable::StateWith(bool groupsInteractable) const {
  if (!interactable_ || !groupsInteractable || !IsActiveAndEnabled()) return SelectionState::Disabled;
  if (pressed_ && hovered_) return SelectionState::Pressed;
  if (selected_) return SelectionState::Selected;
  if (hovered_) return SelectionState::Highlighted;
  return SelectionState::Normal;
}

Graphic* Selectable::ResolvedTargetGraphic() const {
  if (Graphic* g = TargetGraphic.Get()) return g;
  return GetComponent<Graphic>();
}

void Selectable::UpdateTint() { ApplyTint(GroupsInteractable()); }

void Selectable::ApplyTint(bool groupsInteractable) {
  Graphic* g = ResolvedTargetGraphic();
  if (!g) return;
  Rgba c = Colors.Normal;
  switch (StateWith(groupsInteractable)) {
    case SelectionState::Normal: c = Colors.Normal; break;
    case SelectionState::Highlighted: c = Colors.Highlighted; break;
    case SelectionState::Pressed: c = Colors.Pressed; break;
    case SelectionState::Selected: c = Colors.Selected; break;
    case SelectionState::Disabled: c = Colors.Disabled; break;
  }
  // The multiplier scales alpha too: with 2, the default disabled tint (0.78, 0.78, 0.78, 0.5)
  // clamps to opaque white.
  const float m = Colors.ColorMultiplier;
  g->SetTint({Clamp01(c.r * m), Clamp01(c.g * m), Clamp01(c.b * m), Clamp01(c.a * m)});
}

void Selectable::OnPointerDown(PointerEventData& e) {
  if (e.button != PointerButton::Left || !IsInteractable()) return;
  pressed_ = true;
  UiWorld::Of(GetRuntime()).SetSelected(&GetGameObject());
  UpdateTint();
}

void Selectable::OnPointerUp(PointerEventData& e) {
  // Interactability is not checked here, so a press still ends when a group above was blocked
  // while the button was held.
  if (e.button != PointerButton::Left) return;
  pressed_ = false;
  UpdateTint();
}

void Selectable::OnPointerEnter(PointerEventData&) {
  hovered_ = true;
  UpdateTint();
}

void Selectable::OnPointerExit(PointerEventData&) {
  hovered_ = false;
  UpdateTint();
}

void Selectable::OnSelect() {
  selected_ = true;
  UpdateTint();
}

void Selectable::OnDeselect() {
  selected_ = false;
  UpdateTint();
}

void Selectable::OnDisable() {
  pressed_ = hovered_ = false;
  UpdateTint();
}

// ---- Button -----------------------------------------------------------------------------------

void Button::Press() {
  if (!IsInteractable()) return;
  OnClick.Raise();
}

void Button::OnPointerClick(PointerEventData& e) {
  if (e.button != PointerButton::Left) return;
  Press();
}

// ---- Toggle groups --------------------------------------------------------------------------

bool ToggleGroup::AnyTogglesOn() const {
  return std::any_of(toggles_.begin(), toggles_.end(), [](const Ref<Toggle>& t) { return t && t->IsOn(); });
}

std::vector<Toggle*> ToggleGroup::ActiveToggles() const {
  std::vector<Toggle*> out;
  for (auto& t : toggles_)
    if (t && t->IsOn()) out.push_back(t.Get());
  return out;
}

void ToggleGroup::SetAllTogglesOff(bool notify) {
  const bool allow = AllowSwitchOff;
  // Without this, Toggle::Set would turn the last toggle straight back on in a group that forbids
  // switching off.
  AllowSwitchOff = true;
  std::vector<Ref<Toggle>> copy = toggles_;
  for (auto& t : copy)
    if (t) t->Set(false, notify);
  AllowSwitchOff = allow;
}

void ToggleGroup::Register(Toggle& t) {
  std::erase_if(toggles_, [](const Ref<Toggle>& r) { return !r; });
  for (auto& r : toggles_)
    if (r.Get() == &t) return;
  toggles_.emplace_back(&t);
}

void ToggleGroup::Unregister(Toggle& t) {
  std::erase_if(toggles_, [&](const Ref<Toggle>& r) { return !r || r.Get() == &t; });
}

void ToggleGroup::NotifyOn(Toggle& on, bool notify) {
  // Iterates over a copy because handlers raised by Set may register or unregister toggles.
  std::vector<Ref<Toggle>> copy = toggles_;
  for (auto& t : copy)
    if (t && t.Get() != &on) t->Set(false, notify);
}

// ---- Toggle -----------------------------------------------------------------------------------

void Toggle::SetIsOn(bool on) { Set(on, true); }
void Toggle::SetIsOnWithoutNotify(bool on) { Set(on, false); }

void Toggle::Set(bool on, bool notify) {
  const bool before = isOn_;
  // Stored before the group is asked, because AnyTogglesOn counts this toggle too. If A is on and
  // B is set on, A sees B on and stays off; if A alone is set off, none is on and A is restored.
  isOn_ = on;
  ToggleGroup* g = group_.Get();
  if (g && g->IsActiveAndEnabled() && IsActiveAndEnabled()) {
    // In a group that forbids switching off, the last toggle on stays on.
    if (isOn_ || (!g->AnyTogglesOn() && !g->AllowSwitchOff)) {
      isOn_ = true;
      if (!before) g->NotifyOn(*this, notify);
    }
  }
  ApplyCheckmark();
  // Compared with the value on entry, so a refused switch-off raises nothing.
  if (notify && isOn_ != before) OnValueChanged.Raise(isOn_);
}

void Toggle::SetGroup(ToggleGroup* group) {
  if (ToggleGroup* old = group_.Get()) old->Unregister(*this);
  group_ = group;
  if (group) {
    group->Register(*this);
    // A toggle that joins while on wins: the members already on are switched off, with their
    // events.
    if (isOn_ && IsActiveAndEnabled() && group->IsActiveAndEnabled()) group->NotifyOn(*this, true);
  }
}

void Toggle::ApplyCheckmark() {
  if (Graphic* c = Checkmark.Get()) c->SetEnabled(isOn_);
}

void Toggle::OnPointerClick(PointerEventData& e) {
  if (e.button != PointerButton::Left || !IsInteractable()) return;
  SetIsOn(!isOn_);
}

void Toggle::OnEnable() { ApplyCheckmark(); }

void Toggle::OnDestroy() {
  if (ToggleGroup* g = group_.Get()) g->Unregister(*this);
}

}  // namespace eng
