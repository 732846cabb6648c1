/*
 * Ties a fixed text to the current language: Start subscribes and picks, and each change event
 * picks again through Refresh.
 */
#include "game/Menu/Language/ConvertTextToLanguage.h"

namespace game {

void ConvertTextToLanguage::Start() {
  if (!language_) {
    language_ = MenuLanguage::Current();
    if (language_) listener_ = language_->LanguageChanged().Add([this](int) { Refresh(); });
  }
  Refresh();
}

void ConvertTextToLanguage::OnDestroy() {
  if (language_ && MenuLanguage::Current() == language_) language_->LanguageChanged().Remove(listener_);
  listener_ = 0;
  language_ = nullptr;
}

void ConvertTextToLanguage::Refresh() {
  if (eng::Text* t = GetComponent<eng::Text>()) t->SetText(PickText(translation));
}

ConvertTextToLanguage& Translate(eng::Text& text, MenuTexts translation) {
  ConvertTextToLanguage& c = text.GetGameObject().AddComponent<ConvertTextToLanguage>();
  c.translation = std::move(translation);
  // The component is added before its translation is set, so the text is picked here and not left
  // to Start.
  c.Refresh();
  return c;
}

}  // namespace game
