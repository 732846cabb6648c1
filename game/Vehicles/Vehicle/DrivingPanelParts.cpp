/*
 * Builds the driving screens' buttons and texts through the engine's UI factory and styles them in
 * one place. HoldPanelButton starts from PanelButton, which styles its text through Label, so a
 * change to placement, sprite or font there reaches both kinds of button. Readout stands apart and
 * makes a plain text.
 */
#include "game/Vehicles/Vehicle/DrivingPanelParts.h"

#include <utility>

#include "engine/core/Transform.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/UiFactory.h"
#include "game/Canvas/Buttons/HoldButton.h"

namespace game::driving_panel {

eng::Text* Label(eng::GameObject& button, float size) {
  // The label is found by its child name, Text; without that child, or without a text component on
  // it, the result is null and nothing is styled.
  eng::Transform* t = button.GetTransform().Find("Text");
  eng::Text* label = t ? t->GetGameObject().GetComponent<eng::Text>() : nullptr;
  if (!label) return nullptr;
  label->Color = kLight;
  label->FontSize = size;
  label->Alignment = eng::TextAnchor::MiddleCenter;
  return label;
}

eng::Button& PanelButton(eng::GameObject& parent, std::string name, std::string_view label, eng::Vec2 anchor,
                         eng::Vec2 position, eng::Vec2 size, eng::Rgba color, float font) {
  eng::Button& b = eng::ui::CreateButton(parent, std::move(name), label);
  eng::RectOf(b.GetGameObject()).Place(anchor, {0.5f, 0.5f}, position, size);
  if (auto* img = b.GetComponent<eng::Image>()) {
    img->Sprite = "builtin:rounded";
    img->Color = color;
  }
  Label(b.GetGameObject(), font);
  return b;
}

HoldButton& HoldPanelButton(eng::GameObject& parent, std::string name, std::string_view label, eng::Vec2 anchor,
                            eng::Vec2 position, eng::Vec2 size, eng::Rgba color, std::initializer_list<eng::Key> keys,
                            float font) {
  eng::Button& b = PanelButton(parent, std::move(name), label, anchor, position, size, color, font);
  HoldButton& hold = b.GetGameObject().AddComponent<HoldButton>();
  hold.keys = keys;
  return hold;
}

eng::Text& Readout(eng::GameObject& parent, std::string name, std::string_view value, float size, eng::Vec2 position,
                   eng::Vec2 box) {
  eng::Text& t = eng::ui::CreateText(parent, std::move(name), value, size, kLight);
  eng::RectOf(t.GetGameObject()).Place({0.5f, 0}, {0.5f, 0.5f}, position, box);
  t.Alignment = eng::TextAnchor::MiddleCenter;
  // Pointer hits pass through the read-out, so it does not take a press meant for a button behind
  // it.
  t.RaycastTarget = false;
  return t;
}

}  // namespace game::driving_panel
