/*
 * Turns a replicated list of worn piece ids into what is seen on the character. The dressing
 * methods write NL_ClothesOn; its change event reaches OnListChanged, where Record and Forget keep
 * the worn map and hide lists in step, UpdateClothingSystem shows the result and Store saves it on
 * the owner's device. Start has to prepare the body map and the texture callbacks before stored or
 * random clothes go on. The uniform fields must be right before the list changes, since Store
 * reads them.
 */
#include "game/ClothingSystem/SkinCustomizationSystem.h"

#include <algorithm>
#include <cctype>

#include <fmt/format.h>

#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/device/Device.h"
#include "engine/net/NetworkObject.h"
#include "game/ClothingSystem/ClothingPiece.h"
#include "game/ClothingSystem/HumanBody.h"
#include "game/ClothingSystem/WardrobeContent.h"

namespace game {
namespace {

// Null when the runtime has no device subsystem; callers then skip reading or writing settings.
eng::StoredSettings* Settings(eng::Runtime& rt) {
  eng::Device* device = rt.GetSubsystem<eng::Device>();
  return device ? &device->Settings() : nullptr;
}

// Erases one match, not all of them. If a piece and first person both hide the head, the list
// holds Head twice, and removing one entry keeps it hidden for the other.
template <typename T>
void RemoveOne(std::vector<T>& list, T value) {
  if (auto it = std::find(list.begin(), list.end(), value); it != list.end()) list.erase(it);
}

}  // namespace

SkinCustomizationSystem::SkinCustomizationSystem() {
  // An owner may put on a piece of the catalogue whose category it is not wearing yet (its
  // own client takes the old one off first).
  NL_ClothesOn.ValidateElement([this](const std::int32_t& id) {
    const ClothingPiece* p = Piece(id);
    if (!p) return false;
    for (std::int32_t worn : NL_ClothesOn)
      if (const ClothingPiece* other = Piece(worn); other && other->category == p->category) return false;
    return true;
  });
  NL_ClothesOn.OnListChanged.Add([this](const eng::NetworkListEvent<std::int32_t>& e) { OnListChanged(e); });
}

// An id is a position in pieces, so a negative or too large id gives null, as does an entry whose
// object is gone.
ClothingPiece* SkinCustomizationSystem::Piece(int id) const {
  if (id < 0 || id >= static_cast<int>(pieces.size())) return nullptr;
  return pieces[static_cast<std::size_t>(id)].Get();
}

ClothingPiece* SkinCustomizationSystem::Worn(ClothingCategory category) const {
  auto it = D_ClothingPieces.find(category);
  return it == D_ClothingPieces.end() ? nullptr : it->second.Get();
}

bool SkinCustomizationSystem::StoresClothing() const {
  const eng::NetworkObject* no = GetNetworkObject();
  // Ownership alone is not enough: a character that is nobody's player also has an owner, and its
  // clothes must not overwrite the stored ones.
  return no && no->IsSpawned() && no->IsPlayerObject() && IsOwner();
}

// ---- Stored form ---------------------------------------------------------------------------

std::string SkinCustomizationSystem::Encode(const std::vector<int>& ids) {
  // Ids that do not fit three digits are left out, because a fourth digit would shift the groups
  // after it: 1000 followed by 5 would read back as 100 and 0.
  std::string out;
  for (int id : ids)
    if (id >= 0 && id <= 999) out += fmt::format("{:03d}", id);
  return out;
}

std::vector<int> SkinCustomizationSystem::Decode(std::string_view text) {
  std::vector<int> out;
  for (std::size_t i = 0; i + 3 <= text.size(); i += 3) {
    int id = 0;
    for (std::size_t k = i; k < i + 3; ++k) {
      // The cast matters because isdigit is undefined for negative char values. Groups read before
      // a bad one are kept: "0031x2" gives {3}.
      if (!std::isdigit(static_cast<unsigned char>(text[k]))) return out;
      id = id * 10 + (text[k] - '0');
    }
    out.push_back(id);
  }
  return out;
}

void SkinCustomizationSystem::Store() const {
  eng::StoredSettings* settings = Settings(GetRuntime());
  if (!settings) return;
  std::vector<int> ids(NL_ClothesOn.begin(), NL_ClothesOn.end());
  // With own shirt 3 under uniform 40, a list of {12, 40} becomes {12, 3} and is stored as
  // "012003".
  if (uniform_ >= 0) {
    // The player's own clothes are kept, not the uniform over them.
    std::erase(ids, uniform_);
    if (replaced_ >= 0) ids.push_back(replaced_);
  }
  settings->SetString(kClothesSetting, Encode(ids));
  settings->SetInt(kSavedClothingSetting, 1);
}

void SkinCustomizationSystem::LoadStored() {
  eng::StoredSettings* settings = Settings(GetRuntime());
  const bool saved = settings && settings->GetInt(kSavedClothingSetting, 0) == 1;
  for (const auto& ref : pieces) {
    ClothingPiece* p = ref.Get();
    if (!p || !settings) continue;
    const int t = settings->GetInt(fmt::format("{}{}", kClothTextureSetting, p->id), 0);
    // A piece without textures refuses even 0, the default for a missing setting, so that case is
    // not reported.
    if (!p->SetTexture(t) && t != 0)
      eng::Log::Info("clothing: stored texture {} of piece {} is not one of its {}; kept 0", t, p->id, p->TextureCount());
  }
  if (!saved) {
    // A new player: the initial clothes, each in a texture of its own.
    for (int id : initialClothing) {
      AddClothingPiece(id);
      if (ClothingPiece* p = Piece(id); p && p->TextureCount() > 1)
        p->SetTexture(GetRuntime().Rng().Range(0, p->TextureCount()));
    }
  } else {
    const std::string text = settings->GetString(kClothesSetting);
    if (text.size() >= 3)
      for (int id : Decode(text))
        if (!AddClothingPiece(id)) eng::Log::Info("clothing: stored piece {} is not in the wardrobe; skipped", id);
  }
  // Covers a stored list that is empty as well as one whose ids were all refused.
  if (NL_ClothesOn.Count() == 0)
    for (int id : initialClothing) AddClothingPiece(id);
  // Also sets the saved flag, so the next start reads the stored list instead of treating the
  // player as new.
  Store();
}

void SkinCustomizationSystem::DressRandomly() {
  eng::Random& rng = GetRuntime().Rng();
  auto pick = [&](ClothingCategory c, float chance) {
    // The chance is a fraction: 0.25 lets roughly one character in four have the category.
    if (rng.Value() >= chance) return;
    std::vector<ClothingPiece*> options;
    for (const auto& ref : pieces)
      if (ClothingPiece* p = ref.Get(); p && p->category == c && (!p->info || p->info->inShop)) options.push_back(p);
    if (options.empty()) return;
    ClothingPiece* p = options[static_cast<std::size_t>(rng.Range(0, static_cast<int>(options.size())))];
    // The lower limit of 1 keeps the range from being empty for a piece without textures;
    // SetTexture then refuses the 0 and nothing changes.
    p->SetTexture(rng.Range(0, std::max(1, p->TextureCount())));
    AddClothingPiece(p->id);
  };
  pick(ClothingCategory::Hair, 0.9f);
  pick(ClothingCategory::Shirt, 1);
  pick(ClothingCategory::Bottom, 1);
  pick(ClothingCategory::Shoes, 1);
  pick(ClothingCategory::Hat, 0.25f);
  pick(ClothingCategory::Beard, 0.2f);
  pick(ClothingCategory::Jacket, 0.15f);
  pick(ClothingCategory::EyesAcessory, 0.15f);
  pick(ClothingCategory::Backpack, 0.1f);
}

// ---- Start -------------------------------------------------------------------------------------

void SkinCustomizationSystem::Start() {
  // Set before the clothes are loaded below, so those changes pass through the whole of
  // OnListChanged instead of just being recorded.
  started_ = true;
  D_BodyParts.clear();
  for (const auto& ref : bodyParts)
    if (HumanBody* b = ref.Get()) D_BodyParts[b->part] = b;
  for (const auto& ref : pieces)
    if (ClothingPiece* p = ref.Get()) {
      p->GetGameObject().SetActive(false);
      p->ApplyTexture();
      // The callback is added before LoadStored runs, so the random textures of a new player are
      // stored as well. It asks StoresClothing at the time of the change, not now.
      p->NV_TextureSelected.OnValueChanged.Add([this, id = p->id](const std::uint16_t&, const std::uint16_t& now) {
        if (!StoresClothing()) return;
        if (eng::StoredSettings* settings = Settings(GetRuntime()))
          settings->SetInt(fmt::format("{}{}", kClothTextureSetting, id), now);
      });
    }
  // What is worn already (a peer that meets the character now).
  for (std::int32_t id : NL_ClothesOn)
    if (ClothingPiece* p = Piece(id)) Record(*p);
  UpdateClothingSystem();
  // A player's owner loads the stored clothes. The owner of any other spawned character dresses it
  // at random, but just when the list is empty, so clothes already on are kept. Remaining peers
  // have nothing to choose.
  if (StoresClothing())
    LoadStored();
  else if (IsOwner() && IsSpawned() && NL_ClothesOn.Count() == 0)
    DressRandomly();
  OnClothesChanged.Raise();
}

void SkinCustomizationSystem::OnDestroy() { OnClothesChanged.Clear(); }

// ---- Changes -----------------------------------------------------------------------------------

bool SkinCustomizationSystem::AddClothingPiece(int id) {
  ClothingPiece* p = Piece(id);
  if (!p || !NL_ClothesOn.CanWrite()) return false;
  // Choosing another piece of the uniform's category ends the uniform, and the replaced piece is
  // forgotten because the new one takes its place. With uniform 40 over shirt 3, choosing shirt 7
  // resets both fields, so Store then writes 7 and not 3.
  if (uniform_ >= 0 && id != uniform_)
    if (const ClothingPiece* u = Piece(uniform_); u && u->category == p->category) uniform_ = replaced_ = -1;
  if (IsWorn(id)) return true;
  // The loop works on a copy because Remove changes the list. Worn ids that no longer lead to a
  // piece are removed along the way. The old piece must go before the new one is added, or the
  // validator would refuse it.
  const std::vector<std::int32_t> worn = NL_ClothesOn.Items();
  for (std::int32_t other : worn)
    if (const ClothingPiece* o = Piece(other); !o || o->category == p->category) NL_ClothesOn.Remove(other);
  return NL_ClothesOn.Add(id);
}

bool SkinCustomizationSystem::RemoveClothingPiece(int id) {
  if (!IsWorn(id) || !NL_ClothesOn.CanWrite()) return false;
  // Reset before the removal, so that storing the change does not bring the replaced piece back
  // into the saved list.
  if (id == uniform_) uniform_ = replaced_ = -1;
  return NL_ClothesOn.Remove(id);
}

void SkinCustomizationSystem::PutOnUniform(int id) {
  ClothingPiece* p = Piece(id);
  if (!p || uniform_ == id || !NL_ClothesOn.CanWrite()) return;
  // An earlier uniform comes off first, so that Worn below finds the player's own piece and not
  // that uniform.
  if (uniform_ >= 0) TakeOffUniform();
  const ClothingPiece* own = Worn(p->category);
  replaced_ = own && own != p ? own->id : -1;
  // Both fields are set before the list changes. Swapping shirt 3 for uniform 40 removes 3 and
  // then adds 40, and Store adds 3 back to the saved ids at either step.
  uniform_ = id;
  AddClothingPiece(id);
}

void SkinCustomizationSystem::TakeOffUniform() {
  if (uniform_ < 0) return;
  const int u = uniform_, own = replaced_;
  // The fields are cleared before the list changes, so Store saves the list as it stands; the
  // copies above still say what to put back. With no replaced piece, the uniform is simply taken
  // off.
  uniform_ = replaced_ = -1;
  if (own >= 0)
    AddClothingPiece(own);
  else
    RemoveClothingPiece(u);
}

void SkinCustomizationSystem::Record(ClothingPiece& piece) {
  // A piece can be recorded by a list event before Start walks the same list. Without this check
  // its hide entries would be added twice, and a single Forget would leave one set behind.
  if (std::find(recorded_.begin(), recorded_.end(), piece.id) != recorded_.end()) return;
  recorded_.push_back(piece.id);
  D_ClothingPieces[piece.category] = &piece;
  for (ClothingCategory c : piece.categoriesToDisable) categoriesToRemove.push_back(c);
  for (BodyParts b : piece.partsToDisable) partsToRemove.push_back(b);
}

void SkinCustomizationSystem::Forget(ClothingPiece& piece) {
  auto it = std::find(recorded_.begin(), recorded_.end(), piece.id);
  if (it == recorded_.end()) return;
  recorded_.erase(it);
  for (ClothingCategory c : piece.categoriesToDisable) RemoveOne(categoriesToRemove, c);
  for (BodyParts b : piece.partsToDisable) RemoveOne(partsToRemove, b);
  // The category's entry goes just if it still names this piece; another piece recorded there
  // since must stay.
  if (auto d = D_ClothingPieces.find(piece.category); d != D_ClothingPieces.end() && d->second.Get() == &piece)
    D_ClothingPieces.erase(d);
}

void SkinCustomizationSystem::ForgetAll() {
  // Iterates over a copy because Forget erases from recorded_. The final clear drops ids whose
  // piece can no longer be found.
  const std::vector<int> ids = recorded_;
  for (int id : ids)
    if (ClothingPiece* p = Piece(id)) Forget(*p);
  recorded_.clear();
}

void SkinCustomizationSystem::OnListChanged(const eng::NetworkListEvent<std::int32_t>& e) {
  switch (e.Type) {
    case eng::NetworkListChange::Add:
      if (ClothingPiece* p = Piece(e.Value)) Record(*p);
      break;
    case eng::NetworkListChange::Remove:
    case eng::NetworkListChange::RemoveAt:
      // The piece that was taken off is the one whose entries go.
      if (ClothingPiece* p = Piece(e.Value)) Forget(*p);
      break;
    case eng::NetworkListChange::Clear:
      ForgetAll();
      break;
    default:
      eng::Log::Error("Tried to use forbidden function in ClothesOn NetworkList at SkinCustomizationSystem class");
      return;
  }
  // Before Start the change is recorded but not shown, stored or announced; Start shows the result
  // once its maps are ready.
  if (!started_) return;
  UpdateClothingSystem();
  if (StoresClothing()) Store();
  OnClothesChanged.Raise();
}

// Starts from everything shown and then hides, so the outcome follows from the lists and not from
// what was visible before. A category hidden here is still worn: hair under a helmet stays in
// NL_ClothesOn and comes back once the helmet's entries are gone.
void SkinCustomizationSystem::UpdateClothingSystem() {
  for (const auto& ref : bodyParts)
    if (HumanBody* b = ref.Get(); b && !b->GetGameObject().ActiveSelf()) b->GetGameObject().SetActive(true);
  for (const auto& ref : pieces)
    if (ClothingPiece* p = ref.Get()) {
      const bool worn = IsWorn(p->id);
      if (p->GetGameObject().ActiveSelf() != worn) p->GetGameObject().SetActive(worn);
    }
  // Repeated entries do no harm, and a part without a body mesh is skipped. Hiding has to come
  // after the loops above, which would otherwise show the objects again.
  for (BodyParts part : partsToRemove)
    if (auto it = D_BodyParts.find(part); it != D_BodyParts.end())
      if (HumanBody* b = it->second.Get()) b->GetGameObject().SetActive(false);
  for (ClothingCategory c : categoriesToRemove)
    if (ClothingPiece* p = Worn(c)) p->GetGameObject().SetActive(false);
}

}  // namespace game
