/*
 * Holds one language code per runtime and makes its holder the current menu language. On first use
 * Of loads the code and only then registers the controller, so whoever finds it there reads a
 * settled value. Later changes go through SetLanguage, which checks, stores and announces them.
 */
#include "game/Menu/Language/LanguageController.h"

#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/device/Device.h"

namespace game {

int SystemLanguageCode(eng::Runtime& rt) {
  eng::Device* d = rt.GetSubsystem<eng::Device>();
  // With no device to ask, the answer is Portuguese, which is also the field's initial value, and
  // not the unknown code.
  if (!d) return kLanguagePortuguese;
  switch (d->App().SystemLanguage()) {
    case eng::Language::Portuguese: return kLanguagePortuguese;
    case eng::Language::English: return kLanguageEnglish;
    case eng::Language::Spanish: return kLanguageSpanish;
    case eng::Language::Other: break;
  }
  return kLanguageUnknown;
}

LanguageController& LanguageController::Of(eng::Runtime& rt) {
  LanguageController& c = rt.Static<LanguageController>();
  if (!c.rt_) {
    c.rt_ = &rt;
    c.Load();
    eng::Runtime::Scope scope(rt);
    MenuLanguage::SetCurrent(&c);
  }
  return c;
}

// Raises no change event, so texts already shown keep their language until something refreshes
// them.
void LanguageController::Load() {
  if (!rt_) return;
  eng::Device* d = rt_->GetSubsystem<eng::Device>();
  const int system = SystemLanguageCode(*rt_);
  int stored = d ? d->Settings().GetInt(kLanguageKey, system) : system;
  // A damaged or foreign file: a code outside the list is the system language.
  if (stored < 0 || stored >= kLanguageCodeCount) {
    eng::Log::Error("stored language {} is not a language code; using the system's", stored);
    stored = system;
  }
  language_ = stored;
}

bool LanguageController::SetLanguage(int language) {
  // The last accepted code is 43, the unknown language; 44 and -1 are refused and leave the
  // current language as it was.
  if (language < 0 || language >= kLanguageCodeCount) {
    eng::Log::Error("language code {} does not exist", language);
    return false;
  }
  language_ = language;
  if (eng::Device* d = rt_ ? rt_->GetSubsystem<eng::Device>() : nullptr) d->Settings().SetInt(kLanguageKey, language);
  // Raised after language_ is set, so a listener that asks Language() gets the new code.
  OnLanguageChanged.Raise(language);
  return true;
}

}  // namespace game
