#pragma once
// The UI world of one runtime: its canvases, the layout pass that places every element on
// screen, the raycast that finds the top-most element under a point, and the event system
// that turns pointer and keyboard input into the handler calls of PointerEvents.h.
//
// Input reaches it in one of two ways, which give the same calls:
//  - InstallUi(rt): each frame (in the runtime's BeginFrame, after the input model has
//    advanced) the frame's input events are replayed here: mouse buttons and touches as
//    pointers (each finger and each mouse button its own pointer id), mouse movement as
//    hover and drag, the wheel as scroll, and typed text and editing keys into the
//    focused text field.
//  - Direct calls (PointerDown/PointerMove/PointerUp/...), which dispatch at once; tests
//    and tools use them.
//
// Screen coordinates: pixels, origin at the bottom-left, y up.
#include <deque>
#include <functional>
#include <string_view>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/input/Input.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/PointerEvents.h"
#include "engine/ui/RectTransform.h"

namespace eng {

class Runtime;
class Graphic;
class Image;
class Text;
class ColorPicker;
class Mask;
class InputField;

class UiWorld {
 public:
  // The runtime's UI world (created on first use; safe to call anywhere).
  static UiWorld& Of(Runtime& rt);
  static UiWorld& Current();  // Of(Runtime::Current())
  Runtime* GetRuntime() const { return runtime_; }

  // ---- Screen ----------------------------------------------------------------------------
  void SetScreenSize(Vec2 pixels);
  Vec2 ScreenSize() const { return screen_; }
  // Projects a world point to the screen (pixels, y up); false when behind the camera.
  // The front end sets it from its camera; without it world canvases are neither drawn
  // nor hit.
  using WorldToScreenFn = std::function<bool(Vec3 world, Vec2& screen)>;
  void SetWorldToScreen(WorldToScreenFn fn) { worldToScreen_ = std::move(fn); }
  const WorldToScreenFn& WorldToScreen() const { return worldToScreen_; }

  // ---- Canvases --------------------------------------------------------------------------
  // Root canvases alive in this runtime, in creation order.
  std::vector<Canvas*> Canvases() const;
  // A root canvas whose object has this name, or null.
  Canvas* FindCanvas(std::string_view objectName) const;

  // ---- Layout and drawing order ----------------------------------------------------------
  // Runs the layout groups, computes every element's rectangle and screen corners, applies
  // selectable tints and lets scroll views react. Cheap; run before drawing and before
  // each batch of pointer events (the event calls run it themselves).
  void UpdateLayout();
  std::int64_t LayoutPass() const { return pass_; }
  bool InLayoutPass() const { return inLayout_; }

  // One visible element, in drawing order (world canvases first, then screen canvases by
  // sort order; within a canvas, parents before children, siblings in order).
  struct DrawItem {
    GameObject* object = nullptr;
    Ref<GameObject> handle;         // reads as none once the object is gone
    RectTransform* rect = nullptr;  // may be null: the item then uses its parent's layout
    const UiLayout* layout = nullptr;
    // Its drawn graphic (one per element; null when none) and the other parts the front
    // end draws.
    Graphic* graphic = nullptr;
    Image* image = nullptr;
    Text* text = nullptr;
    ColorPicker* picker = nullptr;
    Mask* mask = nullptr;
    Canvas* canvas = nullptr;
    float alpha = 1;        // product of the canvas groups above
    bool blocksRaycasts = true;
    bool clipped = false;   // a Mask above clips it to `clip` (never a graphic that is not Maskable)
    UiRect clip;            // screen pixels
    int depth = 0;          // position in the drawing order
  };
  // Valid until the next UpdateLayout (or until objects are destroyed).
  const std::vector<DrawItem>& DrawList() const { return drawList_; }

  // ---- Raycast ---------------------------------------------------------------------------
  struct RaycastHit {
    GameObject* object = nullptr;
    Graphic* graphic = nullptr;
    Canvas* canvas = nullptr;
    int depth = 0;
  };
  // Every raycast-target graphic under the point, top-most first (uses the latest layout).
  std::vector<RaycastHit> RaycastAll(Vec2 screen) const;
  // The top-most element under the point, or null.
  GameObject* Raycast(Vec2 screen) const;
  // Whether a pointer (by id) is over an element, as the last event of that pointer saw it;
  // or whether any element is under a point.
  bool IsPointerOverUi(int pointerId) const;
  bool IsPointOverUi(Vec2 screen) const { return Raycast(screen) != nullptr; }

  // ---- Pointer events (dispatched at once) -----------------------------------------------
  void PointerDown(int pointerId, Vec2 position, PointerButton button = PointerButton::Left);
  // Movement of a pointer: enter/exit, and drag while it is pressed. For a mouse pointer
  // that is not pressed, only enter/exit (hover).
  void PointerMove(int pointerId, Vec2 position);
  void PointerUp(int pointerId, Vec2 position);
  // A touch the system took away: up without a click, and any drag ends.
  void PointerCancel(int pointerId);
  void ScrollAt(Vec2 position, Vec2 delta);
  // The state of a pointer currently known (pressed, or a hovering mouse); null otherwise.
  const PointerEventData* FindPointer(int pointerId) const;
  // Pixels a pressed pointer must move before a drag begins.
  float DragThreshold = 10;

  // ---- Selection and keyboard ------------------------------------------------------------
  GameObject* Selected() const { return selected_.Get(); }
  // Changes the selection: the old one gets OnDeselect, the new one OnSelect.
  void SetSelected(GameObject* object);
  // The focused text field, or null; the front end shows a text cursor / on-screen
  // keyboard while there is one.
  InputField* FocusedInputField() const;
  bool WantsTextInput() const { return FocusedInputField() != nullptr; }
  // Typed text and editing keys (Backspace, Delete, arrows, Home, End, Return,
  // KeypadEnter, Escape) for the focused field.
  void TypeText(std::string_view utf8);
  void EditKey(Key key);

  // Replays one frame of the input model (InstallUi does this every frame).
  void ProcessInput(const Input& input);

 private:
  friend class Canvas;
  friend class UiLayoutPass;
  struct PointerState {
    PointerEventData data;
    bool known = false;
  };
  void Register(Canvas& c);
  void Unregister(Canvas& c);
  PointerState& Pointer(int id);
  PointerState* FindState(int id);
  void UpdateEnterExit(PointerEventData& e, GameObject* hit);
  void LayoutIfDirect();
  void ProcessDrag(PointerEventData& e);
  void Release(int pointerId, Vec2 position, bool canceled);
  std::vector<Ref<Canvas>> SortedCanvases() const;

  Runtime* runtime_ = nullptr;
  Vec2 screen_{1280, 720};
  WorldToScreenFn worldToScreen_;
  std::vector<Ref<Canvas>> canvases_;
  std::uint64_t nextCanvasIndex_ = 0;
  std::int64_t pass_ = 0;
  std::vector<DrawItem> drawList_;
  std::deque<PointerState> pointers_;  // a deque: handlers may add pointers mid-event
  Ref<GameObject> selected_;
  std::int64_t lastInputFrame_ = -1;
  bool inLayout_ = false;
  bool batching_ = false;       // replaying a frame of input: one layout pass for the batch
  bool selectionGuard_ = false; // a selection change is running
};

// Installs the input model (InstallInput) and makes the runtime replay each frame's input
// into its UI world right after (idempotent).
void InstallUi(Runtime& rt);

}  // namespace eng
