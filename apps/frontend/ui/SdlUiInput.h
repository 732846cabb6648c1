#pragma once
// Feeds SDL2 events into a runtime's input model (keys, mouse, wheel, touches, typed text).
// The UI model reads the same input each frame (InstallUi), so buttons, sliders, the
// joystick and text fields work from the mouse, the keyboard and touch screens.
//
// - Window coordinates are flipped to the model's y-up pixels.
// - Touch fingers get small ids (0, 1, ... the lowest free one), kept for the finger's
//   life, so two fingers are two pointers; SDL's mouse events synthesised from touches are
//   ignored (the input model simulates the mouse from touches itself).
// - Call SyncTextInput once per frame: it starts SDL text input while a UI text field has
//   focus and stops it otherwise.
#include <SDL.h>

#include <map>
#include <optional>
#include <string_view>

#include "engine/input/Keys.h"

namespace eng {
class Input;
class UiWorld;
}  // namespace eng

namespace frontend {

// The input model's key for an SDL scancode (layout-independent position), or nullopt for
// keys the game does not use.
std::optional<eng::Key> KeyFromScancode(SDL_Scancode code);

// Puts a text on the desktop's clipboard (the device's clipboard writer); false when SDL
// cannot (no video).
bool CopyToSystemClipboard(std::string_view text);

class SdlUiInput {
 public:
  // Feeds one event; returns true when it was an input event it used. `windowWidth` and
  // `windowHeight` are the window's size in the same units as the mouse coordinates.
  bool HandleEvent(const SDL_Event& event, eng::Input& input, int windowWidth, int windowHeight);
  // Starts or stops SDL text input to match the UI's focused text field.
  void SyncTextInput(const eng::UiWorld& world);
  // Releases every key, button and finger (on focus loss the window sees no key-up).
  void ReleaseAll(eng::Input& input);

 private:
  int FingerId(SDL_FingerID id, bool create);
  std::map<SDL_FingerID, int> fingers_;
  bool textInputOn_ = false;
};

}  // namespace frontend
