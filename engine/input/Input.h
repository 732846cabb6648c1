#pragma once
// The input model of one runtime: keyboard keys, mouse, touches, typed text and named axes.
//
// Devices (the desktop front end) and scripts (tests, bots) feed events with the Press*/
// Release*/Move*/Touch*/Type* calls at any time; the events are queued and take effect
// together at the start of the next frame (Advance, which the runtime runs in its
// BeginFrame once InstallInput was called). Everything read during a frame (GetKeyDown,
// touches, axes) describes that frame only, so a frame's reads agree with one another.
//
// Screen coordinates are pixels with the origin at the bottom-left corner and y up, as the
// UI model uses them; the front end flips its window coordinates.
//
// Pointer ids shared with the UI model: a touch's pointer id is its finger id (0, 1, 2...);
// the mouse buttons use kMouseLeftPointerId and the two below it. -1 (kNoPointer) never
// names a pointer, so "-1 when none" in game code can never be confused with the mouse.
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Math.h"
#include "engine/input/Keys.h"

namespace eng {

class Runtime;

inline constexpr int kNoPointer = -1;
inline constexpr int kMouseLeftPointerId = -2;
inline constexpr int kMouseRightPointerId = -3;
inline constexpr int kMouseMiddlePointerId = -4;
inline constexpr int MousePointerId(MouseButton b) { return -2 - static_cast<int>(b); }

enum class TouchPhase : std::uint8_t { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
  int fingerId = 0;
  Vec2 position;        // this frame
  Vec2 deltaPosition;   // movement since the previous frame (zero in the frame it began)
  Vec2 rawPosition;     // where it began
  TouchPhase phase = TouchPhase::Began;
  float deltaTime = 0;  // seconds since its previous change
};

// One raw event as it was applied in this frame, in arrival order. The UI model replays
// these so that a press and release within one frame still make a click.
struct InputEvent {
  enum class Kind : std::uint8_t {
    KeyDown,      // key; repeat true for a held key's auto-repeat
    KeyUp,
    MouseDown,    // button, position
    MouseUp,
    MouseMove,    // position
    Scroll,       // delta (x right, y away from the user), position = mouse position
    TouchBegan,   // finger, position
    TouchMoved,
    TouchEnded,
    TouchCanceled,
    Text,         // text (UTF-8)
  };
  Kind kind = Kind::KeyDown;
  Key key = Key::None;
  bool repeat = false;
  MouseButton button = MouseButton::Left;
  int finger = 0;
  Vec2 position;
  Vec2 delta;
  std::string text;
};

// A named axis as an engine's input manager defines it. Key axes move towards the held
// direction at `sensitivity` units per second and back to 0 at `gravity` per second (with
// `snap`, reversing jumps through 0 at once); values within `dead` of 0 read as 0.
// Mouse axes report this frame's movement in pixels times `sensitivity`.
struct AxisSettings {
  enum class Source : std::uint8_t { Keys, MouseX, MouseY, ScrollWheel };
  Source source = Source::Keys;
  std::vector<Key> positive;  // any of these held pushes towards +1
  std::vector<Key> negative;
  float gravity = 3;
  float sensitivity = 3;
  float dead = 0.001f;
  bool snap = true;
  bool invert = false;
};

class Input {
 public:
  Input();

  // The runtime's input model (created on first use). InstallInput makes the runtime
  // advance it at the start of every frame.
  static Input& Of(Runtime& rt);
  static Input& Current();  // Of(Runtime::Current())

  // ---- Feeding (devices and scripts); applied at the next Advance ------------------------
  void PressKey(Key key, bool repeat = false);
  void ReleaseKey(Key key);
  void PressMouseButton(MouseButton button);
  void ReleaseMouseButton(MouseButton button);
  void MoveMouse(Vec2 position);
  void Scroll(Vec2 delta);
  void TouchBegin(int fingerId, Vec2 position);
  void TouchMove(int fingerId, Vec2 position);
  void TouchEnd(int fingerId, Vec2 position);
  void TouchCancel(int fingerId);
  // Characters typed (UTF-8). Control characters are dropped; the text field that takes
  // the text replaces malformed bytes.
  void TypeText(std::string_view utf8);
  // Lets go of every key, button and touch (window lost focus; a bot stops).
  void ReleaseAll();

  // Scripted axes: while set, GetAxis and GetAxisRaw of `name` return `value` (clamped to
  // -1..1 for key axes) whatever the devices do.
  void SetAxisOverride(std::string_view name, float value);
  void ClearAxisOverride(std::string_view name);

  // Starts a frame: applies the queued events and recomputes axes. `deltaSeconds` is the
  // frame's real (unscaled) length.
  void Advance(float deltaSeconds);
  // Number of Advance calls so far.
  std::int64_t FrameNumber() const { return frame_; }

  // ---- Keys ------------------------------------------------------------------------------
  bool GetKey(Key key) const;      // held at the end of the frame's events
  bool GetKeyDown(Key key) const;  // pressed during this frame (repeats excluded)
  bool GetKeyUp(Key key) const;    // released during this frame
  // Pressed, or auto-repeated while held, during this frame (text editing uses this).
  bool GetKeyDownOrRepeat(Key key) const;
  bool AnyKey() const;
  bool AnyKeyDown() const;

  // ---- Mouse -----------------------------------------------------------------------------
  // With simulateMouseWithTouches (on by default), the first touch also acts as the left
  // mouse button and moves the mouse position.
  bool GetMouseButton(int button) const;
  bool GetMouseButtonDown(int button) const;
  bool GetMouseButtonUp(int button) const;
  Vec2 MousePosition() const { return mousePosition_; }
  Vec2 MouseDelta() const { return mouseDelta_; }
  Vec2 MouseScrollDelta() const { return scrollDelta_; }
  bool SimulateMouseWithTouches() const { return simulateMouse_; }
  void SetSimulateMouseWithTouches(bool on) { simulateMouse_ = on; }

  // ---- Touches ---------------------------------------------------------------------------
  int TouchCount() const { return static_cast<int>(touches_.size()); }
  // The i-th touch of this frame (in the order they began); a zero touch when out of range.
  Touch GetTouch(int index) const;
  // The touch of a finger this frame, or null when that finger is not touching.
  const Touch* FindTouch(int fingerId) const;
  const std::vector<Touch>& Touches() const { return touches_; }

  // ---- Text ------------------------------------------------------------------------------
  // Characters typed during this frame (UTF-8).
  const std::string& InputString() const { return inputString_; }

  // ---- Axes ------------------------------------------------------------------------------
  // Smoothed value of a named axis; 0 (with one log line per name) for an unknown name.
  float GetAxis(std::string_view name) const;
  // Unsmoothed: -1, 0 or 1 for key axes; the same as GetAxis for mouse axes.
  float GetAxisRaw(std::string_view name) const;
  bool HasAxis(std::string_view name) const;
  // Defines or replaces an axis. The defaults are "Horizontal" (A/D, left/right arrows),
  // "Vertical" (S/W, down/up arrows), "Mouse X", "Mouse Y" (0.1 per pixel) and
  // "Mouse ScrollWheel" (0.1 per wheel step).
  void SetAxis(std::string name, AxisSettings settings);

  // ---- Frame events (for the UI model) ---------------------------------------------------
  const std::vector<InputEvent>& FrameEvents() const { return frameEvents_; }

  // True once InstallInput ran for the runtime that owns this model.
  bool Driven() const { return driven_; }

 private:
  friend void InstallInput(Runtime& rt);
  struct AxisState {
    AxisSettings settings;
    float value = 0;
    float raw = 0;
    bool hasOverride = false;
    float overrideValue = 0;
  };
  struct TouchState {
    Touch touch;
    Vec2 frameStart;          // position at the start of this frame
    bool endQueued = false;   // it began and ended in one frame: Ended is reported next frame
    bool endCanceled = false;
    double lastChange = 0;
  };
  TouchState* FindState(int finger);
  void Queue(InputEvent e);
  void Apply(const InputEvent& e);
  void UpdateAxes(float dt);
  void UpdateSimulatedMouse();
  static std::size_t KeyIndex(Key k) { return static_cast<std::size_t>(k); }

  std::vector<InputEvent> queue_;
  std::vector<InputEvent> frameEvents_;
  std::int64_t frame_ = 0;
  double time_ = 0;
  bool driven_ = false;
  Vec2 queuedMousePosition_;
  std::vector<InputEvent> deferred_;  // touch begins that wait for their finger's end frame

  std::array<bool, kKeyCount> held_{};
  std::array<bool, kKeyCount> down_{};
  std::array<bool, kKeyCount> up_{};
  std::array<bool, kKeyCount> repeated_{};

  // The real mouse, and what the game reads (real or simulated by the first touch).
  std::array<bool, kMouseButtonCount> mouseHeld_{}, mouseDown_{}, mouseUp_{};
  std::array<bool, kMouseButtonCount> readHeld_{}, readDown_{}, readUp_{};
  Vec2 deviceMousePosition_, mousePosition_, previousMousePosition_, mouseDelta_, scrollDelta_;
  bool simulateMouse_ = true;
  int simulatingFinger_ = kNoPointer;

  std::vector<TouchState> touchStates_;
  std::vector<Touch> touches_;
  std::string inputString_;

  std::map<std::string, AxisState, std::less<>> axes_;
  mutable std::vector<std::string> warnedAxes_;
};

// Makes the runtime advance its input model at the start of every frame (idempotent).
void InstallInput(Runtime& rt);

}  // namespace eng
