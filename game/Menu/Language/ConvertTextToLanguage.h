#pragma once
// A translated fixed text: the Text on its object shows `translation` in the current
// language (else English, else "NULL") and re-picks whenever the language changes. Texts
// the game builds at run time (messages, prices, names) do not use it.
#include "engine/core/Object.h"
#include "engine/ui/Graphic.h"
#include "game/Menu/MenuLanguage.h"

namespace game {

class ConvertTextToLanguage final : public eng::Component {
 public:
  MenuTexts translation;

  void Start() override;
  void OnDestroy() override;
  void Refresh();

 private:
  MenuLanguage* language_ = nullptr;
  eng::ListenerId listener_ = 0;
};

// Puts a translation on `text` (shown at once).
ConvertTextToLanguage& Translate(eng::Text& text, MenuTexts translation);

}  // namespace game
