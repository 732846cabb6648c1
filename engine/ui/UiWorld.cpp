/*
 * Keeps the list of canvases and turns pointer, wheel and key input into handler calls on objects
 * found by raycasting the latest draw list. A direct pointer call refreshes the layout first,
 * while ProcessInput lays out once and replays a whole frame through the same methods. A press
 * records its press and drag targets in the state of its pointer, and later moves and the release
 * act on those targets rather than on whatever is underneath by then. Handlers can destroy objects
 * or add pointers, so targets are stored as handles and pointer state is looked up again by id
 * between calls.
 */
#include "engine/ui/UiWorld.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/InputField.h"

namespace eng {
namespace {

// Gives null for null and for an object without a parent, which is what ends the upward loops in
// this file.
GameObject* ParentOf(GameObject* go) {
  Transform* p = go ? go->GetTransform().Parent() : nullptr;
  return p ? &p->GetGameObject() : nullptr;
}

// The enabled components of `go` implementing H, as handles (a call may destroy others).
template <typename H>
std::vector<std::pair<Ref<Component>, H*>> HandlersOn(GameObject* go) {
  // The matches are collected before anything is called, so a handler may change the component
  // list without disturbing the iteration. The handle in each pair tells whether the raw interface
  // pointer beside it may still be used.
  std::vector<std::pair<Ref<Component>, H*>> out;
  if (!go || go->IsDestroying()) return out;
  for (auto& c : go->Components()) {
    if (c->IsDestroying() || !c->IsActiveAndEnabled()) continue;
    if (H* h = dynamic_cast<H*>(c.get())) out.emplace_back(Ref<Component>(c.get()), h);
  }
  return out;
}

// Calls `fn` on every handler H of `go`; false when it has none.
template <typename H, typename Fn>
bool Execute(GameObject* go, Fn&& fn) {
  auto handlers = HandlersOn<H>(go);
  // Validity is tested right before each call, since an earlier handler in the list may have
  // destroyed a later one.
  for (auto& [ref, h] : handlers)
    if (ref.Valid()) fn(*h);
  return !handlers.empty();
}

// The first object from `go` upwards with a handler H.
template <typename H>
GameObject* FindHandler(GameObject* go) {
  // Disabled handlers do not count, so the search carries on past them to the parent.
  for (GameObject* g = go; g; g = ParentOf(g))
    if (!HandlersOn<H>(g).empty()) return g;
  return nullptr;
}

// Calls the handlers of the first object from `go` upwards that has any; returns it.
template <typename H, typename Fn>
GameObject* ExecuteHierarchy(GameObject* go, Fn&& fn) {
  // The nearest object with a handler takes the event; nothing is passed on to handlers further
  // up.
  GameObject* target = FindHandler<H>(go);
  if (target) Execute<H>(target, fn);
  return target;
}

bool InQuad(const std::array<Vec2, 4>& q, Vec2 p) {
  // The point is inside when it lies on the same side of all four edges. For a square from (0, 0)
  // to (10, 10), point (5, 5) gives -50 on each edge, while (15, 5) gives both -150 and 50 and is
  // rejected. Either winding works, so mirrored elements can be hit, and a point exactly on an
  // edge counts as inside.
  bool pos = false, neg = false;
  for (std::size_t i = 0; i < 4; ++i) {
    const Vec2 a = q[i], b = q[(i + 1) % 4];
    const float cross = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
    if (cross > 0) pos = true;
    if (cross < 0) neg = true;
    if (pos && neg) return false;
  }
  return true;
}

// Replays the runtime's input into its UI world after the input model advanced.
class UiDriver final : public Subsystem {
 public:
  explicit UiDriver(Runtime& rt) : rt_(rt) {}
  void BeginFrame() override { UiWorld::Of(rt_).ProcessInput(Input::Of(rt_)); }

 private:
  Runtime& rt_;
};

}  // namespace

UiWorld& UiWorld::Of(Runtime& rt) {
  UiWorld& w = rt.Static<UiWorld>();
  w.runtime_ = &rt;
  return w;
}

UiWorld& UiWorld::Current() { return Of(Runtime::Current()); }

void InstallUi(Runtime& rt) {
  InstallInput(rt);
  UiWorld::Of(rt);
  // The check keeps a repeated install from adding a second driver.
  if (!rt.GetSubsystem<UiDriver>()) rt.AddSubsystem<UiDriver>(rt);
}

void UiWorld::SetScreenSize(Vec2 pixels) {
  // The negated tests also reject NaN; a refused size leaves the previous one in force.
  if (!(pixels.x > 0) || !(pixels.y > 0)) return;
  screen_ = pixels;
}

// ---- Canvases ---------------------------------------------------------------------------------

void UiWorld::Register(Canvas& c) {
  std::erase_if(canvases_, [](const Ref<Canvas>& r) { return !r; });
  for (auto& r : canvases_)
    if (r.Get() == &c) return;
  // Assigned on the first registration and not on a repeated one. The counter only goes up, so no
  // two canvases share an index and SortedCanvases can use it to break ties.
  c.creationIndex_ = nextCanvasIndex_++;
  canvases_.emplace_back(&c);
}

void UiWorld::Unregister(Canvas& c) {
  std::erase_if(canvases_, [&](const Ref<Canvas>& r) { return !r || r.Get() == &c; });
}

std::vector<Canvas*> UiWorld::Canvases() const {
  std::vector<Canvas*> out;
  // Nested canvases are left out because the layout walk reaches them through their root.
  for (auto& r : canvases_)
    if (r && !r->IsDestroying() && r->IsRootCanvas()) out.push_back(r.Get());
  return out;
}

Canvas* UiWorld::FindCanvas(std::string_view objectName) const {
  for (Canvas* c : Canvases())
    if (c->GetGameObject().Name() == objectName) return c;
  return nullptr;
}

std::vector<Ref<Canvas>> UiWorld::SortedCanvases() const {
  std::vector<Ref<Canvas>> out;
  for (Canvas* c : Canvases()) out.emplace_back(c);
  std::stable_sort(out.begin(), out.end(), [](const Ref<Canvas>& a, const Ref<Canvas>& b) {
    const bool wa = a->RenderMode == CanvasRenderMode::WorldSpace, wb = b->RenderMode == CanvasRenderMode::WorldSpace;
    if (wa != wb) return wa;  // world canvases are drawn first, behind the screen ones
    if (a->SortOrder != b->SortOrder) return a->SortOrder < b->SortOrder;
    return a->CreationIndex() < b->CreationIndex();
  });
  return out;
}

// ---- Raycast ----------------------------------------------------------------------------------

std::vector<UiWorld::RaycastHit> UiWorld::RaycastAll(Vec2 screen) const {
  std::vector<RaycastHit> hits;
  // The list is in drawing order, so reading it backwards finds the top-most element first.
  for (auto it = drawList_.rbegin(); it != drawList_.rend(); ++it) {
    const DrawItem& item = *it;
    // The handle is checked first because the other pointers in the item are raw and may belong to
    // an object destroyed since the layout.
    if (!item.handle.Valid() || !item.blocksRaycasts || !item.layout->onScreen) continue;
    Graphic* g = item.graphic;
    // The graphic's flags are read afresh, as they may have changed after the list was built.
    if (!g || !g->RaycastTarget || g->IsDestroying() || !g->Enabled()) continue;
    if (item.clipped && g->Maskable && !item.clip.Contains(screen)) continue;
    if (!InQuad(item.layout->corners, screen)) continue;
    hits.push_back({item.object, g, item.canvas, item.depth});
  }
  return hits;
}

GameObject* UiWorld::Raycast(Vec2 screen) const {
  auto hits = RaycastAll(screen);
  return hits.empty() ? nullptr : hits.front().object;
}

bool UiWorld::IsPointerOverUi(int pointerId) const {
  const PointerEventData* e = FindPointer(pointerId);
  return e && e->pointerCurrentRaycast.Valid();
}

// ---- Pointers ---------------------------------------------------------------------------------

UiWorld::PointerState* UiWorld::FindState(int id) {
  for (auto& p : pointers_)
    if (p.known && p.data.pointerId == id) return &p;
  return nullptr;
}

const PointerEventData* UiWorld::FindPointer(int pointerId) const {
  for (auto& p : pointers_)
    if (p.known && p.data.pointerId == pointerId) return &p.data;
  return nullptr;
}

UiWorld::PointerState& UiWorld::Pointer(int id) {
  if (PointerState* p = FindState(id)) return *p;
  for (auto& p : pointers_)
    if (!p.known) {
      // Slots of forgotten pointers are reused, so the old data is wiped before the new id goes
      // in.
      p = PointerState{};
      p.known = true;
      p.data.pointerId = id;
      return p;
    }
  // Appending to a deque leaves references to its existing elements valid, which callers holding
  // event data rely on.
  pointers_.push_back({});
  pointers_.back().known = true;
  pointers_.back().data.pointerId = id;
  return pointers_.back();
}

void UiWorld::LayoutIfDirect() {
  // During a replay ProcessInput has already laid out for the whole batch.
  if (!batching_) UpdateLayout();
}

// Moving from C in A/B/C to D in A/D sends exit to C and then B, and enter to D. A contains both,
// so it hears nothing. A null hit shares no ancestor, so exits run all the way up to the root.
void UiWorld::UpdateEnterExit(PointerEventData& e, GameObject* hit) {
  GameObject* old = e.pointerEnter.Get();
  if (old == hit) return;
  std::vector<GameObject*> newChain;
  for (GameObject* g = hit; g; g = ParentOf(g)) newChain.push_back(g);
  GameObject* common = nullptr;
  for (GameObject* g = old; g; g = ParentOf(g)) {
    if (std::find(newChain.begin(), newChain.end(), g) != newChain.end()) {
      common = g;
      break;
    }
    Execute<IPointerExitHandler>(g, [&](IPointerExitHandler& h) { h.OnPointerExit(e); });
  }
  // Changed between the two loops: exit handlers still see the old object here, enter handlers the
  // new one.
  e.pointerEnter = hit;
  for (GameObject* g = hit; g && g != common; g = ParentOf(g))
    Execute<IPointerEnterHandler>(g, [&](IPointerEnterHandler& h) { h.OnPointerEnter(e); });
}

void UiWorld::PointerDown(int pointerId, Vec2 position, PointerButton button) {
  if (pointerId == kNoPointer) return;
  LayoutIfDirect();
  // A second press without a release first finishes the earlier one, so its up call and any end of
  // drag are delivered before the state is overwritten.
  if (PointerState* old = FindState(pointerId); old && old->data.pressed) Release(pointerId, position, false);
  // Handlers may add pointers (and move the vector): keep the id, look the state up again.
  {
    PointerEventData& e = Pointer(pointerId).data;
    e.button = button;
    e.delta = {};
    // The press position stays fixed while the pointer moves; ProcessDrag measures the drag
    // threshold from it.
    e.position = e.pressPosition = position;
    e.scrollDelta = {};
    e.pressed = true;
    e.dragging = false;
    e.eligibleForClick = true;
    e.useDragThreshold = true;
  }
  GameObject* hit = Raycast(position);
  PointerEventData* e = &Pointer(pointerId).data;
  e->pointerCurrentRaycast = hit;
  // Of the mouse pointers just the left one hovers. Otherwise the same cursor would enter an
  // object again for each further button pressed.
  if (pointerId == kMouseLeftPointerId || pointerId >= 0) UpdateEnterExit(*e, hit);

  // Pressing outside the selected object's selection handler clears the selection.
  if (FindHandler<ISelectHandler>(hit) != Selected()) SetSelected(nullptr);

  e = &Pointer(pointerId).data;
  GameObject* press = ExecuteHierarchy<IPointerDownHandler>(hit, [&](IPointerDownHandler& h) {
    h.OnPointerDown(Pointer(pointerId).data);
  });
  // An object that handles clicks but not presses still becomes the press target; Release needs
  // one to deliver a click.
  if (!press) press = FindHandler<IPointerClickHandler>(hit);
  e = &Pointer(pointerId).data;
  e->pointerPress = press;
  e->rawPointerPress = hit;
  // Searched separately from the press, so the two can differ, as with a button inside a draggable
  // parent. ProcessDrag settles which one keeps the pointer.
  e->pointerDrag = FindHandler<IDragHandler>(hit);
  if (GameObject* drag = e->pointerDrag.Get())
    Execute<IInitializePotentialDragHandler>(drag, [&](IInitializePotentialDragHandler& h) {
      h.OnInitializePotentialDrag(Pointer(pointerId).data);
    });
}

void UiWorld::PointerMove(int pointerId, Vec2 position) {
  if (pointerId == kNoPointer) return;
  PointerState* ps = FindState(pointerId);
  if (!ps) {
    if (pointerId != kMouseLeftPointerId) return;  // a touch or button that is not down
    ps = &Pointer(pointerId);
    // Starting at the incoming position makes the first delta zero instead of a jump from the
    // default position.
    ps->data.position = position;
  }
  LayoutIfDirect();
  PointerEventData& e0 = FindState(pointerId)->data;
  e0.delta = position - e0.position;
  e0.position = position;
  GameObject* hit = Raycast(position);
  e0.pointerCurrentRaycast = hit;
  if (pointerId == kMouseLeftPointerId || pointerId >= 0) UpdateEnterExit(FindState(pointerId)->data, hit);
  // Enter and exit handlers have run by now, so the state is fetched again and may be absent.
  PointerState* now = FindState(pointerId);
  if (now && now->data.pressed && !(now->data.delta == Vec2{})) ProcessDrag(now->data);
}

void UiWorld::ProcessDrag(PointerEventData& e) {
  GameObject* drag = e.pointerDrag.Get();
  if (!drag) return;
  const int id = e.pointerId;
  // Each use looks the state up by id, because the handlers called below can change the set of
  // pointers.
  auto data = [&]() -> PointerEventData& { return FindState(id)->data; };
  if (!e.dragging) {
    // Compares squares to avoid a root: with a threshold of 10, a move of (6, 7) gives 85 and
    // waits, while (6, 8) gives 100 and starts the drag.
    const float moved = (e.position - e.pressPosition).SqrMagnitude();
    if (e.useDragThreshold && moved < DragThreshold * DragThreshold) return;
    Execute<IBeginDragHandler>(drag, [&](IBeginDragHandler& h) { h.OnBeginDrag(data()); });
    PointerEventData& d = data();
    d.dragging = true;
    // The drag belongs to another object than the press: the press is let go, no click.
    if (GameObject* press = d.pointerPress.Get(); press && press != drag) {
      Execute<IPointerUpHandler>(press, [&](IPointerUpHandler& h) { h.OnPointerUp(data()); });
      PointerEventData& d2 = data();
      // With the press target cleared as well, Release sends it neither a second up call nor a
      // click. When press and drag are the same object this block is skipped and a click remains
      // possible.
      d2.eligibleForClick = false;
      d2.pointerPress = nullptr;
      d2.rawPointerPress = nullptr;
    }
  }
  // Read again since OnBeginDrag may have changed or destroyed the target. The move that starts a
  // drag also delivers its first OnDrag.
  if (GameObject* dr = data().pointerDrag.Get())
    Execute<IDragHandler>(dr, [&](IDragHandler& h) { h.OnDrag(data()); });
}

void UiWorld::PointerUp(int pointerId, Vec2 position) { Release(pointerId, position, false); }

void UiWorld::PointerCancel(int pointerId) {
  PointerState* ps = FindState(pointerId);
  if (!ps) return;
  // Reuses the last known position, so a cancel reports no movement.
  Release(pointerId, ps->data.position, true);
}

// The calls go out in a fixed order: up, click, drop, end of drag, then the hover change. A cancel
// has no hit and skips click and drop, but still sends up and end of drag.
void UiWorld::Release(int pointerId, Vec2 position, bool canceled) {
  PointerState* ps = FindState(pointerId);
  // An up without a matching press is ignored, so a repeated release has no effect.
  if (!ps || !ps->data.pressed) return;
  LayoutIfDirect();
  auto data = [&]() -> PointerEventData& { return FindState(pointerId)->data; };
  {
    PointerEventData& e = data();
    e.delta = position - e.position;
    e.position = position;
  }
  GameObject* hit = canceled ? nullptr : Raycast(position);
  data().pointerCurrentRaycast = hit;
  GameObject* press = data().pointerPress.Get();
  if (press) Execute<IPointerUpHandler>(press, [&](IPointerUpHandler& h) { h.OnPointerUp(data()); });
  if (!canceled) {
    GameObject* clickTarget = FindHandler<IPointerClickHandler>(hit);
    // A click needs the release to resolve to the same click handler as the press. Pressing one
    // child and releasing over another still clicks when their common parent handles both the
    // press and the click.
    if (press && press == clickTarget && data().eligibleForClick)
      Execute<IPointerClickHandler>(press, [&](IPointerClickHandler& h) { h.OnPointerClick(data()); });
    // The drop comes before the end of the drag, so the receiver can still see a drag in progress
    // in the event data.
    if (data().dragging && data().pointerDrag && hit)
      ExecuteHierarchy<IDropHandler>(hit, [&](IDropHandler& h) { h.OnDrop(data()); });
  }
  if (GameObject* drag = data().pointerDrag.Get(); drag && data().dragging)
    Execute<IEndDragHandler>(drag, [&](IEndDragHandler& h) { h.OnEndDrag(data()); });
  {
    // Cleared after the handlers above have run, since they are given this same data and may read
    // its targets.
    PointerEventData& e = data();
    e.pressed = false;
    e.dragging = false;
    e.eligibleForClick = false;
    e.pointerPress = nullptr;
    e.rawPointerPress = nullptr;
    e.pointerDrag = nullptr;
  }
  if (pointerId >= 0) {
    // A finger that lifts leaves whatever it was over, and is forgotten.
    UpdateEnterExit(data(), nullptr);
    FindState(pointerId)->known = false;
  } else if (pointerId == kMouseLeftPointerId) {
    // The mouse outlives its button: its state is kept and it goes on hovering over what lies
    // under the release point.
    UpdateEnterExit(data(), hit);
  } else {
    // The other mouse buttons took no part in hovering, so they are forgotten without exit calls.
    FindState(pointerId)->known = false;
  }
}

void UiWorld::ScrollAt(Vec2 position, Vec2 delta) {
  LayoutIfDirect();
  GameObject* hit = Raycast(position);
  // The wheel uses an event of its own, so scrolling during a press leaves the stored pointer
  // state alone.
  PointerEventData e;
  e.pointerId = kMouseLeftPointerId;
  e.position = position;
  e.scrollDelta = delta;
  e.pointerCurrentRaycast = hit;
  ExecuteHierarchy<IScrollHandler>(hit, [&](IScrollHandler& h) { h.OnScroll(e); });
}

// ---- Selection and keyboard ---------------------------------------------------------------

void UiWorld::SetSelected(GameObject* object) {
  if (object == selected_.Get()) return;
  // Stops OnDeselect and OnSelect from changing the selection recursively. Selecting the object
  // that is already current returns above without an error.
  if (selectionGuard_) {
    Log::Error("UI selection changed while a selection change was running; ignored");
    return;
  }
  selectionGuard_ = true;
  GameObject* old = selected_.Get();
  if (old) Execute<IDeselectHandler>(old, [](IDeselectHandler& h) { h.OnDeselect(); });
  // Set between the two calls: during OnDeselect the old object still reads as selected, during
  // OnSelect the new one does.
  selected_ = object;
  if (object) Execute<ISelectHandler>(object, [](ISelectHandler& h) { h.OnSelect(); });
  selectionGuard_ = false;
}

InputField* UiWorld::FocusedInputField() const {
  GameObject* s = selected_.Get();
  if (!s || s->IsDestroying()) return nullptr;
  InputField* f = s->GetComponent<InputField>();
  // Being selected is not enough; the field must also report focus before text and keys reach it.
  return f && f->IsFocused() ? f : nullptr;
}

void UiWorld::TypeText(std::string_view utf8) {
  if (InputField* f = FocusedInputField()) f->Insert(utf8);
}

void UiWorld::EditKey(Key key) {
  InputField* f = FocusedInputField();
  if (!f) return;
  switch (key) {
    case Key::Backspace: f->Backspace(); break;
    case Key::Delete: f->DeleteForward(); break;
    case Key::LeftArrow: f->MoveCaretLeft(); break;
    case Key::RightArrow: f->MoveCaretRight(); break;
    case Key::Home: f->MoveCaretToStart(); break;
    case Key::End: f->MoveCaretToEnd(); break;
    case Key::Return:
    case Key::KeypadEnter: f->Submit(); break;
    case Key::Escape: f->Cancel(); break;
    default: break;
  }
}

// ---- Input replay -----------------------------------------------------------------------------

void UiWorld::ProcessInput(const Input& input) {
  // A frame is replayed once, even if this is called again before the input model advances.
  if (input.FrameNumber() == lastInputFrame_) return;
  lastInputFrame_ = input.FrameNumber();
  const auto& events = input.FrameEvents();
  if (events.empty()) return;
  UpdateLayout();
  // Until it is reset, pointer calls skip their own layout, so the events of this batch are tested
  // against the same draw list unless a handler calls UpdateLayout itself.
  batching_ = true;
  using K = InputEvent::Kind;
  for (std::size_t i = 0; i < events.size(); ++i) {
    const InputEvent& e = events[i];
    const InputEvent* next = i + 1 < events.size() ? &events[i + 1] : nullptr;
    switch (e.kind) {
      case K::MouseMove:
        // Only the last of a run of movements matters.
        if (next && next->kind == K::MouseMove) break;
        // Skipping earlier movements loses no distance, because PointerMove takes the delta from
        // the stored position, which is still the one before the run.
        PointerMove(kMouseLeftPointerId, e.position);
        // Right and middle pointers follow the cursor while pressed, so that they can drag as
        // well.
        for (int id : {kMouseRightPointerId, kMouseMiddlePointerId})
          if (const PointerEventData* p = FindPointer(id); p && p->pressed) PointerMove(id, e.position);
        break;
      case K::MouseDown:
        PointerDown(MousePointerId(e.button), e.position, static_cast<PointerButton>(e.button));
        break;
      case K::MouseUp:
        PointerUp(MousePointerId(e.button), e.position);
        break;
      case K::Scroll:
        ScrollAt(e.position, e.delta);
        break;
      case K::TouchBegan:
        PointerDown(e.finger, e.position, PointerButton::Left);
        break;
      case K::TouchMoved:
        // Merges neighbouring moves of one finger. If fingers 0, 1 and 0 move in turn, all three
        // moves are dispatched.
        if (next && next->kind == K::TouchMoved && next->finger == e.finger) break;
        PointerMove(e.finger, e.position);
        break;
      case K::TouchEnded:
        PointerUp(e.finger, e.position);
        break;
      case K::TouchCanceled:
        PointerCancel(e.finger);
        break;
      case K::Text:
        TypeText(e.text);
        break;
      case K::KeyDown:
        EditKey(e.key);
        break;
      case K::KeyUp:
        break;
    }
  }
  // From here on direct calls refresh the layout again.
  batching_ = false;
}

}  // namespace eng
