/*
 * Stores the NPC content in a per-runtime slot and registers one network template for pedestrians
 * and one for each passenger. The builders run later, when an object is made, and look the content
 * up again through a weak pointer. The body's settings come from the character content, which
 * therefore has to be in place by the time an object is built, not at registration.
 */
#include "game/Entities/Human/NPC/NPCTemplates.h"

#include <stdexcept>

#include "engine/core/Runtime.h"
#include "engine/net/NetworkObject.h"
#include "game/Entities/Human/CharacterTemplate.h"
#include "game/Entities/Human/NPC/AI/Navigation/Pedestrian/NPCPedestrian.h"
#include "game/Entities/Human/NPC/NPCLook.h"
#include "game/Misc/CharacterLook.h"

namespace game {
namespace {

struct NPCContentSlot {
  std::shared_ptr<const NPCContent> content;
};

// Throws instead of returning null, for missing character content as well as for an unknown name.
const CharacterSettings& Body(eng::Runtime& rt, const std::string& name) {
  const CharacterContent* c = CharacterContent::Of(rt);
  const CharacterSettings* s = c ? c->Find(name) : nullptr;
  if (!s) throw std::runtime_error("NPC body '" + name + "' is not among the character templates");
  return *s;
}

}  // namespace

// Null until RegisterNPCTemplates has run for this runtime.
const NPCContent* NPCContentOf(eng::Runtime& rt) { return rt.Static<NPCContentSlot>().content.get(); }

std::vector<std::string> PassengerTemplateNames(const NPCContent& content) {
  std::vector<std::string> out;
  for (const PassengerSettings& p : content.passengers) out.push_back(p.name);
  return out;
}

void RegisterNPCTemplates(eng::Runtime& rt, std::shared_ptr<const NPCContent> content) {
  if (!content) throw std::invalid_argument("no NPC content to register");
  rt.Static<NPCContentSlot>().content = content;
  // The slot owns the content and the builders only observe it. Registering other content replaces
  // the slot's, and builders made for the old one throw once its last owner lets go.
  std::weak_ptr<const NPCContent> weak = content;
  eng::RegisterNetworkTemplate(rt.Templates(), std::string(kPedestrianTemplate), [weak](eng::GameObject& root) {
    std::shared_ptr<const NPCContent> c = weak.lock();
    if (!c) throw std::runtime_error("NPC content is gone");
    eng::Runtime& r = root.GetRuntime();
    const CharacterSettings& body = Body(r, c->pedestrians.character);
    // Reading the animation through Of(r) relies on Body having thrown already if there were no
    // character content.
    BuildNpcCharacter(root, body, *CharacterContent::Of(r)->animation);
    root.SetName(std::string(kPedestrianTemplate));
    root.AddComponent<NPCPedestrian>().Configure(c->pedestrians);
    AddCharacterLook(root);
    // This points into the shared content without owning it, so the content must outlive the NPCs
    // that take their colours from it.
    root.AddComponent<NPCLook>().palettes = &c->pedestrians;
  });
  for (std::size_t i = 0; i < content->passengers.size(); ++i) {
    const std::string name = content->passengers[i].name;
    // The builder captures the index, not a reference to the passenger, and checks it again when
    // it runs.
    eng::RegisterNetworkTemplate(rt.Templates(), name, [weak, i](eng::GameObject& root) {
      std::shared_ptr<const NPCContent> c = weak.lock();
      if (!c || i >= c->passengers.size()) throw std::runtime_error("NPC content is gone");
      eng::Runtime& r = root.GetRuntime();
      BuildNpcCharacter(root, Body(r, c->pedestrians.character), *CharacterContent::Of(r)->animation);
      root.SetName(c->passengers[i].name);
      AddCharacterLook(root);
      // The colours are copied, so unlike a pedestrian's palettes they do not depend on the
      // content staying alive.
      root.AddComponent<NPCLook>().colors = c->passengers[i].colors;
    });
  }
}

}  // namespace game
