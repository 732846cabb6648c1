/*
 * Replaces the body's materials once, at start, with coloured ones from a cache kept per runtime.
 * Awake first switches off the player's look, whose renderer list Start then still uses to find
 * the parts to dress. Fixed colours win over the palettes; with neither, the materials stay as
 * they are.
 */
#include "game/Entities/Human/NPC/NPCLook.h"

#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "engine/core/Runtime.h"
#include "engine/net/NetworkObject.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "game/Misc/CharacterLook.h"

namespace game {
namespace {

struct SharedMaterials {
  std::map<std::string, std::shared_ptr<eng::Material>> byName;
};

std::shared_ptr<eng::Material> MaterialFor(eng::Runtime& rt, const std::string& part, eng::Rgba c) {
  char hex[16];
  // Adding 0.5 rounds to the nearest byte: 0.5 becomes 128, written 80. Colours that round to the
  // same bytes share one name, and so the material made for the first of them.
  std::snprintf(hex, sizeof hex, "#%02X%02X%02X", static_cast<unsigned>(c.r * 255 + 0.5f),
                static_cast<unsigned>(c.g * 255 + 0.5f), static_cast<unsigned>(c.b * 255 + 0.5f));
  const std::string name = part + "/" + hex;
  auto& cache = rt.Static<SharedMaterials>().byName;
  auto it = cache.find(name);
  if (it != cache.end()) return it->second;
  auto m = eng::Material::Create("Lit", name);
  m->SetColor(c);
  m->SetFloat("_Smoothness", 0.2f);
  cache.emplace(name, m);
  return m;
}

}  // namespace

void NPCLook::Awake() {
  // The player's look colours the shirt by the owner; an NPC wears its own colours instead.
  if (CharacterLook* look = GetComponent<CharacterLook>()) look->SetEnabled(false);
}

void NPCLook::Start() {
  if (colors) {
    worn_ = *colors;
  } else if (palettes) {
    const eng::NetworkObject* no = GetComponent<eng::NetworkObject>();
    // Without a network object the id is 0, so all such NPCs with the same palettes look alike.
    worn_ = palettes->ColorsFor(no ? no->NetworkObjectId() : 0);
  } else {
    return;
  }
  // On a peer that draws nothing there is no look to dress.
  CharacterLook* look = GetComponent<CharacterLook>();
  if (!look) return;
  eng::Runtime& rt = GetRuntime();
  const std::pair<const char*, eng::Rgba> parts[] = {
      {"Character/Skin", worn_.skin}, {"Character/Shirt", worn_.shirt}, {"Character/Trousers", worn_.trousers}};
  for (const auto& ref : look->all) {
    eng::MeshRenderer* r = ref.Get();
    const std::shared_ptr<eng::Material> current = r ? r->SharedMaterial() : nullptr;
    if (!current) continue;
    // A part matches by its plain name or by that name with a colour suffix, as MaterialFor builds
    // it, so an already dressed body can be dressed again. The slash keeps a longer name such as
    // "Character/Shirts" from matching.
    for (const auto& [name, color] : parts)
      if (current->Name() == name || current->Name().rfind(std::string(name) + "/", 0) == 0) {
        r->SetSharedMaterial(MaterialFor(rt, name, color));
        break;
      }
  }
}

}  // namespace game
