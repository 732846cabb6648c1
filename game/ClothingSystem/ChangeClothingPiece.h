#pragma once
// The clothing shop's selectors, one per category: arrows that step through the category's
// pieces (and through the chosen piece's textures) on the local player's character.
//
// Stepping (MoveIndexSelected): with canRemove the steps run -1 (nothing worn), 0 .. last,
// and round again; at -1 every piece of the selector is taken off. Without canRemove they
// run 0 .. last and round again, and something is always worn. The police uniform selector
// steps through the vests and also wears the helmet exactly while its second vest (the
// police one) is chosen.
#include <string>
#include <vector>

#include "engine/core/Object.h"
#include "game/ClothingSystem/ClothingTypes.h"

namespace eng {
class Text;
}

namespace game {

class SkinCustomizationSystem;

namespace shop_text {
inline constexpr std::string_view kNothing = "Nenhum";
inline constexpr std::string_view kNoTexture = "-";
}  // namespace shop_text

class ChangeClothingPiece : public eng::Component {
 public:
  ClothingCategory categoryToChange = ClothingCategory::Shirt;
  std::vector<int> pieces;  // catalogue ids, in catalogue order
  int Selected = -1;
  bool canRemove = false;
  eng::Ref<eng::Text> c;  // the chosen piece's name
  eng::Ref<eng::Text> s;  // its texture's name

  // The local player's wardrobe, or none.
  static SkinCustomizationSystem* LocalWardrobe();

  // Reads the pieces of the category and which one is worn now.
  virtual void Refresh();
  virtual void MoveIndexSelected(int amount);
  void MoveIndexTexture(int amount);
  // The id chosen now, or -1.
  int SelectedId() const;

  void OnEnable() override;

 protected:
  // The position after stepping `amount` from Selected, as the rules above say.
  int Step(int amount) const;
  void ShowNames();
};

class ChangeClothingPiecePolice : public ChangeClothingPiece {
 public:
  int helmet = -1;  // the catalogue's (last) HelmetRocam piece

  void Refresh() override;
  void MoveIndexSelected(int amount) override;
};

}  // namespace game
