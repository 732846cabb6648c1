/*
 * Scrolls by changing the content's anchored position. Drags, the wheel and the normalized setters
 * each work out a movement in viewport space and hand it to MoveContent, which converts it to the
 * content parent's space. None of them limits the result: AfterLayout measures the new bounds,
 * pulls the content back if it left the viewport, and raises the change event once nothing needs
 * correcting. Bounds come from the last layout, so the normalized getter and setter refresh it
 * first.
 */
#include "engine/ui/ScrollRect.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/ui/UiWorld.h"

namespace eng {
namespace {

float At(const Vec2& v, int axis) { return axis == 0 ? v.x : v.y; }
float& At(Vec2& v, int axis) { return axis == 0 ? v.x : v.y; }

// The bounds of `r`'s rectangle in the own space of `space` (both laid out on one canvas).
bool BoundsIn(const RectTransform& r, const RectTransform& space, UiRect& out) {
  // Pass 0 means never laid out, when the rectangle and matrix hold only defaults.
  if (r.Layout().pass == 0 || space.Layout().pass == 0) return false;
  Affine2 inv;
  if (!space.Layout().toCanvas.Inverse(inv)) return false;
  // Reads right to left: from r's own space to the canvas, then into the own space of `space`.
  const Affine2 m = inv * r.Layout().toCanvas;
  const UiRect& rc = r.Rect();
  const Vec2 pts[4] = {m.Apply(rc.Min()), m.Apply({rc.x, rc.y + rc.height}), m.Apply(rc.Max()),
                       m.Apply({rc.x + rc.width, rc.y})};
  // All four corners are needed, since under rotation any of them may be the extreme one.
  Vec2 mn = pts[0], mx = pts[0];
  for (const Vec2& p : pts) {
    mn = {std::min(mn.x, p.x), std::min(mn.y, p.y)};
    mx = {std::max(mx.x, p.x), std::max(mx.y, p.y)};
  }
  out = UiRect::FromMinMax(mn, mx);
  return true;
}

}  // namespace

RectTransform* ScrollRect::ViewportRect() const {
  if (RectTransform* v = Viewport.Get()) return v;
  return GetComponent<RectTransform>();
}

bool ScrollRect::Bounds(UiRect& view, UiRect& content) const {
  RectTransform* vp = ViewportRect();
  RectTransform* c = Content.Get();
  if (!vp || !c) return false;
  view = vp->Rect();
  return vp->Layout().pass != 0 && BoundsIn(*c, *vp, content);
}

// Widens content smaller than the viewport to the viewport's size, sharing the gap by the
// content's pivot. Content 60 high in a view of 100 with pivot.y 1 grows by 40 downwards only, so
// clamping keeps it at the top; pivot 0.5 centres it.
UiRect ScrollRect::Effective(const UiRect& view, const UiRect& content) const {
  UiRect eff = content;
  const Vec2 pivot = Content ? Content->Pivot : Vec2{0.5f, 0.5f};
  if (content.width < view.width) {
    eff.x -= (view.width - content.width) * pivot.x;
    eff.width = view.width;
  }
  if (content.height < view.height) {
    eff.y -= (view.height - content.height) * pivot.y;
    eff.height = view.height;
  }
  return eff;
}

Vec2 ScrollRect::ClampOffset(const UiRect& view, const UiRect& content) const {
  const UiRect eff = Effective(view, content);
  Vec2 offset;
  for (int axis = 0; axis < 2; ++axis) {
    if ((axis == 0 && !Horizontal) || (axis == 1 && !Vertical)) continue;
    // For a view of 0..100, content at 20..320 gives minOffset -20 and moves back to 0..300.
    // Content at -250..50 gives maxOffset 50 and moves to -200..100.
    const float minOffset = At(view.Min(), axis) - At(eff.Min(), axis);
    const float maxOffset = At(view.Max(), axis) - At(eff.Max(), axis);
    // The tolerance keeps rounding errors from causing another correction after each layout.
    if (minOffset < -0.001f)
      At(offset, axis) = minOffset;
    else if (maxOffset > 0.001f)
      At(offset, axis) = maxOffset;
  }
  return offset;
}

void ScrollRect::MoveContent(Vec2 delta) {
  RectTransform* c = Content.Get();
  RectTransform* vp = ViewportRect();
  if (!c || !vp || (delta.x == 0 && delta.y == 0)) return;
  // The delta is in viewport space; the anchored position is in the content parent's.
  const Vec2 inCanvas = vp->Layout().toCanvas.ApplyVector(delta);
  Vec2 local = inCanvas;
  if (Transform* p = c->GetTransform().Parent())
    if (auto* pr = p->GetGameObject().GetComponent<RectTransform>()) {
      Affine2 inv;
      // Under a parent scaled by 2, a canvas movement of 10 becomes 5. Without a usable parent
      // rectangle the canvas movement is applied as it is.
      if (pr->Layout().pass != 0 && pr->Layout().toCanvas.Inverse(inv)) local = inv.ApplyVector(inCanvas);
    }
  c->AnchoredPosition += local;
}

float ScrollRect::AxisNormalized(int axis, const UiRect& view, const UiRect& content) const {
  const UiRect eff = Effective(view, content);
  const float hidden = At(eff.Size(), axis) - At(view.Size(), axis);
  const float viewMin = At(view.Min(), axis), contentMin = At(eff.Min(), axis);
  // With nothing hidden the division would be by zero, so the answer is just one end or the other.
  if (hidden <= 0 || Approximately(At(eff.Size(), axis), At(view.Size(), axis)))
    return viewMin > contentMin ? 1.0f : 0.0f;
  // 0 shows the content's left or bottom end, 1 its right or top. A view of 0..100 over content at
  // -50..250 hides 200 and gives 50 / 200 = 0.25.
  return (viewMin - contentMin) / hidden;
}

Vec2 ScrollRect::NormalizedPosition() const {
  EnsureLayout();
  UiRect view, content;
  if (!Bounds(view, content)) return {0, 0};
  return {AxisNormalized(0, view, content), AxisNormalized(1, view, content)};
}

void ScrollRect::EnsureLayout() const {
  UiWorld& world = UiWorld::Of(GetRuntime());
  // Inside a running layout pass the results so far are used, because starting another pass here
  // would re-enter it.
  if (!world.InLayoutPass()) world.UpdateLayout();
}

void ScrollRect::SetNormalizedPosition(Vec2 p) {
  EnsureLayout();
  UiRect view, content;
  if (!Bounds(view, content)) return;
  const UiRect eff = Effective(view, content);
  Vec2 delta;
  for (int axis = 0; axis < 2; ++axis) {
    const float value = Clamp01(At(p, axis));
    const float hidden = At(eff.Size(), axis) - At(view.Size(), axis);
    // Inverse of AxisNormalized: 0.25 with 200 hidden puts the content's minimum 50 below the
    // view's.
    const float wantedMin = At(view.Min(), axis) - value * hidden;
    At(delta, axis) = wantedMin - At(eff.Min(), axis);
  }
  MoveContent(delta);
}

// The other axis is read back and passed through, so it keeps its place.
void ScrollRect::SetVerticalNormalizedPosition(float v) { SetNormalizedPosition({NormalizedPosition().x, v}); }
void ScrollRect::SetHorizontalNormalizedPosition(float v) { SetNormalizedPosition({v, NormalizedPosition().y}); }

// ---- Pointer ----------------------------------------------------------------------------------

void ScrollRect::OnBeginDrag(PointerEventData& e) {
  // The first pointer to drag keeps the view until its own end event; others are ignored
  // meanwhile.
  if (e.button != PointerButton::Left || dragPointer_ != kNoPointer) return;
  RectTransform* vp = ViewportRect();
  // From where the finger went down, so the movement before the drag threshold counts.
  if (!vp || !vp->ScreenToLocal(e.pressPosition, lastDragLocal_)) return;
  dragPointer_ = e.pointerId;
}

void ScrollRect::OnDrag(PointerEventData& e) {
  if (e.pointerId != dragPointer_) return;
  RectTransform* vp = ViewportRect();
  Vec2 local;
  if (!vp || !vp->ScreenToLocal(e.position, local)) return;
  // Measured in viewport space, which does not move with the content, so scrolling does not feed
  // back into the next delta.
  Vec2 delta = local - lastDragLocal_;
  lastDragLocal_ = local;
  if (!Horizontal) delta.x = 0;
  if (!Vertical) delta.y = 0;
  MoveContent(delta);
}

void ScrollRect::OnEndDrag(PointerEventData& e) {
  if (e.pointerId == dragPointer_) dragPointer_ = kNoPointer;
}

void ScrollRect::OnScroll(PointerEventData& e) {
  Vec2 d = e.scrollDelta;
  // A vertical-only view scrolls with a sideways wheel too.
  if (Vertical && !Horizontal) {
    // The larger movement wins: (5, 2) scrolls vertically by 5.
    if (std::fabs(d.x) > std::fabs(d.y)) d.y = d.x;
    d.x = 0;
  }
  if (Horizontal && !Vertical) {
    if (std::fabs(d.y) > std::fabs(d.x)) d.x = d.y;
    d.y = 0;
  }
  // Wheel away from the user shows what is above: the content moves down.
  MoveContent({-d.x * ScrollSensitivity, -d.y * ScrollSensitivity});
}

// Returns true when it moved the content, leaving the remembered state untouched so that the
// correction is still seen as a change next time.
bool ScrollRect::AfterLayout() {
  UiRect view, content;
  if (!Content || !Bounds(view, content)) return false;
  const Vec2 offset = ClampOffset(view, content);
  if (offset.x != 0 || offset.y != 0) {
    MoveContent(offset);
    return true;  // laid out again before the change is reported
  }
  const Vec2 pos = Content->AnchoredPosition;
  const bool changed = !hasPrevious_ || !(pos == prevContentPos_) || !(view == prevView_) || !(content == prevContent_);
  // The first measurement only sets the baseline and raises nothing.
  const bool report = hasPrevious_ && changed;
  hasPrevious_ = true;
  // Saved before raising, so content moved by a listener is compared with these values next time.
  prevContentPos_ = pos;
  prevView_ = view;
  prevContent_ = content;
  if (report) OnValueChanged.Raise(Vec2{AxisNormalized(0, view, content), AxisNormalized(1, view, content)});
  return false;
}

}  // namespace eng
