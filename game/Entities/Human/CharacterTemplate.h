#pragma once
// Character templates: one network template per file of content/characters (the player's
// "Character"), each assembling a full human character: the hub and its player, the state
// machine, the walking body (capsule and rigid body), position and animator sync, the
// culling unit, the skeleton with its ragdoll bodies and hitboxes, the animator with the
// character's controller, the layer switches, the seven-constraint rig, combat (its weapon
// pivots), the name plate and the camera target. Tunable values come from the character's file; animation content
// (clips, controllers, skeletons) from content/anim.
#include <memory>
#include <vector>

#include "engine/content/Content.h"
#include "game/Entities/Human/CharacterSettings.h"

namespace eng {
class AnimationLibrary;
class GameObject;
class Runtime;
}  // namespace eng

namespace game {

// What the templates of one runtime were built from.
struct CharacterContent {
  std::vector<CharacterSettings> characters;
  std::shared_ptr<const eng::AnimationLibrary> animation;

  const CharacterSettings* Find(std::string_view name) const;
  // The content of the current runtime's templates, or none before registration.
  static const CharacterContent* Of(eng::Runtime& rt);
};

// Loads and checks the character and animation content. Throws ContentError (or the
// animation loader's error) naming the file and field of bad content.
std::shared_ptr<const CharacterContent> LoadCharacterContent(const eng::Content& content = eng::Content());
// Registers the templates and the animator state behaviours on `rt` (the loaded content is
// read-only and may serve several runtimes).
void RegisterCharacterTemplates(eng::Runtime& rt, std::shared_ptr<const CharacterContent> content);
// Both at once; nothing is registered when the content is bad.
void RegisterCharacterTemplates(eng::Runtime& rt, const eng::Content& content = eng::Content());

// Assembles a character on `root` (what the registered builder does; NPC templates reuse it).
void BuildCharacter(eng::GameObject& root, const CharacterSettings& settings, const eng::AnimationLibrary& animation);
// The same body without the Player and its name plate: the NPC adds its own Human.
void BuildNpcCharacter(eng::GameObject& root, const CharacterSettings& settings, const eng::AnimationLibrary& animation);

// The skeleton, ragdoll, hitboxes, animator, layer switches and rig of a character (kept
// apart from the rest: the engine animator may not share a file with the animator sync).
void BuildCharacterBody(eng::GameObject& root, const CharacterSettings& settings, const eng::AnimationLibrary& animation);
// Loads content/anim of `content` into a library (clips, controllers, skeletons).
std::shared_ptr<const eng::AnimationLibrary> LoadCharacterAnimation(const eng::Content& content);
// Throws ContentError when the character's skeleton or controller is missing from the
// library, or the controller lacks a state or layer the character's states play.
void CheckCharacterAnimation(const CharacterSettings& settings, const eng::AnimationLibrary& animation);

}  // namespace game
