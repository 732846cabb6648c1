/*
 * Builds the chat's widgets on the HUD and keeps the history in view. BuildChatHud creates the
 * button, history and console under one HUD object, wires the buttons to the console controller
 * and returns plain pointers to the parts. The history and the console both start hidden. A new
 * chat line only sets a flag; LateUpdate then shows the panel and scrolls it, so several lines in
 * one frame cost one scroll.
 */
#include "game/TextChat/ChatHud.h"

#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/ui/UiFactory.h"
#include "game/Canvas/Buttons/ClickButton.h"
#include "game/Menu/MenuStyle.h"
#include "game/Minimap/MinimapHud.h"
#include "game/TextChat/ConsoleController.h"
#include "game/TextChat/TextChatController.h"

namespace game {
namespace {

const eng::Rgba kHudButton{0.12f, 0.14f, 0.2f, 0.78f};
const eng::Rgba kHistoryBack{0.05f, 0.06f, 0.1f, 0.45f};
constexpr float kHistoryWidth = 560, kHistoryHeight = 190;

void StyleHudButton(eng::Button& b, float fontSize) {
  if (auto* img = b.GetComponent<eng::Image>()) {
    img->Sprite = "builtin:rounded";
    img->Color = kHudButton;
  }
  if (eng::Text* t = menu_style::LabelOf(b.GetGameObject())) {
    t->Color = menu_style::kLight;
    t->FontSize = fontSize;
    t->Alignment = eng::TextAnchor::MiddleCenter;
  }
}

}  // namespace

void ChatHistoryView::Start() {
  if (TextChatController* chat = TextChatController::Instance())
    listener_ = chat->OnLine.Add([this](const ChatLine&) { pending_ = true; });
}

// The listener holds a pointer to this view, so it has to come off the chat before the view goes
// away.
void ChatHistoryView::OnDestroy() {
  if (TextChatController* chat = TextChatController::Instance()) chat->OnLine.Remove(listener_);
  listener_ = 0;
}

void ChatHistoryView::LateUpdate() {
  if (!pending_) return;
  pending_ = false;
  if (eng::GameObject* p = panel.Get(); p && !p->ActiveSelf()) p->SetActive(true);
  // Position 0 is the bottom of the list, where the newest line is. The panel is switched on
  // first, since the first line arrives while it is still hidden.
  if (eng::ScrollRect* s = scroll.Get()) s->SetVerticalNormalizedPosition(0);
}

ChatHud BuildChatHud(eng::Runtime& rt, eng::GameObject& hud) {
  ChatHud out;
  const float top = -kMinimapMargin - kMinimapOuterSize - 16;

  // The button, on the camera button's row.
  eng::Button& open = eng::ui::CreateButton(hud, "Chat", chat_hud_text::kChat);
  // The x offset leaves 170 units for the neighbouring button and a gap of 16.
  eng::RectOf(open.GetGameObject()).Place({0, 1}, {0, 1}, {kMinimapMargin + 170 + 16, top}, {170, 60});
  StyleHudButton(open, 28);
  ClickButton& key = open.GetGameObject().AddComponent<ClickButton>();
  key.key = eng::Key::Return;
  key.b = &open;
  out.open = &open;

  // The history.
  eng::ScrollRect& scroll = eng::ui::CreateScrollView(hud, "HistoricoDoChat");
  eng::GameObject& history = scroll.GetGameObject();
  // Below the button: its 60 units of height, then a gap of 20.
  eng::RectOf(history).Place({0, 1}, {0, 1}, {kMinimapMargin, top - 60 - 20}, {kHistoryWidth, kHistoryHeight});
  if (auto* img = history.GetComponent<eng::Image>()) {
    img->Color = kHistoryBack;
    img->Sprite = "builtin:rounded";
  }
  eng::GameObject& content = scroll.Content->GetGameObject();
  if (auto* layout = content.GetComponent<eng::LayoutGroup>()) {
    layout->Padding = {14, 14, 10, 10};
    layout->Spacing = 6;
  }
  // The view sits on the HUD object and not on the panel, which starts inactive and which the view
  // itself has to switch on.
  ChatHistoryView& view = hud.AddComponent<ChatHistoryView>();
  view.scroll = &scroll;
  view.panel = &history;
  history.SetActive(false);
  out.history = &history;
  out.content = &content;

  // The console.
  eng::Image& panel = menu_style::Panel(hud, "Console", {0.5f, 1}, {0, -170}, {1100, 100});
  panel.Color = {0.12f, 0.14f, 0.2f, 0.9f};
  eng::GameObject& consoleObject = panel.GetGameObject();
  eng::InputField& field = menu_style::Field(consoleObject, "Mensagem", chat_hud_text::kPlaceholder, {-110, 0}, {820, 70});
  eng::Button& send = menu_style::PrimaryButton(consoleObject, "Enviar", chat_hud_text::kSend, {405, 0}, {170, 70});
  eng::Button& close = menu_style::SecondaryButton(consoleObject, "FecharChat", "X", {515, 0}, {50, 70});
  ConsoleController& console = hud.AddComponent<ConsoleController>();
  console.input = &field;
  console.panel = &consoleObject;
  // The handlers keep a reference to the controller, so it must live as long as the three buttons
  // do.
  send.OnClick.Add([&console] { console.SendMessageToChat(); });
  close.OnClick.Add([&console] { console.Close(); });
  open.OnClick.Add([&console] { console.Toggle(); });
  consoleObject.SetActive(false);
  out.console = &console;
  out.field = &field;
  out.send = &send;
  (void)rt;
  return out;
}

}  // namespace game
