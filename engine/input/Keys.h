#pragma once
// The keyboard keys the game reads, and their names (content and key bindings name keys
// by these names: "W", "LeftShift", "F1", "Slash", ...).
#include <cstdint>
#include <optional>
#include <string_view>

namespace eng {

enum class Key : std::uint8_t {
  None = 0,
  // Letters
  A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
  // Digits of the main row
  Alpha0, Alpha1, Alpha2, Alpha3, Alpha4, Alpha5, Alpha6, Alpha7, Alpha8, Alpha9,
  // Arrows and editing
  UpArrow, DownArrow, LeftArrow, RightArrow,
  Space, Return, Escape, Backspace, Tab, Delete, Insert, Home, End, PageUp, PageDown,
  // Modifiers
  LeftShift, RightShift, LeftControl, RightControl, LeftAlt, RightAlt,
  // Function keys
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
  // Punctuation
  Slash, Backslash, Minus, Equals, Comma, Period, Semicolon, Quote, BackQuote, LeftBracket,
  RightBracket,
  // Keypad
  Keypad0, Keypad1, Keypad2, Keypad3, Keypad4, Keypad5, Keypad6, Keypad7, Keypad8, Keypad9,
  KeypadEnter, KeypadPlus, KeypadMinus, KeypadMultiply, KeypadDivide, KeypadPeriod,
  Count
};

inline constexpr int kKeyCount = static_cast<int>(Key::Count);

// "A", "Alpha1", "LeftShift", "F10", "Slash", ...; "None" for Key::None or out of range.
std::string_view KeyName(Key key);
// The key of a name (exact, case-sensitive, as KeyName gives it; "Enter" is accepted for
// Return); nullopt for an unknown name.
std::optional<Key> ParseKey(std::string_view name);

// Mouse buttons as the input model counts them.
enum class MouseButton : std::uint8_t { Left = 0, Right = 1, Middle = 2 };
inline constexpr int kMouseButtonCount = 3;

}  // namespace eng
