#pragma once
// What the menus need from the language system: the current language and a notice when it
// changes. The language controller registers itself as the runtime's current one; until it
// does, menus show their Portuguese texts.
#include <string>
#include <vector>

#include "engine/core/Event.h"

namespace game {

inline constexpr int kLanguageEnglish = 10;
inline constexpr int kLanguagePortuguese = 28;

// One translation of a menu text: (language code, text).
struct MenuTranslation {
  int language = kLanguagePortuguese;
  std::string text;
};
using MenuTexts = std::vector<MenuTranslation>;

class MenuLanguage {
 public:
  virtual ~MenuLanguage() = default;
  virtual int Language() const = 0;
  virtual eng::Event<int>& LanguageChanged() = 0;

  static MenuLanguage* Current();
  static void SetCurrent(MenuLanguage* language);  // null to unregister
};

// The current language's text, else the English one, else "NULL".
std::string PickText(const MenuTexts& texts);
int CurrentMenuLanguage();

}  // namespace game
