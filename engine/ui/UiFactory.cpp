/*
 * Builds ready-made controls as small object trees. Each builder creates the objects first, adds
 * and styles their components, then hands the control references to the parts it drives, and last
 * sets a starting value where the visuals must agree with it. Nothing is kept here between calls;
 * the returned component is the caller's way in, and sizes are starting values to be changed
 * afterwards.
 */
#include "engine/ui/UiFactory.h"

#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"

namespace eng::ui {
namespace {

const Rgba kPanel{0.95f, 0.95f, 0.95f, 1};
const Rgba kTrack{0.75f, 0.75f, 0.75f, 1};
const Rgba kAccent{0.2f, 0.55f, 0.95f, 1};
const Rgba kDark{0.15f, 0.15f, 0.15f, 1};

GameObject& Child(GameObject& parent, std::string name) {
  GameObject& go = parent.GetRuntime().CreateObject(std::move(name), &parent.GetTransform());
  // The result is not needed; the call is there so that the object has its RectTransform before a
  // builder adds anything else.
  RectOf(go);
  return go;
}

Text& Label(GameObject& parent, std::string name, std::string_view text, float size, Rgba color, TextAnchor align) {
  Text& t = CreateText(parent, std::move(name), text, size, color);
  RectOf(t.GetGameObject()).Stretch(8, 4, 8, 4);
  t.Alignment = align;
  t.Wrap = false;
  return t;
}

}  // namespace

Canvas& CreateCanvas(Runtime& rt, std::string name, int sortOrder, Transform* parent) {
  GameObject& go = rt.CreateObject(std::move(name), parent);
  RectOf(go);
  Canvas& c = go.AddComponent<Canvas>();
  c.SortOrder = sortOrder;
  return c;
}

Canvas& CreateWorldCanvas(Runtime& rt, std::string name, Vec2 size, float unitsPerMetre, Transform* parent) {
  GameObject& go = rt.CreateObject(std::move(name), parent);
  RectTransform& r = RectOf(go);
  r.SizeDelta = size;
  // A canvas of 200 by 100 units at 100 per metre is scaled by 0.01 and measures 2 by 1 metres.
  // Zero or a negative density falls back to that same scale instead of dividing by it.
  const float s = unitsPerMetre > 0 ? 1.0f / unitsPerMetre : 0.01f;
  go.GetTransform().SetLocalScale({s, s, s});
  Canvas& c = go.AddComponent<Canvas>();
  c.RenderMode = CanvasRenderMode::WorldSpace;
  return c;
}

RectTransform& CreateElement(GameObject& parent, std::string name) { return RectOf(Child(parent, std::move(name))); }

Image& CreateImage(GameObject& parent, std::string name, Rgba color, std::string sprite) {
  GameObject& go = Child(parent, std::move(name));
  Image& img = go.AddComponent<Image>();
  img.Color = color;
  img.Sprite = std::move(sprite);
  return img;
}

Text& CreateText(GameObject& parent, std::string name, std::string_view text, float fontSize, Rgba color) {
  GameObject& go = Child(parent, std::move(name));
  Text& t = go.AddComponent<Text>();
  t.SetText(text);
  t.FontSize = fontSize;
  t.Color = color;
  // Labels do not catch the pointer: what lies under them does.
  t.RaycastTarget = false;
  return t;
}

Button& CreateButton(GameObject& parent, std::string name, std::string_view label) {
  GameObject& go = Child(parent, std::move(name));
  RectOf(go).SizeDelta = {240, 60};
  Image& bg = go.AddComponent<Image>();
  bg.Color = kPanel;
  bg.Sprite = "builtin:rounded";
  Button& b = go.AddComponent<Button>();
  // The label does not catch the pointer, so presses over the text land on this background, which
  // also carries the state tint.
  b.TargetGraphic = &bg;
  Label(go, "Text", label, 28, kDark, TextAnchor::MiddleCenter);
  return b;
}

Toggle& CreateToggle(GameObject& parent, std::string name, std::string_view label) {
  GameObject& go = Child(parent, std::move(name));
  RectOf(go).SizeDelta = {320, 48};
  Toggle& t = go.AddComponent<Toggle>();
  Image& box = CreateImage(go, "Background", kPanel, "builtin:rounded");
  // Anchored and pivoted at the middle of the left edge, so the box keeps its place when the
  // toggle is resized.
  RectOf(box.GetGameObject()).Place({0, 0.5f}, {0, 0.5f}, {0, 0}, {40, 40});
  Image& check = CreateImage(box.GetGameObject(), "Checkmark", kAccent, "builtin:rounded");
  // Insets of 7 inside the 40-unit box leave a 26-unit mark.
  RectOf(check.GetGameObject()).Stretch(7, 7, 7, 7);
  check.RaycastTarget = false;
  Text& text = CreateText(go, "Label", label, 26, kDark);
  // The left inset clears the 40-unit box and leaves a gap of 12.
  RectOf(text.GetGameObject()).Stretch(52, 0, 0, 0);
  text.Alignment = TextAnchor::MiddleLeft;
  text.Wrap = false;
  text.RaycastTarget = true;  // the label is part of what can be pressed
  // Must be set explicitly: the fallback looks for a graphic on the toggle's own object, and here
  // the graphics are all on children.
  t.TargetGraphic = &box;
  t.Checkmark = &check;
  // The value is already off, but setting it also hides the checkmark image, which has only just
  // been connected.
  t.SetIsOnWithoutNotify(false);
  return t;
}

Slider& CreateSlider(GameObject& parent, std::string name, float min, float max) {
  GameObject& go = Child(parent, std::move(name));
  RectOf(go).SizeDelta = {320, 40};
  Slider& s = go.AddComponent<Slider>();
  Image& bg = CreateImage(go, "Background", kTrack, "builtin:rounded");
  // Insets of 12 above and below turn the 40-unit height into a bar 16 units thick; the fill area
  // below uses the same ones.
  RectOf(bg.GetGameObject()).Stretch(0, 12, 0, 12);
  RectTransform& fillArea = CreateElement(go, "Fill Area");
  fillArea.Stretch(0, 12, 0, 12);
  Image& fill = CreateImage(fillArea.GetGameObject(), "Fill", kAccent, "builtin:rounded");
  RectTransform& fillRect = RectOf(fill.GetGameObject());
  // With no extra size the fill is exactly the span between its anchors, which the slider moves
  // with the value.
  fillRect.SizeDelta = {0, 0};
  fill.RaycastTarget = false;
  RectTransform& handleArea = CreateElement(go, "Handle Slide Area");
  // The side insets are half the handle's width, so at either end the handle's edge meets the
  // slider's edge. At the default width of 320 its centre travels from 20 to 300.
  handleArea.Stretch(20, 0, 20, 0);
  Image& handle = CreateImage(handleArea.GetGameObject(), "Handle", Rgba::White(), "builtin:circle");
  RectTransform& handleRect = RectOf(handle.GetGameObject());
  handleRect.SizeDelta = {40, 0};
  // Connected before the range and value are set, because those calls already move the fill and
  // handle.
  s.FillRect = &fillRect;
  s.HandleRect = &handleRect;
  s.TargetGraphic = &handle;
  s.SetRange(min, max);
  // The range alone only clamps the initial 0, which would leave a slider of -5..5 in the middle;
  // this starts it at the minimum.
  s.SetValueWithoutNotify(min);
  s.UpdateVisuals();
  return s;
}

InputField& CreateInputField(GameObject& parent, std::string name, std::string_view placeholder) {
  GameObject& go = Child(parent, std::move(name));
  RectOf(go).SizeDelta = {360, 60};
  Image& bg = go.AddComponent<Image>();
  bg.Color = Rgba::White();
  bg.Sprite = "builtin:rounded";
  InputField& f = go.AddComponent<InputField>();
  f.TargetGraphic = &bg;
  f.Placeholder = &Label(go, "Placeholder", placeholder, 26, {0.5f, 0.5f, 0.5f, 1}, TextAnchor::MiddleLeft);
  // Same insets, font size and alignment as the placeholder, so typed text appears where the hint
  // was.
  f.TextComponent = &Label(go, "Text", {}, 26, kDark, TextAnchor::MiddleLeft);
  f.SetTextWithoutNotify({});
  return f;
}

ScrollRect& CreateScrollView(GameObject& parent, std::string name) {
  GameObject& go = Child(parent, std::move(name));
  RectOf(go).SizeDelta = {400, 400};
  Image& bg = go.AddComponent<Image>();
  bg.Color = {1, 1, 1, 0.4f};
  ScrollRect& sr = go.AddComponent<ScrollRect>();
  RectTransform& viewport = CreateElement(go, "Viewport");
  viewport.Stretch();
  viewport.GetGameObject().AddComponent<Image>().Color = Rgba::White();
  // The mask takes its shape from the image added above, which is itself not drawn; the visible
  // backdrop is the translucent image on the root.
  viewport.GetGameObject().AddComponent<Mask>().ShowMaskGraphic = false;
  RectTransform& content = CreateElement(viewport.GetGameObject(), "Content");
  content.SetAnchors({0, 1}, {1, 1});
  // Pivoted at the top, so the content grows downwards as the layout fits more entries, and a list
  // shorter than the viewport is kept at its top.
  content.Pivot = {0, 1};
  // Zero width beyond the anchors makes the content as wide as the viewport; the height is left to
  // the layout's FitContent.
  content.SizeDelta = {0, 0};
  content.AnchoredPosition = {0, 0};
  LayoutGroup& layout = content.GetGameObject().AddComponent<LayoutGroup>();
  layout.Kind = LayoutKind::Vertical;
  layout.FitContent = true;
  layout.Spacing = 4;
  sr.Viewport = &viewport;
  sr.Content = &content;
  sr.Horizontal = false;
  return sr;
}

Joystick& CreateJoystick(GameObject& parent, std::string name) {
  GameObject& go = Child(parent, std::move(name));
  RectOf(go).SizeDelta = {300, 300};
  Image& bg = go.AddComponent<Image>();
  bg.Color = {1, 1, 1, 0.35f};
  bg.Sprite = "builtin:circle";
  Joystick& j = go.AddComponent<Joystick>();
  Image& handle = CreateImage(go, "Handle", {1, 1, 1, 0.8f}, "builtin:circle");
  RectTransform& h = RectOf(handle.GetGameObject());
  h.Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {120, 120});
  // Presses on the knob go through to the background, whose object holds the Joystick.
  handle.RaycastTarget = false;
  j.Handle = &h;
  return j;
}

ColorPicker& CreateColorPicker(GameObject& parent, std::string name) {
  GameObject& go = Child(parent, std::move(name));
  RectOf(go).SizeDelta = {300, 240};
  // An invisible image is what the pointer hits; the front end draws the gradients.
  go.AddComponent<Image>().Color = Rgba::Clear();
  // No children are created, so unlike the other controls there is no part to look up by name.
  return go.AddComponent<ColorPicker>();
}

}  // namespace eng::ui
