/*
 * Converts between key codes and their text names through one constant table indexed by the
 * enumerator's value. KeyName reads the table directly, while ParseKey scans it for an exact
 * match, so both directions share the same spelling.
 */
#include "engine/input/Keys.h"

#include <array>

namespace eng {
namespace {

// Order must match the Key enumerators exactly, since position is the only link: Key::A is 1, so
// "A" sits at index 1. Swapping two entries in the middle would still compile.
constexpr std::array<std::string_view, kKeyCount> kNames = {
    "None",
    "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P", "Q", "R",
    "S", "T", "U", "V", "W", "X", "Y", "Z",
    "Alpha0", "Alpha1", "Alpha2", "Alpha3", "Alpha4", "Alpha5", "Alpha6", "Alpha7", "Alpha8",
    "Alpha9",
    "UpArrow", "DownArrow", "LeftArrow", "RightArrow",
    "Space", "Return", "Escape", "Backspace", "Tab", "Delete", "Insert", "Home", "End", "PageUp",
    "PageDown",
    "LeftShift", "RightShift", "LeftControl", "RightControl", "LeftAlt", "RightAlt",
    "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12",
    "Slash", "Backslash", "Minus", "Equals", "Comma", "Period", "Semicolon", "Quote", "BackQuote",
    "LeftBracket", "RightBracket",
    "Keypad0", "Keypad1", "Keypad2", "Keypad3", "Keypad4", "Keypad5", "Keypad6", "Keypad7",
    "Keypad8", "Keypad9",
    "KeypadEnter", "KeypadPlus", "KeypadMinus", "KeypadMultiply", "KeypadDivide", "KeypadPeriod",
};
// Every enumerator has a name: adding a key without one fails to compile.
static_assert(kNames.back() == "KeypadPeriod");

}  // namespace

std::string_view KeyName(Key key) {
  const auto i = static_cast<std::size_t>(key);
  return i < kNames.size() ? kNames[i] : kNames[0];
}

std::optional<Key> ParseKey(std::string_view name) {
  if (name == "Enter") return Key::Return;
  // Starts at 1, so the text "None" gives nullopt rather than Key::None.
  for (std::size_t i = 1; i < kNames.size(); ++i)
    if (kNames[i] == name) return static_cast<Key>(i);
  return std::nullopt;
}

}  // namespace eng
