#pragma once
// A scroll view: a content rectangle moved inside a viewport by dragging or by the wheel.
//
// NormalizedPosition is (0, 0) at the bottom-left of the content and (1, 1) at its top-
// right; vertical 1 shows the top. When the content is no larger than the viewport along
// an axis, that axis reads 1 if the content reaches below the viewport's bottom edge, else
// 0. OnValueChanged(NormalizedPosition) is raised after a layout pass in which the content
// moved or the content or viewport changed size (so appending entries raises it too).
// The content is clamped inside the viewport (no elastic overshoot or inertia).
#include "engine/core/Event.h"
#include "engine/ui/PointerEvents.h"
#include "engine/ui/RectTransform.h"

namespace eng {

class ScrollRect final : public Component,
                         public IBeginDragHandler,
                         public IDragHandler,
                         public IEndDragHandler,
                         public IScrollHandler {
 public:
  Ref<RectTransform> Content;
  Ref<RectTransform> Viewport;  // when unset, the scroll view's own rectangle
  bool Horizontal = true;
  bool Vertical = true;
  float ScrollSensitivity = 30;  // canvas units per wheel step

  Event<Vec2> OnValueChanged;

  Vec2 NormalizedPosition() const;
  void SetNormalizedPosition(Vec2 p);  // clamped to 0..1
  float VerticalNormalizedPosition() const { return NormalizedPosition().y; }
  void SetVerticalNormalizedPosition(float v);
  float HorizontalNormalizedPosition() const { return NormalizedPosition().x; }
  void SetHorizontalNormalizedPosition(float v);
  bool IsDragging() const { return dragPointer_ != kNoPointer; }

  void OnBeginDrag(PointerEventData& e) override;
  void OnDrag(PointerEventData& e) override;
  void OnEndDrag(PointerEventData& e) override;
  void OnScroll(PointerEventData& e) override;

  // Run by the UI world after each layout pass: clamps the content (true when it moved, so
  // the pass is redone) and raises OnValueChanged when something changed.
  bool AfterLayout();

 private:
  RectTransform* ViewportRect() const;
  // Content and viewport bounds in the viewport's own space (needs a layout pass).
  bool Bounds(UiRect& view, UiRect& content) const;
  // The content's bounds grown to the viewport's size around the content's pivot when
  // smaller (where clamping keeps a short list).
  UiRect Effective(const UiRect& view, const UiRect& content) const;
  // Moves the content by a delta in viewport space.
  void MoveContent(Vec2 delta);
  // The offset that brings the content back inside (zero when it is).
  Vec2 ClampOffset(const UiRect& view, const UiRect& content) const;
  float AxisNormalized(int axis, const UiRect& view, const UiRect& content) const;
  void EnsureLayout() const;

  int dragPointer_ = kNoPointer;
  Vec2 lastDragLocal_;
  bool hasPrevious_ = false;
  Vec2 prevContentPos_;
  UiRect prevView_, prevContent_;
};

}  // namespace eng
