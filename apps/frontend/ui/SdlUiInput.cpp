/*
 * Turns SDL events into calls on the engine's input model and keeps SDL's text input in step with
 * the focused field. HandleEvent translates one event at a time: keys go through KeyFromScancode,
 * touches through FingerId, whose map lives from finger down to finger up. Losing the window focus
 * ends in ReleaseAll, which empties that map as well as the input model. SyncTextInput works apart
 * from the events, from the UI's focus.
 */
#include "SdlUiInput.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/input/Input.h"
#include "engine/ui/InputField.h"
#include "engine/ui/UiWorld.h"

namespace frontend {

using eng::Key;

std::optional<Key> KeyFromScancode(SDL_Scancode code) {
  // SDL numbers these runs without gaps, so the distance from the first code is added to the first
  // Key: SDL_SCANCODE_C is 2 past A and gives Key::A + 2. The Key values must therefore stay
  // consecutive and in the same order for letters, digits, function keys and keypad digits.
  if (code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_Z)
    return static_cast<Key>(static_cast<int>(Key::A) + (code - SDL_SCANCODE_A));
  // Zero is left to the switch, because SDL places it after 9 and not before 1; the keypad has the
  // same order.
  if (code >= SDL_SCANCODE_1 && code <= SDL_SCANCODE_9)
    return static_cast<Key>(static_cast<int>(Key::Alpha1) + (code - SDL_SCANCODE_1));
  if (code >= SDL_SCANCODE_F1 && code <= SDL_SCANCODE_F12)
    return static_cast<Key>(static_cast<int>(Key::F1) + (code - SDL_SCANCODE_F1));
  if (code >= SDL_SCANCODE_KP_1 && code <= SDL_SCANCODE_KP_9)
    return static_cast<Key>(static_cast<int>(Key::Keypad1) + (code - SDL_SCANCODE_KP_1));
  switch (code) {
    case SDL_SCANCODE_0: return Key::Alpha0;
    case SDL_SCANCODE_KP_0: return Key::Keypad0;
    case SDL_SCANCODE_UP: return Key::UpArrow;
    case SDL_SCANCODE_DOWN: return Key::DownArrow;
    case SDL_SCANCODE_LEFT: return Key::LeftArrow;
    case SDL_SCANCODE_RIGHT: return Key::RightArrow;
    case SDL_SCANCODE_SPACE: return Key::Space;
    case SDL_SCANCODE_RETURN: return Key::Return;
    case SDL_SCANCODE_ESCAPE: return Key::Escape;
    case SDL_SCANCODE_BACKSPACE: return Key::Backspace;
    case SDL_SCANCODE_TAB: return Key::Tab;
    case SDL_SCANCODE_DELETE: return Key::Delete;
    case SDL_SCANCODE_INSERT: return Key::Insert;
    case SDL_SCANCODE_HOME: return Key::Home;
    case SDL_SCANCODE_END: return Key::End;
    case SDL_SCANCODE_PAGEUP: return Key::PageUp;
    case SDL_SCANCODE_PAGEDOWN: return Key::PageDown;
    case SDL_SCANCODE_LSHIFT: return Key::LeftShift;
    case SDL_SCANCODE_RSHIFT: return Key::RightShift;
    case SDL_SCANCODE_LCTRL: return Key::LeftControl;
    case SDL_SCANCODE_RCTRL: return Key::RightControl;
    case SDL_SCANCODE_LALT: return Key::LeftAlt;
    case SDL_SCANCODE_RALT: return Key::RightAlt;
    case SDL_SCANCODE_SLASH: return Key::Slash;
    case SDL_SCANCODE_BACKSLASH: return Key::Backslash;
    case SDL_SCANCODE_MINUS: return Key::Minus;
    case SDL_SCANCODE_EQUALS: return Key::Equals;
    case SDL_SCANCODE_COMMA: return Key::Comma;
    case SDL_SCANCODE_PERIOD: return Key::Period;
    case SDL_SCANCODE_SEMICOLON: return Key::Semicolon;
    case SDL_SCANCODE_APOSTROPHE: return Key::Quote;
    case SDL_SCANCODE_GRAVE: return Key::BackQuote;
    case SDL_SCANCODE_LEFTBRACKET: return Key::LeftBracket;
    case SDL_SCANCODE_RIGHTBRACKET: return Key::RightBracket;
    case SDL_SCANCODE_KP_ENTER: return Key::KeypadEnter;
    case SDL_SCANCODE_KP_PLUS: return Key::KeypadPlus;
    case SDL_SCANCODE_KP_MINUS: return Key::KeypadMinus;
    case SDL_SCANCODE_KP_MULTIPLY: return Key::KeypadMultiply;
    case SDL_SCANCODE_KP_DIVIDE: return Key::KeypadDivide;
    case SDL_SCANCODE_KP_PERIOD: return Key::KeypadPeriod;
    default: return std::nullopt;
  }
}

// Looks up the small id of an SDL finger, and hands out a new one only when `create` is set. With
// fingers 0 and 1 down, lifting the first frees 0, and the next finger gets 0 while the other
// keeps 1.
int SdlUiInput::FingerId(SDL_FingerID id, bool create) {
  if (auto it = fingers_.find(id); it != fingers_.end()) return it->second;
  // A move or lift of a finger that is not in the map, for instance after ReleaseAll, gets no
  // pointer and HandleEvent drops it.
  if (!create) return eng::kNoPointer;
  // The lowest id no finger is using, as touch screens number their fingers.
  int next = 0;
  while (std::any_of(fingers_.begin(), fingers_.end(), [next](const auto& kv) { return kv.second == next; })) ++next;
  fingers_[id] = next;
  return next;
}

bool SdlUiInput::HandleEvent(const SDL_Event& ev, eng::Input& input, int windowWidth, int windowHeight) {
  const float w = static_cast<float>(windowWidth), h = static_cast<float>(windowHeight);
  // In a window 720 high, a mouse y of 100 from the top becomes 620 from the bottom.
  auto flip = [h](int x, int y) { return eng::Vec2(static_cast<float>(x), h - static_cast<float>(y)); };
  switch (ev.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      const auto key = KeyFromScancode(ev.key.keysym.scancode);
      if (!key) return false;
      // Held keys make SDL send further key-downs; the repeat flag is passed on so the input model
      // can tell them from the first press.
      if (ev.type == SDL_KEYDOWN)
        input.PressKey(*key, ev.key.repeat != 0);
      else
        input.ReleaseKey(*key);
      return true;
    }
    case SDL_MOUSEMOTION:
      // Touches arrive as finger events; SDL's copies of them as mouse events are skipped.
      if (ev.motion.which == SDL_TOUCH_MOUSEID) return false;
      input.MoveMouse(flip(ev.motion.x, ev.motion.y));
      return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      if (ev.button.which == SDL_TOUCH_MOUSEID) return false;
      eng::MouseButton b;
      switch (ev.button.button) {
        case SDL_BUTTON_LEFT: b = eng::MouseButton::Left; break;
        case SDL_BUTTON_RIGHT: b = eng::MouseButton::Right; break;
        case SDL_BUTTON_MIDDLE: b = eng::MouseButton::Middle; break;
        default: return false;
      }
      // The position goes in before the button, so the press or release happens where this event
      // says and not where the last motion left the mouse.
      input.MoveMouse(flip(ev.button.x, ev.button.y));
      if (ev.type == SDL_MOUSEBUTTONDOWN)
        input.PressMouseButton(b);
      else
        input.ReleaseMouseButton(b);
      return true;
    }
    case SDL_MOUSEWHEEL: {
      if (ev.wheel.which == SDL_TOUCH_MOUSEID) return false;
      // With flipped ("natural") scrolling SDL reports both axes with the opposite sign;
      // multiplying by -1 turns them back.
      const float dir = ev.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
      input.Scroll({static_cast<float>(ev.wheel.x) * dir, static_cast<float>(ev.wheel.y) * dir});
      return true;
    }
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      // Finger coordinates are fractions of the window, y down.
      const eng::Vec2 p{ev.tfinger.x * w, (1.0f - ev.tfinger.y) * h};
      if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
      // Only a finger-down may create an id, so a stray motion cannot start a touch that never
      // began.
      const int id = FingerId(ev.tfinger.fingerId, ev.type == SDL_FINGERDOWN);
      if (id == eng::kNoPointer) return false;
      if (ev.type == SDL_FINGERDOWN) {
        input.TouchBegin(id, p);
      } else if (ev.type == SDL_FINGERMOTION) {
        input.TouchMove(id, p);
      } else {
        // The touch ends under its id first; erasing the entry then makes that id free for the
        // next finger.
        input.TouchEnd(id, p);
        fingers_.erase(ev.tfinger.fingerId);
      }
      return true;
    }
    case SDL_TEXTINPUT:
      input.TypeText(ev.text.text);
      return true;
    case SDL_WINDOWEVENT:
      if (ev.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
        ReleaseAll(input);
        return true;
      }
      return false;
    default:
      return false;
  }
}

void SdlUiInput::ReleaseAll(eng::Input& input) {
  input.ReleaseAll();
  // Fingers still on the glass are forgotten too: their later moves are ignored until they touch
  // down again.
  fingers_.clear();
}

void SdlUiInput::SyncTextInput(const eng::UiWorld& world) {
  const eng::InputField* field = world.FocusedInputField();
  const bool want = field != nullptr;
  // SDL starts with text input on: compare with what it really does.
  textInputOn_ = SDL_IsTextInputActive() == SDL_TRUE;
  if (want && !textInputOn_) {
    // Where the field is, so an input method window opens beside it (window points, y down).
    if (const auto* rt = field->GetComponent<eng::RectTransform>(); rt && rt->Layout().onScreen) {
      // screenBounds has its origin at the bottom left, while SDL wants the top edge measured from
      // above: on a screen 720 high, a field at y 100 with height 40 gets 720 - 140 = 580.
      const eng::UiRect& b = rt->Layout().screenBounds;
      SDL_Rect r{static_cast<int>(b.x), static_cast<int>(world.ScreenSize().y - (b.y + b.height)),
                 static_cast<int>(b.width), static_cast<int>(b.height)};
      SDL_SetTextInputRect(&r);
    }
    SDL_StartTextInput();
  } else if (!want && textInputOn_) {
    SDL_StopTextInput();
  }
  textInputOn_ = want;
}

bool CopyToSystemClipboard(std::string_view text) {
  // A string_view need not end in a zero byte, which SDL's C string needs, hence the copy.
  return SDL_SetClipboardText(std::string(text).c_str()) == 0;
}

}  // namespace frontend
