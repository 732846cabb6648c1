#pragma once
// Builders of the standard UI elements with their usual child structure, for screens built
// in code (HUD, menus) and for tests. Every element gets a RectTransform; place it by
// setting the RectTransform's fields afterwards. Names of the children are fixed (shown in
// each comment) so code can find them with Transform::Find.
#include <string>
#include <string_view>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/ColorPicker.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Joystick.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Slider.h"

namespace eng {

class Runtime;

namespace ui {

// A root screen canvas of the active scene (or of `parent`'s scene) with this sort order.
Canvas& CreateCanvas(Runtime& rt, std::string name, int sortOrder = 0, Transform* parent = nullptr);
// A world-space canvas of `size` canvas units; `unitsPerMetre` canvas units make a metre.
Canvas& CreateWorldCanvas(Runtime& rt, std::string name, Vec2 size, float unitsPerMetre = 100,
                          Transform* parent = nullptr);
// An empty element (RectTransform only).
RectTransform& CreateElement(GameObject& parent, std::string name);
// A filled rectangle.
Image& CreateImage(GameObject& parent, std::string name, Rgba color = Rgba::White(),
                   std::string sprite = {});
Text& CreateText(GameObject& parent, std::string name, std::string_view text, float fontSize = 24,
                 Rgba color = Rgba::Black());
// Children: "Text" (the label, stretched).
Button& CreateButton(GameObject& parent, std::string name, std::string_view label);
// Children: "Background" (box) with "Checkmark"; "Label".
Toggle& CreateToggle(GameObject& parent, std::string name, std::string_view label);
// Children: "Background", "Fill Area"/"Fill", "Handle Slide Area"/"Handle".
Slider& CreateSlider(GameObject& parent, std::string name, float min = 0, float max = 1);
// Children: "Placeholder", "Text". The field's Image is its background.
InputField& CreateInputField(GameObject& parent, std::string name, std::string_view placeholder = {});
// Children: "Viewport" (masked) / "Content" (a vertical layout that fits its children,
// anchored to the top and as wide as the viewport).
ScrollRect& CreateScrollView(GameObject& parent, std::string name);
// The stick's Image is its background ("builtin:circle"); child "Handle".
Joystick& CreateJoystick(GameObject& parent, std::string name);
ColorPicker& CreateColorPicker(GameObject& parent, std::string name);

}  // namespace ui
}  // namespace eng
