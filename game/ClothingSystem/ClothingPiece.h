#pragma once
// One wearable piece of the wardrobe every character carries (hidden until worn): its id (its
// position in the catalogue), its category, the textures it may wear and which one it wears
// now (NV_TextureSelected, written by the owner, checked by the server against the number of
// textures), and the categories and body parts it hides while worn.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/net/NetworkBehaviour.h"
#include "engine/net/NetworkVariable.h"
#include "game/ClothingSystem/ClothingTypes.h"

namespace eng {
class Texture2D;
}

namespace game {

struct WardrobePiece;

class ClothingPiece : public eng::NetworkBehaviour {
 public:
  ClothingPiece();

  std::uint16_t id = 0;
  ClothingCategory category = ClothingCategory::Shirt;
  std::vector<std::shared_ptr<eng::Texture2D>> textures;
  eng::NetworkVariable<std::uint16_t> NV_TextureSelected{this, 0, eng::NetworkReadPermission::Everyone,
                                                         eng::NetworkWritePermission::Owner};
  int materialIndex = 0;
  std::vector<ClothingCategory> categoriesToDisable;
  std::vector<BodyParts> partsToDisable;
  // The catalogue entry (names for the shop), or none.
  const WardrobePiece* info = nullptr;

  int TextureCount() const { return static_cast<int>(textures.size()); }
  int TextureSelected() const { return NV_TextureSelected.Value(); }
  // Owner: the texture `amount` steps on from the current one, wrapping once round the list
  // (-1 from the first gives the last).
  void ChangeTexture(int amount);
  // Owner: wears texture `index`; false (nothing changes) outside the list.
  bool SetTexture(int index);
  // The index ChangeTexture would choose.
  static int Wrap(int current, int amount, int count);

  // Puts the selected texture on the piece's meshes (every peer, at start and on each change).
  void ApplyTexture();
};

}  // namespace game
