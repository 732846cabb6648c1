// The renderer helpers of CharacterRoom (see its header for why they live here).
#include "engine/core/Transform.h"
#include "engine/render/Renderer.h"
#include "game/Entities/EntityController.h"
#include "tests/game/support/CharacterRoom.h"

namespace game::test {

void CharacterRoom::AddRenderer(Peer& p, std::uint64_t id, const char* child, bool enabled) {
  On(p, [&] {
    eng::GameObject& go = E(p, id)->GetGameObject();
    p.rt->CreateObject(child, &go.GetTransform()).AddComponent<eng::MeshRenderer>().SetEnabled(enabled);
  });
}

bool CharacterRoom::RendererShown(Peer& p, std::uint64_t id, const char* child) {
  eng::Transform* t = E(p, id)->GetGameObject().GetTransform().Find(child);
  auto* r = t ? t->GetGameObject().GetComponent<eng::MeshRenderer>() : nullptr;
  return r && r->Enabled();
}

}  // namespace game::test
