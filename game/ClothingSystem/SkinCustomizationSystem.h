#pragma once
// The character's wardrobe: every piece of the catalogue as a hidden object under the
// character, the body's meshes, and what it wears: one replicated list of piece ids
// (NL_ClothesOn, written by the owner), at most one piece per category.
//
// Wearing a piece hides what it covers: the categories in its categoriesToDisable (a helmet
// hides the hair) and the body parts in its partsToDisable (long sleeves hide the arms).
// Other parts of the game hide more the same way: they add their own entries to
// categoriesToRemove / partsToRemove (repeats allowed), call UpdateClothingSystem(), and
// remove exactly those entries again afterwards (first person hides the head, a car seat
// the hat and the backpack).
//
// Every peer applies each change of the list in order; a peer that gets the character later
// applies the whole list when the character starts. The owner's device stores the list
// ("ClothesGameMode", three digits per id) and every piece's texture ("clothTexture" + id)
// at each change, and puts them back on when its character starts, each stored id through
// AddClothingPiece (so a damaged store never puts two pieces of one category on), ids and
// textures out of the catalogue skipped. A new player wears the initial clothing, in
// textures of its own choosing (stored at once).
//
// The server takes from the owner only ids inside the catalogue whose category is not worn
// already, and texture indices inside each piece's list. NPCs (characters that are nobody's
// player) are dressed by the server from the shop's pieces.
//
// A uniform (the delivery job's outfit) is put on with PutOnUniform and taken off with
// TakeOffUniform, which puts back the player's own piece of that category; while it is on,
// the store keeps the player's own clothes.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Event.h"
#include "engine/net/NetworkBehaviour.h"
#include "engine/net/NetworkList.h"
#include "game/ClothingSystem/ClothingTypes.h"

namespace game {

class ClothingPiece;
class HumanBody;

inline constexpr std::string_view kSavedClothingSetting = "SavedClothingBeforeGameMode";
inline constexpr std::string_view kClothesSetting = "ClothesGameMode";
inline constexpr std::string_view kClothTextureSetting = "clothTexture";

class SkinCustomizationSystem : public eng::NetworkBehaviour {
 public:
  SkinCustomizationSystem();

  // ---- Set on the template -----------------------------------------------------------------
  std::vector<eng::Ref<HumanBody>> bodyParts;
  std::vector<eng::Ref<ClothingPiece>> pieces;  // the catalogue, the same order on every character
  std::vector<int> initialClothing;

  // ---- Replicated (read: everyone, write: owner) -------------------------------------------
  eng::NetworkList<std::int32_t> NL_ClothesOn{this, eng::NetworkReadPermission::Everyone,
                                              eng::NetworkWritePermission::Owner, {},
                                              static_cast<std::size_t>(kClothingCategoryCount)};

  // ---- What is hidden (see the top of the file) ---------------------------------------------
  std::vector<ClothingCategory> categoriesToRemove;
  std::vector<BodyParts> partsToRemove;
  std::map<BodyParts, eng::Ref<HumanBody>> D_BodyParts;
  std::map<ClothingCategory, eng::Ref<ClothingPiece>> D_ClothingPieces;

  // Raised on every peer after a change of what is worn has been applied.
  eng::Event<> OnClothesChanged;

  // ---- Owner ---------------------------------------------------------------------------------
  // Wears piece `id`, taking off the piece of its category first; an id outside the
  // catalogue is refused (false).
  bool AddClothingPiece(int id);
  // Takes off piece `id` if it is worn.
  bool RemoveClothingPiece(int id);
  void PutOnUniform(int id);
  void TakeOffUniform();
  int Uniform() const { return uniform_; }

  // ---- Everyone ------------------------------------------------------------------------------
  // Shows every body part and worn piece, then hides what the two lists say.
  virtual void UpdateClothingSystem();
  ClothingPiece* Piece(int id) const;
  // The piece worn in a category, or none.
  ClothingPiece* Worn(ClothingCategory category) const;
  bool IsWorn(int id) const { return NL_ClothesOn.Contains(id); }
  // Whether this peer stores the list (the owner of a player's character).
  bool StoresClothing() const;

  // "003012021" for {3, 12, 21}; and back, stopping at a group that is not three digits
  // (a partial last group is dropped).
  static std::string Encode(const std::vector<int>& ids);
  static std::vector<int> Decode(std::string_view text);

  void Start() override;
  void OnDestroy() override;

 private:
  void OnListChanged(const eng::NetworkListEvent<std::int32_t>& e);
  void Record(ClothingPiece& piece);
  void Forget(ClothingPiece& piece);
  void ForgetAll();
  void Store() const;
  void LoadStored();
  void DressRandomly();
  bool started_ = false;
  int uniform_ = -1;   // the uniform worn, or -1
  int replaced_ = -1;  // the player's own piece it took the place of, or -1
  std::vector<int> recorded_;  // ids whose hide entries are in the lists now
};

}  // namespace game
