#pragma once
// The character's body as it is drawn until clothing brings real meshes: simple shapes on
// the bones of its skeleton (head, torso, arms, legs, shoes), so the walk animation moves
// them. The shirt takes a colour from the player's client id, so players tell each other
// apart. Plain render data: a headless peer builds it the same way and simply never draws.
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Object.h"

namespace eng {
class MeshRenderer;
class Runtime;
}  // namespace eng

namespace game {

class CharacterLook final : public eng::Component {
 public:
  std::vector<eng::Ref<eng::MeshRenderer>> shirt;
  std::vector<eng::Ref<eng::MeshRenderer>> all;

  // The shirt colour of a player.
  static eng::Rgba ShirtColor(std::uint64_t clientId);

  void Start() override;
};

// Adds the shapes under the skeleton's bones of `root` (which must already carry its
// skeleton), a CharacterLook and a contact shadow. Without a skeleton, or on a runtime whose
// looks are not drawn (SetCharacterLooksDrawn), it adds nothing.
void AddCharacterLook(eng::GameObject& root);
void SetCharacterLooksDrawn(eng::Runtime& rt, bool drawn);
bool CharacterLooksDrawn(eng::Runtime& rt);
// Wraps the registered character templates of these names so each also gets its look.
void AddCharacterLookToTemplates(eng::Runtime& rt, const std::vector<std::string>& templates);
// For a peer that draws nothing (a headless host, a bot): no look on any character of the
// runtime, and the character templates of these names wrapped so that nothing drawn is
// kept: no name plate, and the animator poses the bones only when something asks (states and
// root motion go on as ever).
void MakeCharacterTemplatesHeadless(eng::Runtime& rt, const std::vector<std::string>& templates);

}  // namespace game
