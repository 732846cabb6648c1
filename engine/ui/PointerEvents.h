#pragma once
// Pointer events of the UI model and the handler interfaces that components implement.
//
// A component receives an event by deriving from the handler interface, as in an engine's
// event system: the UI world finds the top-most element under the pointer and, walking up
// from it to its canvas, the first object with at least one enabled component that
// implements the handler; every such component on that object gets the call.
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/input/Input.h"

namespace eng {

enum class PointerButton : std::uint8_t { Left = 0, Right = 1, Middle = 2 };

struct PointerEventData {
  // Finger id for touches (0, 1, ...); kMouseLeftPointerId and below for mouse buttons.
  int pointerId = kNoPointer;
  PointerButton button = PointerButton::Left;
  Vec2 position;       // screen pixels, y up
  Vec2 delta;          // movement since the previous event of this pointer
  Vec2 pressPosition;  // where it went down
  Vec2 scrollDelta;    // for scroll events
  bool dragging = false;
  bool eligibleForClick = false;
  // Handlers of IInitializePotentialDragHandler may clear this to get drag events from the
  // first movement (sliders, joysticks, scroll views do).
  bool useDragThreshold = true;
  bool pressed = false;  // between down and up

  Ref<GameObject> pointerEnter;          // element under the pointer (for enter/exit)
  Ref<GameObject> pointerPress;          // object that got the down event
  Ref<GameObject> rawPointerPress;       // element that was hit at the down event
  Ref<GameObject> pointerDrag;           // object that receives drag events
  Ref<GameObject> pointerCurrentRaycast; // element hit by the latest event

  bool IsTouch() const { return pointerId >= 0; }
};

class IPointerEnterHandler {
 public:
  virtual ~IPointerEnterHandler() = default;
  virtual void OnPointerEnter(PointerEventData& e) = 0;
};
class IPointerExitHandler {
 public:
  virtual ~IPointerExitHandler() = default;
  virtual void OnPointerExit(PointerEventData& e) = 0;
};
class IPointerDownHandler {
 public:
  virtual ~IPointerDownHandler() = default;
  virtual void OnPointerDown(PointerEventData& e) = 0;
};
class IPointerUpHandler {
 public:
  virtual ~IPointerUpHandler() = default;
  virtual void OnPointerUp(PointerEventData& e) = 0;
};
// Raised on release over the object that got the down event, if the press was not turned
// into a drag by another object.
class IPointerClickHandler {
 public:
  virtual ~IPointerClickHandler() = default;
  virtual void OnPointerClick(PointerEventData& e) = 0;
};
class IInitializePotentialDragHandler {
 public:
  virtual ~IInitializePotentialDragHandler() = default;
  virtual void OnInitializePotentialDrag(PointerEventData& e) = 0;
};
class IBeginDragHandler {
 public:
  virtual ~IBeginDragHandler() = default;
  virtual void OnBeginDrag(PointerEventData& e) = 0;
};
class IDragHandler {
 public:
  virtual ~IDragHandler() = default;
  virtual void OnDrag(PointerEventData& e) = 0;
};
class IEndDragHandler {
 public:
  virtual ~IEndDragHandler() = default;
  virtual void OnEndDrag(PointerEventData& e) = 0;
};
class IDropHandler {
 public:
  virtual ~IDropHandler() = default;
  virtual void OnDrop(PointerEventData& e) = 0;
};
class IScrollHandler {
 public:
  virtual ~IScrollHandler() = default;
  virtual void OnScroll(PointerEventData& e) = 0;
};
// Selection (keyboard focus): an input field is selected when pressed, deselected when
// another object is pressed or the selection is cleared.
class ISelectHandler {
 public:
  virtual ~ISelectHandler() = default;
  virtual void OnSelect() = 0;
};
class IDeselectHandler {
 public:
  virtual ~IDeselectHandler() = default;
  virtual void OnDeselect() = 0;
};

}  // namespace eng
