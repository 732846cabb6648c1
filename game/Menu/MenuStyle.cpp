/*
 * Gives the plain elements of the UI factory the shared menu look: the builders create an element,
 * place it by its centre and apply the palette and text sizes. Both button kinds go through
 * StyledButton, and ShowChosen can repaint a finished button later. Labels inside buttons and
 * check boxes are reached through LabelOf, so their styling depends on the child names it knows.
 */
#include "game/Menu/MenuStyle.h"

#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/ui/UiFactory.h"

namespace game::menu_style {

void ScaleLikeScreens(eng::Canvas& canvas) {
  canvas.ScaleMode = eng::CanvasScaleMode::ScaleWithScreenSize;
  canvas.ReferenceResolution = kReference;
  // Expand uses the smaller of the two scales. At 800 x 600 these are 800 / 1920 = 0.417 and 600 /
  // 1080 = 0.556, so 0.417 applies and the canvas becomes 1920 x 1440 units.
  canvas.ScreenMatch = eng::CanvasScreenMatch::Expand;
}

eng::Canvas& ScreenCanvas(eng::Runtime& rt, std::string name, int sortOrder, eng::Transform* parent) {
  eng::Canvas& c = eng::ui::CreateCanvas(rt, std::move(name), sortOrder, parent);
  ScaleLikeScreens(c);
  return c;
}

void Place(eng::GameObject& element, eng::Vec2 position, eng::Vec2 size) {
  eng::RectOf(element).Place({0.5f, 0.5f}, {0.5f, 0.5f}, position, size);
}

eng::Text* LabelOf(eng::GameObject& element) {
  // Tries both names in turn; a child with the right name but no Text component is passed over.
  for (const char* name : {"Text", "Label"})
    if (eng::Transform* t = element.GetTransform().Find(name))
      if (auto* text = t->GetGameObject().GetComponent<eng::Text>()) return text;
  return nullptr;
}

eng::Image& Panel(eng::GameObject& parent, std::string name, eng::Vec2 anchor, eng::Vec2 position, eng::Vec2 size,
                  eng::Rgba color) {
  eng::Image& img = eng::ui::CreateImage(parent, std::move(name), color, "builtin:rounded");
  // The pivot stays at the centre whatever the anchor, so `position` means the panel's middle even
  // when it is tied to a corner.
  eng::RectOf(img.GetGameObject()).Place(anchor, {0.5f, 0.5f}, position, size);
  return img;
}

eng::Text& Label(eng::GameObject& parent, std::string name, std::string_view text, eng::Vec2 position, eng::Vec2 size,
                 float fontSize, eng::Rgba color) {
  eng::Text& t = eng::ui::CreateText(parent, std::move(name), text, fontSize, color);
  Place(t.GetGameObject(), position, size);
  t.Alignment = eng::TextAnchor::MiddleCenter;
  t.Wrap = true;
  return t;
}

namespace {
eng::Button& StyledButton(eng::GameObject& parent, std::string name, std::string_view label, eng::Vec2 position,
                          eng::Vec2 size, eng::Rgba fill, eng::Rgba ink, bool bold) {
  eng::Button& b = eng::ui::CreateButton(parent, std::move(name), label);
  Place(b.GetGameObject(), position, size);
  if (auto* img = b.GetComponent<eng::Image>()) img->Color = fill;
  if (eng::Text* t = LabelOf(b.GetGameObject())) {
    t->Color = ink;
    t->FontSize = kBodyText;
    t->Bold = bold;
  }
  return b;
}
}  // namespace

eng::Button& PrimaryButton(eng::GameObject& parent, std::string name, std::string_view label, eng::Vec2 position,
                           eng::Vec2 size) {
  return StyledButton(parent, std::move(name), label, position, size, kAccent, kInk, true);
}

eng::Button& SecondaryButton(eng::GameObject& parent, std::string name, std::string_view label, eng::Vec2 position,
                             eng::Vec2 size) {
  return StyledButton(parent, std::move(name), label, position, size, kSecondary, kLight, false);
}

void ShowChosen(eng::Button& button, bool chosen) {
  // Each call sets fill, ink and weight for either state, so switching back and forth leaves
  // nothing behind. The unchosen label is kMuted, dimmer than the kLight of an ordinary secondary
  // button.
  if (auto* img = button.GetComponent<eng::Image>()) img->Color = chosen ? kAccent : kSecondary;
  if (eng::Text* t = LabelOf(button.GetGameObject())) {
    t->Color = chosen ? kInk : kMuted;
    t->Bold = chosen;
  }
}

eng::Toggle& CheckBox(eng::GameObject& parent, std::string name, std::string_view label, eng::Vec2 position,
                      eng::Vec2 size) {
  eng::Toggle& t = eng::ui::CreateToggle(parent, std::move(name), label);
  Place(t.GetGameObject(), position, size);
  if (eng::Text* text = LabelOf(t.GetGameObject())) {
    text->Color = kLight;
    text->FontSize = kBodyText - 2;
  }
  return t;
}

eng::InputField& Field(eng::GameObject& parent, std::string name, std::string_view placeholder, eng::Vec2 position,
                       eng::Vec2 size) {
  eng::InputField& f = eng::ui::CreateInputField(parent, std::move(name), placeholder);
  Place(f.GetGameObject(), position, size);
  for (eng::Ref<eng::Text> t : {f.Placeholder, f.TextComponent})
    if (t) t->FontSize = kBodyText - 2;
  // A grey of its own, since kMuted is a light tone for dark panels and would be faint on a light
  // field.
  if (eng::Text* t = f.Placeholder.Get()) t->Color = {0.42f, 0.44f, 0.5f, 1};
  // Some air between the field's edge and its text.
  for (eng::Ref<eng::Text> t : {f.Placeholder, f.TextComponent})
    if (t) eng::RectOf(t->GetGameObject()).Stretch(18, 4, 18, 4);
  return f;
}

}  // namespace game::menu_style
