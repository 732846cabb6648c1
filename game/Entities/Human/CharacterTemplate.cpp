/*
 * Turns character content into network templates and assembles characters from them.
 * LoadCharacterContent reads settings and animation and checks one against the other; registration
 * stores the result in the runtime and adds one builder per character. A builder looks its
 * settings up by name when it runs and passes them to Assemble, where the order of components
 * matters. The runtime's slot owns the content, while the builders hold only weak references.
 */
#include "game/Entities/Human/CharacterTemplate.h"

#include <stdexcept>

#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/net/NetworkObject.h"
#include "engine/physics/Layers.h"
#include "game/BASE/NamePlate/NamePlateConfig.h"
#include "game/BASE/NetworkObjectManager.h"
#include "game/BASE/OwnerNetworkAnimator.h"
#include "game/BASE/PositionSync.h"
#include "game/Combat/CombatTemplate.h"
#include "game/Entities/EntityController.h"
#include "game/Entities/Human/MovementController.h"
#include "game/Entities/Human/Player/Player.h"
#include "game/Entities/Rig/AnimatorStateBehaviours.h"
#include "game/Misc/CameraConfig.h"
#include "game/StateMachine/EntityStateMachine/HumanStateMachine/HumanStateMachine.h"

namespace game {

namespace {
// One per runtime, reached through rt.Static. The pointer is null until registration, and
// afterwards this ownership is what keeps the content alive for the builders.
struct ContentSlot {
  std::shared_ptr<const CharacterContent> content;
};
}  // namespace

// The result points into the characters vector, so it is valid only while this content lives and
// the vector is left unchanged. Null means no such template.
const CharacterSettings* CharacterContent::Find(std::string_view name) const {
  for (const CharacterSettings& s : characters)
    if (s.name == name) return &s;
  return nullptr;
}

const CharacterContent* CharacterContent::Of(eng::Runtime& rt) { return rt.Static<ContentSlot>().content.get(); }

namespace {

// A player's character gets its Player (and the plate over its head); an NPC's character
// leaves both out, for the NPC's own Human to steer it.
void Assemble(eng::GameObject& root, const CharacterSettings& settings, const eng::AnimationLibrary& animation,
              bool player) {
  eng::Runtime& rt = root.GetRuntime();
  root.SetName(settings.name);
  root.SetLayer(eng::Layers::kHuman);

  // Added before the body, because BuildCharacterBody fetches this component for its door events.
  EntityController& e = root.AddComponent<EntityController>();
  e.impactResistanceMultiplier = settings.impactResistanceMultiplier;
  root.AddComponent<HumanStateMachine>();
  root.AddComponent<PositionSync>();
  root.AddComponent<NetworkObjectManager>();
  MovementController& movement = root.AddComponent<MovementController>();
  movement.height = settings.height;
  movement.radius = settings.radius;
  movement.maxStepHeight = settings.maxStepHeight;
  movement.bodyMass = settings.mass;

  // Stays null for an NPC; the camera step below tests it before setting the pivot.
  Player* p = nullptr;
  if (player) {
    p = &root.AddComponent<Player>();
    p->OwnerIcon = settings.ownerIcon;
    p->OtherIcon = settings.otherIcon;
    p->TimeToZeroHunger = settings.timeToZeroHunger;
    p->TimeToZeroThirst = settings.timeToZeroThirst;
    root.AddComponent<NamePlateConfig>().namePlateTemplate = settings.namePlate;
  }

  // A child of root, so the camera's target moves with the character. With the default height it
  // sits 1.5 above root's origin.
  eng::GameObject& target = rt.CreateObject("CameraTarget", &root.GetTransform());
  target.GetTransform().SetLocalPosition({0, settings.cameraTargetHeight, 0});
  CameraConfig& camera = root.AddComponent<CameraConfig>();
  camera.cameraOptions.target = &target.GetTransform();
  camera.cameraOptions.distance = settings.cameraDistance;
  if (p) p->Pivo = &target.GetTransform();

  BuildCharacterBody(root, settings, animation);
  AddCombat(root);
  // Binds itself to the animator the body just added.
  root.AddComponent<OwnerNetworkAnimator>();
}

}  // namespace

void BuildCharacter(eng::GameObject& root, const CharacterSettings& settings, const eng::AnimationLibrary& animation) {
  Assemble(root, settings, animation, true);
}

void BuildNpcCharacter(eng::GameObject& root, const CharacterSettings& settings, const eng::AnimationLibrary& animation) {
  Assemble(root, settings, animation, false);
}

std::shared_ptr<const CharacterContent> LoadCharacterContent(const eng::Content& content) {
  auto loaded = std::make_shared<CharacterContent>();
  loaded->characters = LoadAllCharacterSettings(content);
  loaded->animation = LoadCharacterAnimation(content);
  // Runs for each character before anything is returned, so the caller never receives content that
  // failed a check.
  for (const CharacterSettings& s : loaded->characters) CheckCharacterAnimation(s, *loaded->animation);
  return loaded;
}

void RegisterCharacterTemplates(eng::Runtime& rt, std::shared_ptr<const CharacterContent> loaded) {
  // Refused before the runtime is touched.
  if (!loaded) throw std::invalid_argument("no character content to register");
  RegisterCharacterStateBehaviours(rt);
  rt.Static<ContentSlot>().content = loaded;
  for (const CharacterSettings& s : loaded->characters) {
    // Weak, so a template does not prolong the content's life. If a later registration replaces
    // the slot and nobody else holds the old content, its builders throw instead of using it. The
    // name is copied because s refers into that same content.
    std::weak_ptr<const CharacterContent> weak = loaded;
    const std::string name = s.name;
    eng::RegisterNetworkTemplate(rt.Templates(), name, [weak, name](eng::GameObject& root) {
      // The lock holds the content for the whole build, so settings and animation stay valid while
      // BuildCharacter uses them.
      std::shared_ptr<const CharacterContent> c = weak.lock();
      const CharacterSettings* settings = c ? c->Find(name) : nullptr;
      if (!settings) throw std::runtime_error("character content for '" + name + "' is gone");
      BuildCharacter(root, *settings, *c->animation);
    });
  }
}

void RegisterCharacterTemplates(eng::Runtime& rt, const eng::Content& content) {
  RegisterCharacterTemplates(rt, LoadCharacterContent(content));
}

}  // namespace game
