#pragma once
// The rectangle of a UI element, placed relative to its parent's rectangle by anchors, a
// pivot, an anchored position and a size delta, as an engine's UI does it.
//
// The element's rotation about the screen normal and its 2D scale come from the object's
// Transform (local Euler z, local scale x and y), so turning a needle or a spinner with
// the Transform works as expected; the Transform's local position is not used inside a
// canvas. An object under a canvas without a RectTransform fills its parent's rectangle.
//
// The UI world's layout pass (UiWorld::UpdateLayout) writes each element's computed
// rectangle and its corners on screen; hit tests and the front end's drawing read them.
#include <array>
#include <cstdint>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Object.h"

namespace eng {

class Canvas;
class CanvasGroup;
class LayoutGroup;
class Mask;
class ScrollRect;
class Graphic;
class Image;
class Text;
class Selectable;
class ColorPicker;

struct UiRect {
  float x = 0, y = 0, width = 0, height = 0;  // x, y: the minimum corner

  Vec2 Min() const { return {x, y}; }
  Vec2 Max() const { return {x + width, y + height}; }
  Vec2 Center() const { return {x + width * 0.5f, y + height * 0.5f}; }
  Vec2 Size() const { return {width, height}; }
  bool Contains(Vec2 p) const { return p.x >= x && p.y >= y && p.x <= x + width && p.y <= y + height; }
  // Intersection (an empty rect of zero size when they do not overlap).
  static UiRect Intersect(const UiRect& a, const UiRect& b);
  static UiRect FromMinMax(Vec2 min, Vec2 max) { return {min.x, min.y, max.x - min.x, max.y - min.y}; }
  bool operator==(const UiRect&) const = default;
};

// p' = (a x + c y + tx, b x + d y + ty)
struct Affine2 {
  float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

  Vec2 Apply(Vec2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
  Vec2 ApplyVector(Vec2 v) const { return {a * v.x + c * v.y, b * v.x + d * v.y}; }
  Affine2 operator*(const Affine2& o) const;  // (this * o)(p) = this(o(p))
  // False (and identity) when the matrix cannot be inverted (zero scale).
  bool Inverse(Affine2& out) const;
  static Affine2 Translate(Vec2 t) { return {1, 0, 0, 1, t.x, t.y}; }
  static Affine2 Scale(Vec2 s) { return {s.x, 0, 0, s.y, 0, 0}; }
  static Affine2 Rotate(float degrees);  // counter-clockwise with y up
};

// What the layout pass computed for one element.
struct UiLayout {
  UiRect rect;                   // in the element's own space (origin at its pivot)
  Affine2 toCanvas;              // own space -> the canvas plane (canvas units)
  std::array<Vec2, 4> corners{}; // on screen (pixels, y up): bottom-left, top-left, top-right, bottom-right
  UiRect screenBounds;           // axis-aligned bounds of the corners
  float screenScale = 1;         // screen pixels per unit of the element's own space (mean)
  bool onScreen = false;         // corners are valid (false for a world canvas with no projection)
  std::int64_t pass = 0;         // the layout pass that wrote this (0: never laid out)
};

class RectTransform final : public Component {
 public:
  Vec2 AnchorMin{0.5f, 0.5f};
  Vec2 AnchorMax{0.5f, 0.5f};
  Vec2 AnchoredPosition;        // pivot offset from the anchors' reference point
  Vec2 SizeDelta{100, 100};     // size minus the anchors' span
  Vec2 Pivot{0.5f, 0.5f};

  // Anchors at one point with this size.
  void SetAnchor(Vec2 anchor) { AnchorMin = AnchorMax = anchor; }
  void SetAnchors(Vec2 min, Vec2 max) { AnchorMin = min; AnchorMax = max; }
  // Fills the parent, inset by the given margins (left, bottom, right, top).
  void Stretch(float left = 0, float bottom = 0, float right = 0, float top = 0);
  // Places the element with point anchors: pivot at `position` from the anchor, size `size`.
  void Place(Vec2 anchor, Vec2 pivot, Vec2 position, Vec2 size);

  // Rotation about the screen normal (degrees, counter-clockwise) and 2D scale, stored in
  // the object's Transform.
  float RotationZ() const;
  void SetRotationZ(float degrees);
  Vec2 Scale() const;
  void SetScale(Vec2 scale);

  // The rectangle in own space for a given parent rectangle size (no layout pass needed).
  UiRect RectFor(Vec2 parentSize) const;

  // Results of the latest layout pass.
  const UiLayout& Layout() const { return layout_; }
  const UiRect& Rect() const { return layout_.rect; }
  // Screen point (pixels, y up) to own space; false when not on screen or degenerate.
  bool ScreenToLocal(Vec2 screen, Vec2& local) const;
  bool ContainsScreenPoint(Vec2 screen) const;
  // The pivot's point on screen (latest layout pass).
  Vec2 ScreenPosition() const;
  // Moves the element so that its pivot lands on a screen point (a dragged element follows
  // the finger this way); false when the parent is not laid out on screen.
  bool SetScreenPosition(Vec2 screen);

 private:
  friend class UiWorld;
  friend class UiLayoutPass;
  // The UI components of this object, found once and refreshed when its component list
  // changes (the layout pass runs every frame and would otherwise search them each time).
  struct ComponentCache {
    std::size_t count = 0;
    Ref<Component> last;
    Canvas* canvas = nullptr;
    CanvasGroup* group = nullptr;
    LayoutGroup* layout = nullptr;
    Mask* mask = nullptr;
    ScrollRect* scroll = nullptr;
    Graphic* graphic = nullptr;  // one drawn graphic per element; others are ignored
    Image* image = nullptr;
    Text* text = nullptr;
    ColorPicker* picker = nullptr;
    std::vector<Selectable*> selectables;
  };
  const ComponentCache& Cached();
  UiLayout layout_;
  ComponentCache cache_;
};

// The object's RectTransform, added when it has none.
RectTransform& RectOf(GameObject& go);

}  // namespace eng
