#pragma once
// The wardrobe as content/clothing/wardrobe.json authors it: the skin, every piece of the
// catalogue (its position is its id, on the wire and in stored settings), the pieces a new
// player wears, the outfit the delivery job puts on, and the clothing shop's selectors.
//
//   {"skin": "#C68A64",
//    "initialClothing": [0, 10, 16, 19],
//    "deliveryOutfit": 21,
//    "pieces": [{"name": "Camiseta", "category": "Shirt", "shape": "TShirt",
//                "partsToDisable": ["Torso"], "categoriesToDisable": [], "inShop": true,
//                "textures": [{"name": "Branca", "color": "#F2F2F2"},
//                             {"name": "Listrada", "color": "#1F4E8C", "pattern": "stripes",
//                              "accent": "#F2F2F2"},
//                             {"name": "Caju", "color": "#E8562A", "pattern": "logo",
//                              "accent": "#FFFFFF", "text": "CAJU"}]}, ...],
//    "shop": {"selectors": [{"category": "Hair", "canRemove": false}, ...],
//             "police": {"canRemove": true},
//             "camera": {"distance": 2.6, "height": 1.25, "lookAtHeight": 1.0}}}
//
// Loading checks everything and names the file and field of the first problem: an unknown
// category, body part, shape or pattern, a piece hiding its own category, a piece without
// textures, an initial piece out of range or two of one category, more than 999 pieces (ids
// are stored as three digits).
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "game/ClothingSystem/ClothingTypes.h"

namespace eng {
class Content;
class ContentReader;
}  // namespace eng

namespace game {

enum class TexturePattern { Solid, Stripes, VerticalStripes, Band, Dots, Check, Denim, Logo, Team, Camo, Hair };

struct WardrobeTexture {
  std::string name;  // shown in the shop ("Azul")
  eng::Rgba color{1, 1, 1, 1};
  TexturePattern pattern = TexturePattern::Solid;
  eng::Rgba accent{1, 1, 1, 1};
  std::string text;  // Logo and Team: the letters printed on it (A-Z, 0-9, space)
};

struct WardrobePiece {
  std::string name;  // shown in the shop ("Camiseta")
  ClothingCategory category = ClothingCategory::Shirt;
  std::string shape;  // a shape of WardrobeMeshes
  std::vector<WardrobeTexture> textures;
  int materialIndex = 0;
  std::vector<ClothingCategory> categoriesToDisable;
  std::vector<BodyParts> partsToDisable;
  bool inShop = true;  // offered by the shop's selectors (uniforms are not)
};

struct ShopSelector {
  ClothingCategory category = ClothingCategory::Shirt;
  bool canRemove = false;
};

struct ClothingShopSettings {
  std::vector<ShopSelector> selectors;
  bool policeSelector = true;
  bool policeCanRemove = true;
  // The fixed camera: this far in front of the customer, at this height, looking at a point
  // this high over the customer's feet.
  float cameraDistance = 2.6f, cameraHeight = 1.3f, cameraLookAtHeight = 1.0f;
};

struct WardrobeContent {
  static constexpr int kMaxPieces = 999;
  eng::Rgba skin{0.78f, 0.54f, 0.39f, 1};
  std::vector<WardrobePiece> pieces;
  std::vector<int> initialClothing;
  int deliveryOutfit = 21;
  ClothingShopSettings shop;

  // The pieces of a category, in catalogue order.
  std::vector<int> PiecesOf(ClothingCategory category, bool shopOnly = false) const;
};

WardrobeContent LoadWardrobeContent(const eng::Content& content);
WardrobeContent ParseWardrobeContent(const eng::ContentReader& root);
// The wardrobe every runtime of this process uses (loaded on first use; throws ContentError
// for bad content).
std::shared_ptr<const WardrobeContent> SharedWardrobeContent();

}  // namespace game
