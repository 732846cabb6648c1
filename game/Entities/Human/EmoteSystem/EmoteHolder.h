#pragma once
// The emote catalogue (content/emotes/emotes.json), one per runtime (Instance): the first
// holder made keeps the place and survives scene loads, a later one destroys itself.
//
//   {"layer": 7,
//    "emotes": [{"name": "Comer", "clip": "EmoteComer", "willEnd": true, "canSelect": true,
//                "icon": "", "prop": {"visual": "Prop Coxinha", "position": {...}, "rotation": {...}}}]}
//
// Loading checks that every clip is one of the character's, that the layer exists and has the
// state "Emote" whose clip is "Rendido" (the clip each emote replaces), and names the file and
// field of any problem.
#include <memory>
#include <string_view>
#include <vector>

#include "engine/core/Object.h"
#include "game/Entities/Human/EmoteSystem/Emote.h"

namespace eng {
class AnimationLibrary;
class Content;
class ContentReader;
class Runtime;
}  // namespace eng

namespace game {

inline constexpr std::string_view kEmoteState = "Emote";
inline constexpr std::string_view kEmoteBaseClip = "Rendido";

struct EmoteCatalogue {
  int layer = 1;  // the animator layer emotes play on
  std::vector<Emote> emotes;
};

// `controller`: the character's animator controller, which must have the emote state.
EmoteCatalogue ParseEmoteCatalogue(const eng::ContentReader& root, const eng::AnimationLibrary& animation,
                                   std::string_view controller);
EmoteCatalogue LoadEmoteCatalogue(const eng::Content& content, const eng::AnimationLibrary& animation,
                                  std::string_view controller);

class EmoteHolder : public eng::Component {
 public:
  static EmoteHolder* Instance();

  EmoteCatalogue catalogue;

  int Count() const { return static_cast<int>(catalogue.emotes.size()); }
  // The emote of an id, or none outside the catalogue.
  const Emote* GetEmoteByID(int id) const;

  void Awake() override;
  void OnDestroy() override;
};

// A holder of the runtime's character content (the catalogue on disk, the clips of the
// runtime's characters) in the active scene, and the props' templates.
EmoteHolder& BuildEmoteHolder(eng::Runtime& rt);
// Adds an EmoteController to the registered character templates of these names.
void AddEmotesToTemplates(eng::Runtime& rt, const std::vector<std::string>& templates);

}  // namespace game
