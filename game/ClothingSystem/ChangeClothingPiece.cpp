/*
 * Steps the local player through the clothing of one category, changing the character at each
 * step. Refresh lists the ids the wardrobe offers and finds the worn one; OnEnable runs it, and a
 * step relies on that list. Selected is an index into the list, or -1 for nothing, so rebuilding
 * the list means finding it again. Each step changes the wardrobe first, then Selected, then the
 * two labels. The police variant lists vests instead and ties a helmet to one of them.
 */
#include "game/ClothingSystem/ChangeClothingPiece.h"

#include "engine/ui/Graphic.h"
#include "game/ClothingSystem/ClothingPiece.h"
#include "game/ClothingSystem/SkinCustomizationSystem.h"
#include "game/ClothingSystem/WardrobeContent.h"
#include "game/Entities/EntityController.h"
#include "game/Entities/Human/Player/Player.h"

namespace game {

SkinCustomizationSystem* ChangeClothingPiece::LocalWardrobe() {
  Player* p = Player::Owner();
  return p ? p->GetComponent<SkinCustomizationSystem>() : nullptr;
}

void ChangeClothingPiece::OnEnable() { Refresh(); }

void ChangeClothingPiece::Refresh() {
  pieces.clear();
  Selected = -1;
  SkinCustomizationSystem* w = LocalWardrobe();
  if (w) {
    // A piece without info is listed too, since only info can say that it is not in the shop;
    // ShowNames then falls back to its default texts.
    for (const auto& ref : w->pieces)
      if (const ClothingPiece* p = ref.Get(); p && p->category == categoryToChange && (!p->info || p->info->inShop))
        pieces.push_back(p->id);
    // The worn piece of the category (the last one in the list's order, should there be two).
    for (std::int32_t id : w->NL_ClothesOn)
      for (std::size_t i = 0; i < pieces.size(); ++i)
        if (pieces[i] == id) Selected = static_cast<int>(i);
  }
  ShowNames();
}

int ChangeClothingPiece::SelectedId() const {
  return Selected >= 0 && Selected < static_cast<int>(pieces.size()) ? pieces[static_cast<std::size_t>(Selected)] : -1;
}

int ChangeClothingPiece::Step(int amount) const {
  const int last = static_cast<int>(pieces.size()) - 1;
  int n = Selected + amount;
  // With removal allowed, -1 is one more stop in the circle: with three pieces, going on from 2
  // gives -1 and going back from -1 gives 2. Without it, 2 leads to 0. An overshoot lands on the
  // end stop whatever its size, and the list must not be empty.
  if (canRemove) {
    if (n > last) n = -1;
    if (n < -1) n = last;
  } else {
    if (n > last) n = 0;
    if (n < 0) n = last;
  }
  return n;
}

void ChangeClothingPiece::MoveIndexSelected(int amount) {
  SkinCustomizationSystem* w = LocalWardrobe();
  if (!w || pieces.empty()) return;
  const int n = Step(amount);
  if (n == -1) {
    // Everything worn from the list comes off, not just the selected piece, as two could be worn
    // at once.
    for (int id : pieces)
      if (w->IsWorn(id)) w->RemoveClothingPiece(id);
  } else {
    w->AddClothingPiece(pieces[static_cast<std::size_t>(n)]);
  }
  Selected = n;
  ShowNames();
}

void ChangeClothingPiece::MoveIndexTexture(int amount) {
  SkinCustomizationSystem* w = LocalWardrobe();
  ClothingPiece* p = w ? w->Piece(SelectedId()) : nullptr;
  if (!p) return;
  p->ChangeTexture(amount);
  ShowNames();
}

void ChangeClothingPiece::ShowNames() {
  SkinCustomizationSystem* w = LocalWardrobe();
  const ClothingPiece* p = w ? w->Piece(SelectedId()) : nullptr;
  std::string piece(shop_text::kNothing), texture(shop_text::kNoTexture);
  if (p && p->info) {
    piece = p->info->name;
    const int t = p->TextureSelected();
    // The texture index is checked against this piece's own list; out of range, the "no texture"
    // text stays.
    if (t >= 0 && t < static_cast<int>(p->info->textures.size())) texture = p->info->textures[static_cast<std::size_t>(t)].name;
  }
  if (eng::Text* text = c.Get()) text->SetText(piece);
  if (eng::Text* text = s.Get()) text->SetText(texture);
}

// ---- Police ------------------------------------------------------------------------------------

void ChangeClothingPiecePolice::Refresh() {
  pieces.clear();
  Selected = -1;
  // Forgotten on each refresh, so a wardrobe without the helmet leaves -1 and the helmet step is
  // skipped.
  helmet = -1;
  SkinCustomizationSystem* w = LocalWardrobe();
  if (w) {
    for (const auto& ref : w->pieces)
      if (const ClothingPiece* p = ref.Get()) {
        // The shop flag is not consulted here, so vests kept out of the shop are listed as well.
        if (p->category == ClothingCategory::Vest) pieces.push_back(p->id);
        if (p->category == ClothingCategory::HelmetRocam) helmet = p->id;
      }
    for (std::int32_t id : w->NL_ClothesOn)
      for (std::size_t i = 0; i < pieces.size(); ++i)
        if (pieces[i] == id) Selected = static_cast<int>(i);
  }
  ShowNames();
}

void ChangeClothingPiecePolice::MoveIndexSelected(int amount) {
  // The base step has to come first, because the helmet follows the new value of Selected.
  ChangeClothingPiece::MoveIndexSelected(amount);
  SkinCustomizationSystem* w = LocalWardrobe();
  if (!w || helmet < 0) return;
  // The helmet goes with the second vest in the list, index 1, and comes off for any other choice,
  // including none. The IsWorn checks avoid adding or removing it twice.
  if (Selected == 1 && !w->IsWorn(helmet))
    w->AddClothingPiece(helmet);
  else if (Selected != 1 && w->IsWorn(helmet))
    w->RemoveClothingPiece(helmet);
}

}  // namespace game
