#pragma once
// A screen element that the player drags about: while pressed it is moved up out of its
// panel (under the panel's own grandparent, as the last child, so it is drawn above the
// panel) and follows the pointer; released, it goes back under its parent (at its place
// among its siblings), where it was let go.
#include "engine/core/Object.h"
#include "engine/core/Transform.h"
#include "engine/ui/PointerEvents.h"

namespace game {

class DraggableObject final : public eng::Component,
                              public eng::IPointerDownHandler,
                              public eng::IDragHandler,
                              public eng::IPointerUpHandler,
                              public eng::IInitializePotentialDragHandler {
 public:
  bool isDragging = false;
  eng::Ref<eng::Transform> parent;  // the element's parent before the drag

  void OnPointerDown(eng::PointerEventData& e) override;
  void OnInitializePotentialDrag(eng::PointerEventData& e) override;
  void OnDrag(eng::PointerEventData& e) override;
  void OnPointerUp(eng::PointerEventData& e) override;
  void OnDisable() override;

 private:
  void PutBack(eng::Vec2 screen, bool haveScreen);
  int siblingIndex_ = 0;
  int pointer_ = eng::kNoPointer;
  eng::Vec2 last_;
};

}  // namespace game
