#pragma once
// The current language of the menus and screens, one per runtime: the stored "Language"
// (a language code, MenuLanguage.h), or on a first start -- nothing stored yet -- the
// system's language, read afresh at each start until the player picks one. SetLanguage
// stores the choice and raises the change on which every translated text re-picks.
#include "engine/core/Event.h"
#include "game/Menu/MenuLanguage.h"

namespace eng {
class Runtime;
}

namespace game {

inline constexpr int kLanguageSpanish = 34;
inline constexpr int kLanguageUnknown = 43;  // a language the device does not name
inline constexpr int kLanguageCodeCount = 44;

class LanguageController final : public MenuLanguage {
 public:
  static constexpr const char* kLanguageKey = "Language";

  // The runtime's controller, created and registered as the current language on first use.
  static LanguageController& Of(eng::Runtime& rt);

  int Language() const override { return language_; }
  eng::Event<int>& LanguageChanged() override { return OnLanguageChanged; }
  // Sets, stores and announces a language; a code outside the list (0..43) is refused.
  bool SetLanguage(int language);
  // Reads the stored or system language again (start-up).
  void Load();

  eng::Event<int> OnLanguageChanged;

 private:
  eng::Runtime* rt_ = nullptr;
  int language_ = kLanguagePortuguese;
};

// The language code of the device's system language.
int SystemLanguageCode(eng::Runtime& rt);

}  // namespace game
