#pragma once
// The chat's two templates: the speech bubble ("ChatBubble": a world-space canvas with a
// rounded light panel and the line in dark text, its pivot at the bottom centre) and the
// history line ("ChatLine": the speaker's name over the message, sized to its text by
// ChatLineLayout).
#include <string_view>

#include "engine/core/Object.h"

namespace eng {
class Runtime;
}

namespace game {

// Lines a text takes in a box `width` canvas units wide at `fontSize` (the UI's average
// letter is 0.55 font sizes wide; long words wrap like any other letters).
int EstimateLines(std::string_view text, float width, float fontSize);

// Sizes a history line to its texts: the name's row and as many message rows as it wraps to.
class ChatLineLayout : public eng::Component {
 public:
  float width = 530;
  float nameHeight = 26, lineHeight = 30, fontSize = 26, padding = 6;
  void Fit(bool notice);
};

void RegisterChatTemplates(eng::Runtime& rt);

}  // namespace game
