/*
 * Turns queued device events into input state that stays fixed for a frame. The feeding calls only
 * append to a queue; Advance, run by a subsystem at the start of each frame, clears the one-frame
 * flags, ages the touches and applies the events in order. It then lets a finger act as the mouse
 * and updates the axes, which depend on the keys and mouse movement settled before them. The
 * reading calls report what the last Advance left, so an event fed in mid-frame shows up in the
 * next one.
 */
#include "engine/input/Input.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/core/Runtime.h"

namespace eng {
namespace {

// Advances the runtime's input model at the start of each frame.
class InputDriver final : public Subsystem {
 public:
  explicit InputDriver(Runtime& rt) : rt_(rt) {}
  // Uses the unscaled frame time, which drives axis smoothing and touch durations.
  void BeginFrame() override { Input::Of(rt_).Advance(rt_.Time().UnscaledDeltaTime()); }

 private:
  Runtime& rt_;
};

// Sensitivity, gravity, dead zone and snapping keep the defaults of AxisSettings.
AxisSettings KeyAxis(std::vector<Key> positive, std::vector<Key> negative) {
  AxisSettings a;
  a.source = AxisSettings::Source::Keys;
  a.positive = std::move(positive);
  a.negative = std::move(negative);
  return a;
}

// The dead zone is zero so that GetAxis does not swallow slow movement: a mouse delta of 1 at
// sensitivity 0.1 reads as 0.1.
AxisSettings PointerAxis(AxisSettings::Source source, float sensitivity) {
  AxisSettings a;
  a.source = source;
  a.sensitivity = sensitivity;
  a.dead = 0;
  return a;
}

// Moves value towards target by at most maxDelta and lands on it exactly. With target 1 and step
// 0.3, 0.6 becomes 0.9 and then 1, never 1.2.
float Approach(float value, float target, float maxDelta) {
  if (std::fabs(target - value) <= maxDelta) return target;
  return value + (target > value ? maxDelta : -maxDelta);
}

}  // namespace

Input::Input() {
  axes_["Horizontal"].settings = KeyAxis({Key::D, Key::RightArrow}, {Key::A, Key::LeftArrow});
  axes_["Vertical"].settings = KeyAxis({Key::W, Key::UpArrow}, {Key::S, Key::DownArrow});
  axes_["Mouse X"].settings = PointerAxis(AxisSettings::Source::MouseX, 0.1f);
  axes_["Mouse Y"].settings = PointerAxis(AxisSettings::Source::MouseY, 0.1f);
  axes_["Mouse ScrollWheel"].settings = PointerAxis(AxisSettings::Source::ScrollWheel, 0.1f);
}

Input& Input::Of(Runtime& rt) { return rt.Static<Input>(); }
Input& Input::Current() { return Of(Runtime::Current()); }

void InstallInput(Runtime& rt) {
  Input& input = Input::Of(rt);
  // A second driver would advance the input twice per frame, and the second pass would clear the
  // key presses before anyone read them.
  if (rt.GetSubsystem<InputDriver>()) return;
  rt.AddSubsystem<InputDriver>(rt);
  input.driven_ = true;
}

// ---- Feeding --------------------------------------------------------------------------------

void Input::Queue(InputEvent e) { queue_.push_back(std::move(e)); }

void Input::PressKey(Key key, bool repeat) {
  // Apply indexes its arrays with the key unchecked, so values outside the range must be stopped
  // here.
  if (key == Key::None || key >= Key::Count) return;
  InputEvent e;
  e.kind = InputEvent::Kind::KeyDown;
  e.key = key;
  e.repeat = repeat;
  Queue(std::move(e));
}

void Input::ReleaseKey(Key key) {
  if (key == Key::None || key >= Key::Count) return;
  InputEvent e;
  e.kind = InputEvent::Kind::KeyUp;
  e.key = key;
  Queue(std::move(e));
}

void Input::PressMouseButton(MouseButton button) {
  if (static_cast<int>(button) >= kMouseButtonCount) return;
  InputEvent e;
  e.kind = InputEvent::Kind::MouseDown;
  e.button = button;
  // The position last queued, not mousePosition_, which lags until the next Advance. A move and a
  // click fed together thus carry the same point.
  e.position = queuedMousePosition_;
  Queue(std::move(e));
}

void Input::ReleaseMouseButton(MouseButton button) {
  if (static_cast<int>(button) >= kMouseButtonCount) return;
  InputEvent e;
  e.kind = InputEvent::Kind::MouseUp;
  e.button = button;
  e.position = queuedMousePosition_;
  Queue(std::move(e));
}

void Input::MoveMouse(Vec2 position) {
  // A NaN or infinite position would spread into the mouse delta and the axes, so the event is
  // dropped.
  if (!std::isfinite(position.x) || !std::isfinite(position.y)) return;
  queuedMousePosition_ = position;
  InputEvent e;
  e.kind = InputEvent::Kind::MouseMove;
  e.position = position;
  Queue(std::move(e));
}

void Input::Scroll(Vec2 delta) {
  if (!std::isfinite(delta.x) || !std::isfinite(delta.y)) return;
  InputEvent e;
  e.kind = InputEvent::Kind::Scroll;
  e.delta = delta;
  e.position = queuedMousePosition_;
  Queue(std::move(e));
}

void Input::TouchBegin(int fingerId, Vec2 position) {
  if (fingerId < 0 || !std::isfinite(position.x) || !std::isfinite(position.y)) return;
  InputEvent e;
  e.kind = InputEvent::Kind::TouchBegan;
  e.finger = fingerId;
  e.position = position;
  Queue(std::move(e));
}

void Input::TouchMove(int fingerId, Vec2 position) {
  if (fingerId < 0 || !std::isfinite(position.x) || !std::isfinite(position.y)) return;
  InputEvent e;
  e.kind = InputEvent::Kind::TouchMoved;
  e.finger = fingerId;
  e.position = position;
  Queue(std::move(e));
}

void Input::TouchEnd(int fingerId, Vec2 position) {
  if (fingerId < 0 || !std::isfinite(position.x) || !std::isfinite(position.y)) return;
  InputEvent e;
  e.kind = InputEvent::Kind::TouchEnded;
  e.finger = fingerId;
  e.position = position;
  Queue(std::move(e));
}

// Carries no position; Apply leaves the touch where it was last seen.
void Input::TouchCancel(int fingerId) {
  if (fingerId < 0) return;
  InputEvent e;
  e.kind = InputEvent::Kind::TouchCanceled;
  e.finger = fingerId;
  Queue(std::move(e));
}

void Input::TypeText(std::string_view utf8) {
  // Control bytes never occur inside a multi-byte UTF-8 sequence, so dropping them keeps
  // the rest intact.
  std::string text;
  for (char ch : utf8) {
    // Plain char may be signed, in which case bytes from 0x80 up would be negative and be dropped
    // as control bytes. Tabs and line breaks do get dropped: "a", tab, "b" is queued as "ab".
    const auto b = static_cast<unsigned char>(ch);
    if (b < 0x20 || b == 0x7F) continue;
    text.push_back(ch);
  }
  if (text.empty()) return;
  InputEvent e;
  e.kind = InputEvent::Kind::Text;
  e.text = std::move(text);
  Queue(std::move(e));
}

// Queues a release for every key and button and a cancel for each known finger. The events go
// behind those already waiting, so presses not yet applied are released too, and Apply ignores
// releases of what is not held. The state changes at the next Advance.
void Input::ReleaseAll() {
  for (int k = 1; k < kKeyCount; ++k) ReleaseKey(static_cast<Key>(k));
  for (int b = 0; b < kMouseButtonCount; ++b) ReleaseMouseButton(static_cast<MouseButton>(b));
  std::vector<int> fingers;
  for (auto& s : touchStates_) fingers.push_back(s.touch.fingerId);
  // Fingers whose begin is still queued or deferred have no touch state yet, so they are gathered
  // from the events.
  for (auto& e : queue_)
    if (e.kind == InputEvent::Kind::TouchBegan) fingers.push_back(e.finger);
  for (auto& e : deferred_) fingers.push_back(e.finger);
  std::sort(fingers.begin(), fingers.end());
  // A finger can turn up in several of the lists; this leaves one cancel for each.
  fingers.erase(std::unique(fingers.begin(), fingers.end()), fingers.end());
  for (int f : fingers) TouchCancel(f);
}

void Input::SetAxisOverride(std::string_view name, float value) {
  auto it = axes_.find(name);
  // An unknown name becomes a new axis, so the override can be read without any setup.
  if (it == axes_.end()) it = axes_.emplace(std::string(name), AxisState{}).first;
  if (!std::isfinite(value)) value = 0;
  it->second.hasOverride = true;
  it->second.overrideValue = value;
}

void Input::ClearAxisOverride(std::string_view name) {
  auto it = axes_.find(name);
  // Only the override goes; the axis stays known, and its computed value is read again.
  if (it != axes_.end()) it->second.hasOverride = false;
}

void Input::SetAxis(std::string name, AxisSettings settings) {
  AxisState& a = axes_[std::move(name)];
  a.settings = std::move(settings);
  // The smoothed value restarts from zero under the new settings, but an active override stays in
  // force.
  a.value = a.raw = 0;
}

// ---- Frame ----------------------------------------------------------------------------------

Input::TouchState* Input::FindState(int finger) {
  for (auto& s : touchStates_)
    if (s.touch.fingerId == finger) return &s;
  return nullptr;
}

void Input::Advance(float deltaSeconds) {
  // The negated test catches NaN as well as negative times; both, like infinity, count as no time
  // passed.
  if (!(deltaSeconds >= 0) || !std::isfinite(deltaSeconds)) deltaSeconds = 0;
  ++frame_;
  time_ += deltaSeconds;
  // Only the one-frame flags are cleared. The held states last until a release event arrives.
  down_.fill(false);
  up_.fill(false);
  repeated_.fill(false);
  mouseDown_.fill(false);
  mouseUp_.fill(false);
  scrollDelta_ = {};
  inputString_.clear();
  frameEvents_.clear();
  // Taken before any event or finger moves the mouse, so the delta covers the whole frame.
  const Vec2 previousMouse = mousePosition_;

  // Touches that ended last frame are gone; one that began and ended in a single frame
  // reports its end now; the others are stationary until an event moves them.
  std::erase_if(touchStates_, [](const TouchState& s) {
    return !s.endQueued && (s.touch.phase == TouchPhase::Ended || s.touch.phase == TouchPhase::Canceled);
  });
  for (auto& s : touchStates_) {
    // Touch deltas are measured from here, so several moves in one frame add up: 10 to 14 to 20
    // reports 10, not 6.
    s.frameStart = s.touch.position;
    s.touch.deltaPosition = {};
    if (s.endQueued) {
      s.endQueued = false;
      s.touch.phase = s.endCanceled ? TouchPhase::Canceled : TouchPhase::Ended;
      s.touch.deltaTime = static_cast<float>(time_ - s.lastChange);
      s.lastChange = time_;
    } else {
      s.touch.phase = TouchPhase::Stationary;
    }
  }

  std::vector<InputEvent> events;
  // Events held back earlier go before the new ones, which keeps each finger's order. The swap
  // also empties deferred_, which the loop below fills again.
  events.swap(deferred_);
  for (auto& e : queue_) events.push_back(std::move(e));
  queue_.clear();
  bool mouseMoved = false;
  for (auto& e : events) {
    // A finger that ends this frame begins again only in the next one; its later events
    // wait with that begin, in order.
    const bool touchEvent = e.kind >= InputEvent::Kind::TouchBegan && e.kind <= InputEvent::Kind::TouchCanceled;
    if (touchEvent) {
      // Once one event of a finger waits, its later ones must wait too, or an end could overtake
      // its own begin.
      bool wait = std::any_of(deferred_.begin(), deferred_.end(), [&](const InputEvent& d) { return d.finger == e.finger; });
      if (!wait && e.kind == InputEvent::Kind::TouchBegan) {
        const TouchState* st = FindState(e.finger);
        // Two quick taps of one finger in a single queue take four frames: began, ended, began,
        // ended. The second begin waits through frame 2, because the first touch reports its end
        // there, and is applied in frame 3.
        wait = st && (st->endQueued || st->touch.phase == TouchPhase::Ended || st->touch.phase == TouchPhase::Canceled);
      }
      if (wait) {
        deferred_.push_back(std::move(e));
        continue;
      }
    }
    if (e.kind == InputEvent::Kind::MouseMove) mouseMoved = true;
    Apply(e);
    // Deferred events are listed in the frame that applies them, not the one in which they were
    // fed.
    frameEvents_.push_back(std::move(e));
  }

  // Without a device move the position stays, so a point set by a finger lasts after the finger
  // lifts.
  if (mouseMoved) mousePosition_ = deviceMousePosition_;
  // Must come before the delta is taken, since a finger may replace the mouse position.
  UpdateSimulatedMouse();
  mouseDelta_ = mousePosition_ - previousMouse;

  touches_.clear();
  // Readers get copies in touches_, separate from the bookkeeping in touchStates_.
  for (auto& s : touchStates_) touches_.push_back(s.touch);
  UpdateAxes(deltaSeconds);
}

void Input::Apply(const InputEvent& e) {
  using K = InputEvent::Kind;
  switch (e.kind) {
    case K::KeyDown: {
      const auto i = KeyIndex(e.key);
      if (e.repeat) {
        // Repeats of a key not held are ignored, for example when they arrive after ReleaseAll. A
        // repeat never counts as a new press.
        if (held_[i]) repeated_[i] = true;
        break;
      }
      // A key pressed and released within one frame sets both down_ and up_ and ends not held, so
      // the tap can still be seen.
      if (!held_[i]) down_[i] = true;
      held_[i] = true;
      break;
    }
    case K::KeyUp: {
      const auto i = KeyIndex(e.key);
      if (held_[i]) up_[i] = true;
      held_[i] = false;
      break;
    }
    case K::MouseDown: {
      const auto b = static_cast<std::size_t>(e.button);
      if (!mouseHeld_[b]) mouseDown_[b] = true;
      mouseHeld_[b] = true;
      break;
    }
    case K::MouseUp: {
      const auto b = static_cast<std::size_t>(e.button);
      if (mouseHeld_[b]) mouseUp_[b] = true;
      mouseHeld_[b] = false;
      break;
    }
    case K::MouseMove:
      // Kept apart from mousePosition_, which a finger may overwrite.
      deviceMousePosition_ = e.position;
      break;
    case K::Scroll:
      scrollDelta_ += e.delta;
      break;
    case K::TouchBegan: {
      if (TouchState* s = FindState(e.finger)) {
        // A second begin for a finger that is down reads as a move.
        s->touch.position = e.position;
        // A touch that began this frame keeps that phase and a zero delta, so its begin is not
        // hidden by a move.
        if (s->touch.phase != TouchPhase::Began) {
          s->touch.phase = TouchPhase::Moved;
          s->touch.deltaPosition = e.position - s->frameStart;
        }
        break;
      }
      TouchState s;
      s.touch.fingerId = e.finger;
      // rawPosition is not updated later, so it keeps the point where the touch began.
      s.touch.position = s.touch.rawPosition = s.frameStart = e.position;
      s.touch.phase = TouchPhase::Began;
      s.lastChange = time_;
      touchStates_.push_back(s);
      break;
    }
    case K::TouchMoved:
    case K::TouchEnded:
    case K::TouchCanceled: {
      TouchState* s = FindState(e.finger);
      // Moves and ends of an unknown or already ending finger are dropped; the first end decides
      // between ended and canceled.
      if (!s || s->endQueued || s->touch.phase == TouchPhase::Ended || s->touch.phase == TouchPhase::Canceled) break;
      const bool ending = e.kind != K::TouchMoved;
      // A cancel event has no position of its own to take over.
      if (e.kind != K::TouchCanceled) s->touch.position = e.position;
      if (s->touch.phase == TouchPhase::Began) {
        // Began this frame: the delta stays zero; an end is reported next frame.
        s->frameStart = s->touch.position;
        if (ending) {
          // A touch has one phase per frame, so the end waits for the next Advance. Otherwise
          // readers would never see the begin.
          s->endQueued = true;
          s->endCanceled = e.kind == K::TouchCanceled;
        }
        break;
      }
      // A move that leads nowhere does not change the phase, so a touch still at its starting
      // point stays stationary.
      s->touch.deltaPosition = s->touch.position - s->frameStart;
      s->touch.deltaTime = static_cast<float>(time_ - s->lastChange);
      s->lastChange = time_;
      if (ending)
        s->touch.phase = e.kind == K::TouchCanceled ? TouchPhase::Canceled : TouchPhase::Ended;
      else if (!(s->touch.deltaPosition == Vec2{}))
        s->touch.phase = TouchPhase::Moved;
      break;
    }
    case K::Text:
      inputString_ += e.text;
      break;
  }
}

void Input::UpdateSimulatedMouse() {
  // The finger's button is laid over these copies, which the mouse readers use. The device's own
  // state is not altered, so lifting a finger cannot release a real button.
  readHeld_ = mouseHeld_;
  readDown_ = mouseDown_;
  readUp_ = mouseUp_;
  if (!simulateMouse_) {
    simulatingFinger_ = kNoPointer;
    return;
  }
  if (simulatingFinger_ != kNoPointer && !FindState(simulatingFinger_)) simulatingFinger_ = kNoPointer;
  if (simulatingFinger_ == kNoPointer) {
    // Only a finger that began this frame can take over. With fingers 1 and 2 down, lifting 1 does
    // not make 2 the mouse; 2 would have to lift and begin again.
    for (auto& s : touchStates_)
      if (s.touch.phase == TouchPhase::Began) {
        simulatingFinger_ = s.touch.fingerId;
        break;
      }
  }
  if (simulatingFinger_ == kNoPointer) return;
  // Not null: the finger was either found above or just taken from touchStates_.
  const TouchState* s = FindState(simulatingFinger_);
  mousePosition_ = s->touch.position;
  switch (s->touch.phase) {
    case TouchPhase::Began:
      // If the real button is already held, the finger adds no second press.
      if (!mouseHeld_[0]) readDown_[0] = true;
      readHeld_[0] = true;
      break;
    case TouchPhase::Moved:
    case TouchPhase::Stationary:
      readHeld_[0] = true;
      break;
    case TouchPhase::Ended:
    case TouchPhase::Canceled:
      // The release is reported only if the real button is not holding button 0 down. readHeld_
      // needs no change, as it was copied from the device.
      if (!mouseHeld_[0]) readUp_[0] = true;
      simulatingFinger_ = kNoPointer;
      break;
  }
}

void Input::UpdateAxes(float dt) {
  for (auto& [name, a] : axes_) {
    const AxisSettings& st = a.settings;
    const float sign = st.invert ? -1.0f : 1.0f;
    switch (st.source) {
      case AxisSettings::Source::Keys: {
        bool pos = false, neg = false;
        for (Key k : st.positive) pos = pos || GetKey(k);
        for (Key k : st.negative) neg = neg || GetKey(k);
        // Opposite keys cancel out, so holding both gives 0.
        const float target = ((pos ? 1.0f : 0.0f) - (neg ? 1.0f : 0.0f)) * sign;
        a.raw = target;
        // On a reversal, snapping drops the old value at once, so the axis does not first have to
        // travel back to zero.
        if (st.snap && target != 0 && a.value != 0 && (target > 0) != (a.value > 0)) a.value = 0;
        // Sensitivity is the speed towards a pressed direction and gravity the speed back to zero.
        // At sensitivity 3 and 0.1 s frames, a held key gives 0.3, 0.6, 0.9 and then 1.
        a.value = Approach(a.value, target, (target != 0 ? st.sensitivity : st.gravity) * dt);
        break;
      }
      case AxisSettings::Source::MouseX:
        // The delta is already the movement of a whole frame, so it is neither smoothed nor
        // multiplied by dt.
        a.raw = a.value = mouseDelta_.x * st.sensitivity * sign;
        break;
      case AxisSettings::Source::MouseY:
        a.raw = a.value = mouseDelta_.y * st.sensitivity * sign;
        break;
      case AxisSettings::Source::ScrollWheel:
        a.raw = a.value = scrollDelta_.y * st.sensitivity * sign;
        break;
    }
  }
}

// ---- Reading --------------------------------------------------------------------------------

bool Input::GetKey(Key key) const { return key > Key::None && key < Key::Count && held_[KeyIndex(key)]; }
// True for one frame, even if the key was released in that same frame and GetKey is already false.
bool Input::GetKeyDown(Key key) const { return key > Key::None && key < Key::Count && down_[KeyIndex(key)]; }
bool Input::GetKeyUp(Key key) const { return key > Key::None && key < Key::Count && up_[KeyIndex(key)]; }
bool Input::GetKeyDownOrRepeat(Key key) const {
  return key > Key::None && key < Key::Count && (down_[KeyIndex(key)] || repeated_[KeyIndex(key)]);
}
// Mouse buttons count as well, including the one a finger simulates.
bool Input::AnyKey() const {
  return std::any_of(held_.begin(), held_.end(), [](bool b) { return b; }) ||
         std::any_of(readHeld_.begin(), readHeld_.end(), [](bool b) { return b; });
}
bool Input::AnyKeyDown() const {
  return std::any_of(down_.begin(), down_.end(), [](bool b) { return b; }) ||
         std::any_of(readDown_.begin(), readDown_.end(), [](bool b) { return b; });
}

bool Input::GetMouseButton(int button) const {
  return button >= 0 && button < kMouseButtonCount && readHeld_[static_cast<std::size_t>(button)];
}
bool Input::GetMouseButtonDown(int button) const {
  return button >= 0 && button < kMouseButtonCount && readDown_[static_cast<std::size_t>(button)];
}
bool Input::GetMouseButtonUp(int button) const {
  return button >= 0 && button < kMouseButtonCount && readUp_[static_cast<std::size_t>(button)];
}

Touch Input::GetTouch(int index) const {
  // An index outside the list gives a default Touch. Indices can shift when a touch ends, so
  // follow a finger by its id.
  if (index < 0 || index >= TouchCount()) return Touch{};
  return touches_[static_cast<std::size_t>(index)];
}

// The pointer is valid until the next Advance rebuilds the list; null means the finger is not
// down.
const Touch* Input::FindTouch(int fingerId) const {
  for (auto& t : touches_)
    if (t.fingerId == fingerId) return &t;
  return nullptr;
}

bool Input::HasAxis(std::string_view name) const { return axes_.find(name) != axes_.end(); }

float Input::GetAxis(std::string_view name) const {
  auto it = axes_.find(name);
  if (it == axes_.end()) {
    // Each missing name is logged once, so a lookup in every frame does not flood the log.
    if (std::find(warnedAxes_.begin(), warnedAxes_.end(), name) == warnedAxes_.end()) {
      warnedAxes_.emplace_back(name);
      Log::Error("Input axis '{}' is not set up", name);
    }
    return 0;
  }
  const AxisState& a = it->second;
  const bool keys = a.settings.source == AxisSettings::Source::Keys;
  // An override skips the dead zone. On a key axis it is limited to the range keys can reach, so
  // 1.7 reads as 1, while pointer axes return it unchanged.
  if (a.hasOverride) return keys ? Clamp(a.overrideValue, -1.0f, 1.0f) : a.overrideValue;
  return std::fabs(a.value) < a.settings.dead ? 0.0f : a.value;
}

float Input::GetAxisRaw(std::string_view name) const {
  auto it = axes_.find(name);
  // GetAxis logs the missing name and returns 0.
  if (it == axes_.end()) return GetAxis(name);
  const AxisState& a = it->second;
  const bool keys = a.settings.source == AxisSettings::Source::Keys;
  if (a.hasOverride) return keys ? Clamp(a.overrideValue, -1.0f, 1.0f) : a.overrideValue;
  // No smoothing or dead zone: a key axis jumps straight between -1, 0 and 1.
  return a.raw;
}

}  // namespace eng
