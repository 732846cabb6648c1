/*
 * Keeps one registered language source per runtime and chooses menu texts by its language code.
 */
#include "game/Menu/MenuLanguage.h"

#include "engine/core/Runtime.h"

namespace game {
namespace {
struct LanguageSlot {
  MenuLanguage* language = nullptr;
};
}  // namespace

MenuLanguage* MenuLanguage::Current() {
  // Without a runtime there is no slot to read, so the answer is null and CurrentMenuLanguage
  // falls back to Portuguese.
  return eng::Runtime::CurrentOrNull() ? eng::PerRuntime<LanguageSlot>().language : nullptr;
}

void MenuLanguage::SetCurrent(MenuLanguage* language) { eng::PerRuntime<LanguageSlot>().language = language; }

int CurrentMenuLanguage() {
  MenuLanguage* l = MenuLanguage::Current();
  return l ? l->Language() : kLanguagePortuguese;
}

std::string PickText(const MenuTexts& texts) {
  const int language = CurrentMenuLanguage();
  // The first match wins if a language is listed twice.
  for (const auto& t : texts)
    if (t.language == language) return t.text;
  for (const auto& t : texts)
    if (t.language == kLanguageEnglish) return t.text;
  return "NULL";
}

}  // namespace game
