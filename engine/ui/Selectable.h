#pragma once
// Interactive elements: the Selectable base (interactable flag, colour tint states),
// buttons, toggles and toggle groups.
#include <vector>

#include "engine/core/Event.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/PointerEvents.h"

namespace eng {

enum class SelectionState : std::uint8_t { Normal, Highlighted, Pressed, Selected, Disabled };

// Tints multiplied into the target graphic for each state.
struct ColorBlock {
  Rgba Normal = Rgba::White();
  Rgba Highlighted{0.96f, 0.96f, 0.96f, 1};
  Rgba Pressed{0.78f, 0.78f, 0.78f, 1};
  Rgba Selected{0.96f, 0.96f, 0.96f, 1};
  Rgba Disabled{0.78f, 0.78f, 0.78f, 0.5f};
  float ColorMultiplier = 1;
};

class Selectable : public Component,
                   public IPointerDownHandler,
                   public IPointerUpHandler,
                   public IPointerEnterHandler,
                   public IPointerExitHandler,
                   public ISelectHandler,
                   public IDeselectHandler {
 public:
  ColorBlock Colors;
  // The graphic that shows the state; when unset, the first Graphic on the same object.
  Ref<Graphic> TargetGraphic;

  bool Interactable() const { return interactable_; }
  void SetInteractable(bool on);
  // Its own flag, and every CanvasGroup above it (up to one that ignores parent groups)
  // interactable; and active and enabled.
  bool IsInteractable() const;
  SelectionState State() const;
  bool IsPressed() const { return pressed_; }
  bool IsHovered() const { return hovered_; }
  Graphic* ResolvedTargetGraphic() const;
  // Re-applies the state tint (the UI world does it every layout pass).
  void UpdateTint();

  void OnPointerDown(PointerEventData& e) override;
  void OnPointerUp(PointerEventData& e) override;
  void OnPointerEnter(PointerEventData& e) override;
  void OnPointerExit(PointerEventData& e) override;
  void OnSelect() override;
  void OnDeselect() override;
  void OnDisable() override;

 protected:
  Selectable() = default;

 private:
  friend class UiLayoutPass;
  // The tint, when the layout pass already knows whether the groups above allow interaction.
  void ApplyTint(bool groupsInteractable);
  SelectionState StateWith(bool groupsInteractable) const;
  bool GroupsInteractable() const;
  bool interactable_ = true;
  bool pressed_ = false;
  bool hovered_ = false;
  bool selected_ = false;
};

class Button : public Selectable, public IPointerClickHandler {
 public:
  Event<> OnClick;

  // Clicks it as the pointer would: raises OnClick only when active and interactable.
  void Press();
  void OnPointerClick(PointerEventData& e) override;
};

class Toggle;

// At most one toggle of the group is on; with AllowSwitchOff false, exactly one stays on
// once any is on.
class ToggleGroup final : public Component {
 public:
  bool AllowSwitchOff = false;

  bool AnyTogglesOn() const;
  // The toggles on, in registration order.
  std::vector<Toggle*> ActiveToggles() const;
  void SetAllTogglesOff(bool notify = true);
  const std::vector<Ref<Toggle>>& Toggles() const { return toggles_; }

 private:
  friend class Toggle;
  void Register(Toggle& t);
  void Unregister(Toggle& t);
  void NotifyOn(Toggle& t, bool notify);
  std::vector<Ref<Toggle>> toggles_;
};

class Toggle final : public Selectable, public IPointerClickHandler {
 public:
  // The checkmark: enabled exactly while the toggle is on.
  Ref<Graphic> Checkmark;
  Event<bool> OnValueChanged;

  bool IsOn() const { return isOn_; }
  // Raises OnValueChanged when the value changes.
  void SetIsOn(bool on);
  void SetIsOnWithoutNotify(bool on);
  ToggleGroup* Group() const { return group_.Get(); }
  void SetGroup(ToggleGroup* group);

  void OnPointerClick(PointerEventData& e) override;
  void OnEnable() override;
  void OnDestroy() override;

 private:
  friend class ToggleGroup;
  void Set(bool on, bool notify);
  void ApplyCheckmark();
  bool isOn_ = false;
  Ref<ToggleGroup> group_;
};

}  // namespace eng
