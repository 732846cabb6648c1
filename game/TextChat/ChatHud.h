#pragma once
// The chat on the HUD, over every screen: the "Chat" button beside the camera button (the
// Enter key on a desktop), the console across the top (a field, "Enviar" and a close
// button), and the history on the left under the minimap, a dim panel that appears with the
// first line and keeps showing the newest.
#include "engine/core/Event.h"
#include "engine/core/Object.h"

namespace eng {
class Button;
class InputField;
class Runtime;
class ScrollRect;
}  // namespace eng

namespace game {

class ConsoleController;

namespace chat_hud_text {
inline constexpr std::string_view kChat = "Chat";
inline constexpr std::string_view kSend = "Enviar";
inline constexpr std::string_view kPlaceholder = "Escreva uma mensagem…";
}  // namespace chat_hud_text

// Keeps the history scrolled to its newest line when one arrives, and shows the panel once
// there is something in it.
class ChatHistoryView : public eng::Component {
 public:
  eng::Ref<eng::ScrollRect> scroll;
  eng::Ref<eng::GameObject> panel;

  void Start() override;
  void LateUpdate() override;
  void OnDestroy() override;

 private:
  bool pending_ = false;
  eng::ListenerId listener_ = 0;
};

struct ChatHud {
  eng::Button* open = nullptr;
  ConsoleController* console = nullptr;
  eng::InputField* field = nullptr;
  eng::Button* send = nullptr;
  eng::GameObject* history = nullptr;  // the panel
  eng::GameObject* content = nullptr;  // where lines go (TextChatController::chatContent)
};

ChatHud BuildChatHud(eng::Runtime& rt, eng::GameObject& hud);

}  // namespace game
