/*
 * Keeps a piece's texture choice inside its list and puts it on the meshes. ChangeTexture wraps a
 * step and hands the index to SetTexture, which writes the replicated index; the change callback
 * from the constructor then runs ApplyTexture.
 */
#include "game/ClothingSystem/ClothingPiece.h"

#include "engine/core/Transform.h"
#include "engine/net/Validation.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"

namespace game {

ClothingPiece::ClothingPiece() {
  // The list's size is read when a value is checked, so textures may be filled after construction;
  // an empty list refuses any index.
  NV_TextureSelected.Validate([this](const std::uint16_t& v) { return v < textures.size(); });
  NV_TextureSelected.OnValueChanged.Add([this](const std::uint16_t&, const std::uint16_t&) { ApplyTexture(); });
}

int ClothingPiece::Wrap(int current, int amount, int count) {
  if (count <= 0) return 0;
  int n = current + amount;
  if (n >= count) n -= count;
  // Wrap(0, -1, 4) gives -1, then 3. Wrap(1, 9, 4) gives 10, then 6, and the remainder below makes
  // it 2.
  if (n < 0) n += count;
  // A step longer than the list: what is left after wrapping once is brought in as well.
  return ((n % count) + count) % count;
}

void ClothingPiece::ChangeTexture(int amount) { SetTexture(Wrap(TextureSelected(), amount, TextureCount())); }

bool ClothingPiece::SetTexture(int index) {
  if (index < 0 || index >= TextureCount()) return false;
  NV_TextureSelected = static_cast<std::uint16_t>(index);
  return true;
}

void ClothingPiece::ApplyTexture() {
  const int v = TextureSelected();
  if (v < 0 || v >= TextureCount()) return;  // a value no rule let through: keep what is shown
  auto apply = [&](eng::GameObject& go) {
    if (auto* r = go.GetComponent<eng::SkinnedMeshRenderer>())
      if (materialIndex < r->MaterialCount())
        if (eng::Material* m = r->GetMaterial(materialIndex)) m->SetMainTexture(eng::TextureRef(textures[static_cast<std::size_t>(v)]));
  };
  apply(GetGameObject());
  const eng::Transform& t = GetTransform();
  // Direct children are covered, deeper descendants are not.
  for (int i = 0; i < t.ChildCount(); ++i) apply(t.GetChild(i)->GetGameObject());
}

}  // namespace game
