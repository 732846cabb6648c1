/*
 * Lifts a pressed element out of its panel and restores it afterwards. OnPointerDown stores the
 * parent, sibling index and pointer id, OnDrag follows that pointer alone, and OnPointerUp or
 * OnDisable ends the drag through PutBack.
 */
#include "game/Misc/DraggableObject.h"

#include "engine/ui/RectTransform.h"

namespace game {

void DraggableObject::OnPointerDown(eng::PointerEventData& e) {
  if (isDragging) return;
  eng::Transform& t = GetTransform();
  eng::Transform* p = t.Parent();
  if (!p) return;
  parent = p;
  siblingIndex_ = t.GetSiblingIndex();
  // Above the panel: under the panel's own grandparent (or as high as the tree goes).
  eng::Transform* above = p;
  for (int i = 0; i < 2 && above->Parent(); ++i) above = above->Parent();
  t.SetParent(above, false);
  t.SetAsLastSibling();
  pointer_ = e.pointerId;
  isDragging = true;
  last_ = e.position;
  eng::RectOf(GetGameObject()).SetScreenPosition(e.position);
}

void DraggableObject::OnInitializePotentialDrag(eng::PointerEventData& e) { e.useDragThreshold = false; }

void DraggableObject::OnDrag(eng::PointerEventData& e) {
  if (!isDragging || e.pointerId != pointer_) return;
  last_ = e.position;
  eng::RectOf(GetGameObject()).SetScreenPosition(e.position);
}

void DraggableObject::OnPointerUp(eng::PointerEventData& e) {
  if (!isDragging || e.pointerId != pointer_) return;
  PutBack(e.position, true);
}

void DraggableObject::OnDisable() {
  if (isDragging) PutBack(last_, true);
}

void DraggableObject::PutBack(eng::Vec2 screen, bool haveScreen) {
  // Cleared before the reparenting, so an OnDisable arriving during it does not put the element
  // back twice.
  isDragging = false;
  pointer_ = eng::kNoPointer;
  eng::Transform* p = parent.Get();
  // With its old parent gone, the element stays where the drag put it.
  if (!p || p->IsDestroying()) return;
  eng::Transform& t = GetTransform();
  t.SetParent(p, false);
  // The index counts among the old parent's children, so it is set after the reparenting.
  t.SetSiblingIndex(siblingIndex_);
  if (haveScreen) eng::RectOf(GetGameObject()).SetScreenPosition(screen);
}

}  // namespace game
