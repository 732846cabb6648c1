/*
 * Registers the builders for the speech bubble and the history line, and works out how tall a text
 * will be. The height comes from a letter count and not from measured glyphs, so a box can be
 * sized as soon as its text is known.
 */
#include "game/TextChat/ChatTemplates.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/core/Utf8.h"
#include "engine/ui/UiFactory.h"
#include "game/Menu/MenuStyle.h"
#include "game/TextChat/PopupMessage.h"
#include "game/TextChat/TextChatController.h"

namespace game {

// At width 530 and font size 26 a letter takes 14.3 units, so 37 fit on a line and 80 letters give
// 3 lines. Both limits of 1 matter: a very narrow box never divides by zero, and an empty text
// still takes one line.
int EstimateLines(std::string_view text, float width, float fontSize) {
  const float perLine = std::max(1.0f, std::floor(width / (fontSize * 0.55f)));
  const float letters = static_cast<float>(eng::utf8::CodePointCount(text));
  return std::max(1, static_cast<int>(std::ceil(letters / perLine)));
}

// Call it after the texts are set, as the height follows from the message. Three lines under a
// name give 26 + 3 * 30 + 6 = 122 units; a notice has no name row, so its message starts at the
// top and the same text gives 96.
void ChatLineLayout::Fit(bool notice) {
  std::vector<eng::Text*> texts = GetGameObject().GetComponentsInChildren<eng::Text>(true);
  if (texts.size() < 2) return;
  const int lines = EstimateLines(texts[1]->GetText(), width, fontSize);
  const float top = notice ? 0 : nameHeight;
  const float messageHeight = lines * lineHeight;
  eng::RectOf(GetGameObject()).SizeDelta = {width, top + messageHeight + padding};
  eng::RectTransform& name = eng::RectOf(texts[0]->GetGameObject());
  name.SetAnchors({0, 1}, {1, 1});
  name.Pivot = {0.5f, 1};
  name.AnchoredPosition = {0, 0};
  name.SizeDelta = {0, nameHeight};
  eng::RectTransform& message = eng::RectOf(texts[1]->GetGameObject());
  message.SetAnchors({0, 1}, {1, 1});
  message.Pivot = {0.5f, 1};
  message.AnchoredPosition = {0, -top};
  message.SizeDelta = {0, messageHeight};
  texts[1]->Color = notice ? menu_style::kAccent : menu_style::kLight;
}

void RegisterChatTemplates(eng::Runtime& rt) {
  rt.Templates().Register(std::string(kChatBubbleTemplate), [](eng::GameObject& root) {
    root.SetName("Balao");
    // 200 canvas units to the metre: a bubble 1.5 m wide.
    eng::RectTransform& rect = eng::RectOf(root);
    rect.SizeDelta = {300, 60};
    // With the pivot at the bottom, a longer message makes the bubble grow upwards, away from the
    // speaker.
    rect.Pivot = {0.5f, 0};
    root.GetTransform().SetLocalScale({1 / 200.0f, 1 / 200.0f, 1 / 200.0f});
    root.AddComponent<eng::Canvas>().RenderMode = eng::CanvasRenderMode::WorldSpace;
    eng::Image& back = eng::ui::CreateImage(root, "Fundo", {0.98f, 0.98f, 0.96f, 0.94f}, "builtin:rounded");
    eng::RectOf(back.GetGameObject()).Stretch();
    back.RaycastTarget = false;
    PopupMessage& popup = root.AddComponent<PopupMessage>();
    eng::Text& text = eng::ui::CreateText(root, "Texto", "", popup.fontSize, menu_style::kInk);
    eng::RectOf(text.GetGameObject()).Stretch(popup.padding, popup.padding, popup.padding, popup.padding);
    text.Alignment = eng::TextAnchor::MiddleCenter;
    text.Wrap = true;
    popup.text = &text;
  });
  rt.Templates().Register(std::string(kChatLineTemplate), [](eng::GameObject& root) {
    root.SetName("LinhaDoChat");
    eng::RectOf(root);
    ChatLineLayout& layout = root.AddComponent<ChatLineLayout>();
    // The name must be created before the message: Fit takes the first text as the name and the
    // second as the message.
    eng::Text& name = eng::ui::CreateText(root, "Nome", "", 22, menu_style::kAccent);
    name.Bold = true;
    name.Wrap = false;
    eng::Text& message = eng::ui::CreateText(root, "Mensagem", "", layout.fontSize, menu_style::kLight);
    message.Wrap = true;
  });
}

}  // namespace game
