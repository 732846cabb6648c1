#pragma once
// The chat's console: a text field with a send button, opened by the HUD's chat button (the
// Enter key on a desktop) and closed by its close button, Escape, or sending a line. Enter
// in the field sends.
//
// SendMessageToChat(): an empty (or blank) line clears the field and keeps the console open;
// any other line is sent as the local player's character, and the field is cleared and the
// console closed. The field takes at most 125 bytes of UTF-8 (what a line may carry), cut on
// a character boundary.
#include <cstdint>

#include "engine/core/Object.h"

namespace eng {
class InputField;
}

namespace game {

class ConsoleController : public eng::Component {
 public:
  eng::Ref<eng::InputField> input;
  // The panel shown while the console is open (this component's object when unset).
  eng::Ref<eng::GameObject> panel;

  bool IsOpen() const;
  void Open();
  void Close();
  // Open while closed and the other way round (the chat button).
  void Toggle();
  void SendMessageToChat();
  // Whether the console closed in this frame (the Enter that sent a line must not open it
  // again in the same frame).
  bool ClosedThisFrame() const;

  void Start() override;
  void Update() override;

 private:
  eng::GameObject* Panel() const;
  std::int64_t closedFrame_ = -1;
  bool refocus_ = false;
};

}  // namespace game
