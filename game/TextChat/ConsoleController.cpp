/*
 * Opens and closes the chat console and sends what was typed. The send button and the field's
 * submit both end in SendMessageToChat, which cleans the text, passes it to the chat and closes
 * the panel. Close records the frame, and Toggle checks it, so one Enter press can't send a line
 * and reopen the console.
 */
#include "game/TextChat/ConsoleController.h"

#include "engine/core/Runtime.h"
#include "engine/input/Input.h"
#include "engine/ui/InputField.h"
#include "game/TextChat/ChatMessage.h"
#include "game/TextChat/TextChatController.h"

namespace game {

eng::GameObject* ConsoleController::Panel() const { return panel ? panel.Get() : &GetGameObject(); }

void ConsoleController::Start() {
  if (eng::InputField* field = input.Get()) {
    field->SetCharacterLimit(static_cast<int>(ChatMessage::kMaxBytes));
    field->OnSubmit.Add([this](const std::string&) { SendMessageToChat(); });
  }
}

bool ConsoleController::IsOpen() const {
  eng::GameObject* p = Panel();
  return p && p->ActiveSelf();
}

void ConsoleController::Open() {
  if (eng::GameObject* p = Panel()) p->SetActive(true);
  if (eng::InputField* field = input.Get()) field->ActivateInputField();
}

void ConsoleController::Close() {
  // Closing a closed console must not record the frame, or a Toggle later in that frame would be
  // ignored.
  if (!IsOpen()) return;
  if (eng::InputField* field = input.Get()) field->DeactivateInputField();
  if (eng::GameObject* p = Panel()) p->SetActive(false);
  closedFrame_ = GetRuntime().Time().FrameCount();
}

void ConsoleController::Toggle() {
  if (IsOpen())
    Close();
  else if (!ClosedThisFrame())
    Open();
}

bool ConsoleController::ClosedThisFrame() const { return closedFrame_ == GetRuntime().Time().FrameCount(); }

void ConsoleController::SendMessageToChat() {
  eng::InputField* field = input.Get();
  if (!field) return;
  // Cleaning comes before the empty check, so a line of spaces or tabs counts as empty.
  const std::string line = CleanChatText(field->GetText());
  field->SetText("");
  if (line.empty()) {
    // Nothing to say: the console stays open, ready for typing again (after the field has
    // finished the Enter that ends its editing).
    refocus_ = true;
    return;
  }
  if (TextChatController* chat = TextChatController::Instance()) chat->Say(line);
  Close();
}

void ConsoleController::Update() {
  // A pending refocus is dropped once the console is closed, so it can't activate a hidden field.
  if (!IsOpen()) {
    refocus_ = false;
    return;
  }
  if (eng::Input::Of(GetRuntime()).GetKeyDown(eng::Key::Escape)) {
    Close();
    return;
  }
  if (refocus_) {
    refocus_ = false;
    if (eng::InputField* field = input.Get(); field && !field->IsFocused()) field->ActivateInputField();
  }
}

}  // namespace game
