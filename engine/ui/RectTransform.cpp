/*
 * Does the rectangle and affine arithmetic behind UI placement. Anchors, pivot and size delta are
 * plain inputs that the setters write; RectFor turns them into a rectangle whose origin is the
 * pivot. The screen conversions instead read the stored layout_, so a changed input has no effect
 * on them until another layout pass has run. Cached keeps typed pointers to the sibling
 * components, so that repeated lookups need no casts.
 */
#include "engine/ui/RectTransform.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Transform.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/ColorPicker.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Selectable.h"

namespace eng {

UiRect UiRect::Intersect(const UiRect& a, const UiRect& b) {
  const float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  const float x1 = std::min(a.x + a.width, b.x + b.width), y1 = std::min(a.y + a.height, b.y + b.height);
  // Rectangles that merely touch count as not overlapping: 0..10 and 10..20 give zero size at 10.
  if (x1 <= x0 || y1 <= y0) return {x0, y0, 0, 0};
  return {x0, y0, x1 - x0, y1 - y0};
}

Affine2 Affine2::operator*(const Affine2& o) const {
  // The right-hand matrix acts first, so its translation also goes through this one's linear part
  // before tx and ty are added.
  return {a * o.a + c * o.b,        b * o.a + d * o.b,        a * o.c + c * o.d,
          b * o.c + d * o.d,        a * o.tx + c * o.ty + tx, b * o.tx + d * o.ty + ty};
}

bool Affine2::Inverse(Affine2& out) const {
  const float det = a * d - b * c;
  // Written as a negated comparison so that a NaN determinant is refused too.
  if (!(std::fabs(det) > 1e-12f) || !std::isfinite(det)) {
    out = Affine2{};
    return false;
  }
  const float inv = 1.0f / det;
  // out must be a different object from this matrix, because a, b, c and d are still read after
  // out has been partly written.
  out.a = d * inv;
  out.b = -b * inv;
  out.c = -c * inv;
  out.d = a * inv;
  // Uses the inverted linear part just stored in out, so these two lines have to come last.
  out.tx = -(out.a * tx + out.c * ty);
  out.ty = -(out.b * tx + out.d * ty);
  return true;
}

Affine2 Affine2::Rotate(float degrees) {
  const float r = degrees * kDeg2Rad;
  const float cs = std::cos(r), sn = std::sin(r);
  return {cs, sn, -sn, cs, 0, 0};
}

void RectTransform::Stretch(float left, float bottom, float right, float top) {
  AnchorMin = {0, 0};
  AnchorMax = {1, 1};
  // With full-span anchors the pivot point sits at the anchor rect's pivot point; offsets
  // move the edges.
  SizeDelta = {-(left + right), -(bottom + top)};
  // With left 10, right 30 and pivot 0.5, SizeDelta.x is -40 and the position is 5 - 15 = -10. In
  // a parent 200 wide that gives a width of 160 centred at 90, so the edges lie at 10 and 170.
  AnchoredPosition = {left * (1 - Pivot.x) - right * Pivot.x, bottom * (1 - Pivot.y) - top * Pivot.y};
}

void RectTransform::Place(Vec2 anchor, Vec2 pivot, Vec2 position, Vec2 size) {
  AnchorMin = AnchorMax = anchor;
  Pivot = pivot;
  AnchoredPosition = position;
  SizeDelta = size;
}

float RectTransform::RotationZ() const {
  float z = GetTransform().LocalEulerAngles().z;
  // Angles above 180 are returned as negative turns: 270 reads as -90, while 180 stays 180.
  if (z > 180) z -= 360;
  return z;
}

void RectTransform::SetRotationZ(float degrees) {
  Transform& t = GetTransform();
  const Vec3 e = t.LocalEulerAngles();
  t.SetLocalEulerAngles({e.x, e.y, degrees});
}

Vec2 RectTransform::Scale() const {
  const Vec3 s = GetTransform().LocalScale();
  return {s.x, s.y};
}

void RectTransform::SetScale(Vec2 scale) {
  Transform& t = GetTransform();
  t.SetLocalScale({scale.x, scale.y, t.LocalScale().z});
}

UiRect RectTransform::RectFor(Vec2 parentSize) const {
  const Vec2 span{(AnchorMax.x - AnchorMin.x) * parentSize.x, (AnchorMax.y - AnchorMin.y) * parentSize.y};
  const Vec2 size = span + SizeDelta;
  // The minimum corner is negative by the pivot's share of the size: 160 wide with pivot 0.5
  // starts at -80.
  return {-size.x * Pivot.x, -size.y * Pivot.y, size.x, size.y};
}

bool RectTransform::ScreenToLocal(Vec2 screen, Vec2& local) const {
  if (!layout_.onScreen) return false;
  // Bilinear corners reduce to an affine map for screen canvases; for projected world
  // canvases the quad is close enough to a parallelogram at UI scales.
  const Vec2 o = layout_.corners[0];
  const Vec2 ex = layout_.corners[3] - o;  // along local x
  const Vec2 ey = layout_.corners[1] - o;  // along local y
  Affine2 m{ex.x, ex.y, ey.x, ey.y, o.x, o.y}, inv;
  if (!m.Inverse(inv)) return false;
  // uv is the fraction along the bottom and left edges, 0..1 inside the element. It is not
  // clamped, so points outside still convert, which drags beyond the edge rely on.
  const Vec2 uv = inv.Apply(screen);
  local = {layout_.rect.x + uv.x * layout_.rect.width, layout_.rect.y + uv.y * layout_.rect.height};
  return true;
}

bool RectTransform::ContainsScreenPoint(Vec2 screen) const {
  Vec2 local;
  if (!ScreenToLocal(screen, local)) return false;
  return layout_.rect.Contains(local);
}

Vec2 RectTransform::ScreenPosition() const {
  const auto& c = layout_.corners;
  const UiRect& r = layout_.rect;
  // The origin is the pivot, so -x / width is its fraction across: x = -50 with width 200 gives
  // 0.25. A zero width has no such fraction, so Pivot is used directly.
  const float u = r.width != 0 ? -r.x / r.width : Pivot.x;
  const float v = r.height != 0 ? -r.y / r.height : Pivot.y;
  return c[0] + (c[3] - c[0]) * u + (c[1] - c[0]) * v;
}

bool RectTransform::SetScreenPosition(Vec2 screen) {
  Transform* p = GetTransform().Parent();
  RectTransform* parent = p ? p->GetGameObject().GetComponent<RectTransform>() : nullptr;
  Vec2 local;
  if (!parent || !parent->ScreenToLocal(screen, local)) return false;
  const UiRect& pr = parent->Rect();
  const Vec2 aMin{pr.x + pr.width * AnchorMin.x, pr.y + pr.height * AnchorMin.y};
  const Vec2 aMax{pr.x + pr.width * AnchorMax.x, pr.y + pr.height * AnchorMax.y};
  // The reference point lies at the pivot's fraction between the anchors. For a parent spanning
  // -100..100, anchors 0 and 1 and pivot 0.25 give -50, so a target at local 0 needs an anchored
  // position of 50.
  const Vec2 reference{aMin.x + (aMax.x - aMin.x) * Pivot.x, aMin.y + (aMax.y - aMin.y) * Pivot.y};
  AnchoredPosition = local - reference;
  return true;
}

const RectTransform::ComponentCache& RectTransform::Cached() {
  const auto& comps = GetGameObject().Components();
  // A component added or freed changes the count or the last entry (a freed one's handle
  // reads as none even if a new component reuses its address).
  if (cache_.count == comps.size() && cache_.last.Get() == comps.back().get()) return cache_;
  ComponentCache c;
  c.count = comps.size();
  c.last = comps.back().get();
  for (auto& comp : comps) {
    Component* p = comp.get();
    // The first component of each kind wins; later ones are passed over.
    if (auto* x = dynamic_cast<Canvas*>(p)) c.canvas = c.canvas ? c.canvas : x;
    else if (auto* g = dynamic_cast<CanvasGroup*>(p)) c.group = c.group ? c.group : g;
    else if (auto* l = dynamic_cast<LayoutGroup*>(p)) c.layout = c.layout ? c.layout : l;
    else if (auto* m = dynamic_cast<Mask*>(p)) c.mask = c.mask ? c.mask : m;
    else if (auto* sr = dynamic_cast<ScrollRect*>(p)) c.scroll = c.scroll ? c.scroll : sr;
    else if (auto* cp = dynamic_cast<ColorPicker*>(p)) c.picker = c.picker ? c.picker : cp;
    // Tested outside the chain above, so a component already recorded there can also count as the
    // graphic. Image and text describe this first graphic only, and stay null when it is of
    // another kind.
    if (auto* gr = dynamic_cast<Graphic*>(p); gr && !c.graphic) {
      c.graphic = gr;
      c.image = dynamic_cast<Image*>(gr);
      c.text = dynamic_cast<Text*>(gr);
    }
    if (auto* sel = dynamic_cast<Selectable*>(p)) c.selectables.push_back(sel);
  }
  cache_ = std::move(c);
  return cache_;
}

RectTransform& RectOf(GameObject& go) {
  if (auto* r = go.GetComponent<RectTransform>()) return *r;
  return go.AddComponent<RectTransform>();
}

}  // namespace eng
