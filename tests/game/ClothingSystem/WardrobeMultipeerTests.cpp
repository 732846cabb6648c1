// The wardrobe across a room: what the owner wears reaches every peer and a late joiner, the
// server keeps owners to the catalogue and to one piece per category, the owner's device
// brings its clothes back when its character starts again, and the clothing shop dresses the
// local player in front of its camera.
#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/net/NetworkObject.h"
#include "game/ClothingSystem/ChangeClothingPiece.h"
#include "game/ClothingSystem/ClothingPiece.h"
#include "game/ClothingSystem/ClothingShopBlip.h"
#include "game/ClothingSystem/ClothingShopPlace.h"
#include "game/ClothingSystem/SkinCustomizationSystem.h"
#include "game/ClothingSystem/WardrobeContent.h"
#include "game/Entities/EntityController.h"
#include "game/StateMachine/EntityStateMachine/HumanStateMachine/HumanStateMachine.h"
#include "tests/game/support/CharacterRoom.h"

namespace game::test {
namespace {

const WardrobeContent& Shipped() { return *SharedWardrobeContent(); }
int IdOf(std::string_view name) {
  for (std::size_t i = 0; i < Shipped().pieces.size(); ++i)
    if (Shipped().pieces[i].name == name) return static_cast<int>(i);
  ADD_FAILURE() << "no piece " << name;
  return -1;
}

class WardrobeRoom : public CharacterRoom {
 protected:
  static SkinCustomizationSystem* W(Peer& p, std::uint64_t id) { return p.Find<SkinCustomizationSystem>(id); }
  static std::vector<int> Worn(Peer& p, std::uint64_t id) {
    SkinCustomizationSystem* w = W(p, id);
    return w ? std::vector<int>(w->NL_ClothesOn.begin(), w->NL_ClothesOn.end()) : std::vector<int>{};
  }
  static bool Shown(Peer& p, std::uint64_t id, int piece) {
    SkinCustomizationSystem* w = W(p, id);
    return w && w->Piece(piece) && w->Piece(piece)->GetGameObject().ActiveSelf();
  }
  std::uint64_t Dressed(eng::ClientId owner, eng::Vec3 at = {}) {
    const std::uint64_t id = SpawnWalker(owner, at, "DressedCharacter");
    EXPECT_TRUE(WaitReady(id));
    Settle();
    return id;
  }
  void Owner(eng::ClientId owner, std::uint64_t id, const std::function<void(SkinCustomizationSystem&)>& fn) {
    Peer& p = PeerOf(owner);
    On(p, [&] { fn(*W(p, id)); });
    Settle();
  }
};

TEST_F(WardrobeRoom, ANewPlayerWearsTheInitialClothingStoredAsThreeDigitGroups) {
  StartRoom(1);
  const std::uint64_t id = Dressed(1);
  std::vector<int> initial = Shipped().initialClothing;
  for (auto& p : peers_) EXPECT_EQ(Worn(*p, id), initial) << p->rt->Name();
  Peer& owner = Client(1);
  EXPECT_EQ(owner.Settings().GetInt(kSavedClothingSetting), 1);
  EXPECT_EQ(owner.Settings().GetString(kClothesSetting), SkinCustomizationSystem::Encode(initial));
  // The textures it came with are its own, stored and seen alike everywhere.
  for (int piece : initial) {
    const int t = W(owner, id)->Piece(piece)->TextureSelected();
    EXPECT_EQ(owner.Settings().GetInt("clothTexture" + std::to_string(piece)), t);
    EXPECT_EQ(W(Host(), id)->Piece(piece)->TextureSelected(), t);
  }
  // Nothing of the kind is stored on the host for somebody else's character.
  EXPECT_FALSE(Host().Settings().HasKey(kClothesSetting));
}

TEST_F(WardrobeRoom, ChangesReachEveryPeerAndALateJoiner) {
  StartRoom(2);
  const std::uint64_t id = Dressed(1);
  const int cap = IdOf("Boné"), bucket = IdOf("Chapéu de pescador"), tee = IdOf("Camiseta");
  Owner(1, id, [&](SkinCustomizationSystem& w) {
    w.AddClothingPiece(cap);
    w.Piece(tee)->SetTexture(4);
  });
  // Swapping hats: the others see the old one go and the new one come.
  std::vector<std::string> seen;
  On(Client(2), [&] {
    W(Client(2), id)->NL_ClothesOn.OnListChanged.Add([&](const eng::NetworkListEvent<std::int32_t>& e) {
      seen.push_back((e.Type == eng::NetworkListChange::Add ? "add " : "remove ") + std::to_string(e.Value));
    });
  });
  Owner(1, id, [&](SkinCustomizationSystem& w) { w.AddClothingPiece(bucket); });
  EXPECT_EQ(seen, (std::vector<std::string>{"remove " + std::to_string(cap), "add " + std::to_string(bucket)}));
  Peer& late = Join();
  Settle();
  for (auto& p : peers_) {
    SCOPED_TRACE(p->rt->Name());
    EXPECT_TRUE(Shown(*p, id, bucket));
    EXPECT_FALSE(Shown(*p, id, cap));
    EXPECT_TRUE(Shown(*p, id, tee));
    EXPECT_EQ(W(*p, id)->Piece(tee)->TextureSelected(), 4);
  }
  EXPECT_EQ(Worn(late, id), Worn(Client(1), id));
}

TEST_F(WardrobeRoom, TheServerKeepsOwnersToTheCatalogueAndOnePiecePerCategory) {
  StartRoom(2);
  const std::uint64_t id = Dressed(1);
  const std::vector<int> before = Worn(Host(), id);
  const int cap = IdOf("Boné"), bucket = IdOf("Chapéu de pescador"), tee = IdOf("Camiseta");
  eng::LogCapture log;
  // A forged client writes past its own rules: ids out of the catalogue, a second hat, a
  // texture the piece does not have.
  Owner(1, id, [&](SkinCustomizationSystem& w) {
    w.NL_ClothesOn.Add(999);
    w.NL_ClothesOn.Add(-3);
    w.NL_ClothesOn.Add(cap);
    w.NL_ClothesOn.Add(bucket);
    w.Piece(tee)->NV_TextureSelected = 40;
  });
  Settle();
  std::vector<int> expected = before;
  expected.push_back(cap);
  for (Peer* p : {&Host(), &Client(2)}) {
    SCOPED_TRACE(p->rt->Name());
    EXPECT_EQ(Worn(*p, id), expected);
    EXPECT_LT(W(*p, id)->Piece(tee)->TextureSelected(), W(*p, id)->Piece(tee)->TextureCount());
    EXPECT_FALSE(Shown(*p, id, bucket));
  }
  // The writer is put right again.
  EXPECT_EQ(Worn(Client(1), id), expected);
  EXPECT_NE(W(Client(1), id)->Piece(tee)->TextureSelected(), 40);
}

TEST_F(WardrobeRoom, TheOwnersDeviceDressesItsNextCharacterAndSkipsWhatIsBrokenInTheStore) {
  StartRoom(1);
  std::uint64_t id = Dressed(1);
  const int jacket = IdOf("Jaqueta"), cap = IdOf("Boné"), tee = IdOf("Camiseta");
  Owner(1, id, [&](SkinCustomizationSystem& w) {
    w.AddClothingPiece(jacket);
    w.AddClothingPiece(cap);
    w.Piece(cap)->SetTexture(2);
  });
  const std::vector<int> dressed = Worn(Client(1), id);
  On(Host(), [&] { Host().net->GetSpawnedObject(id)->Despawn(true); });
  Settle();
  id = Dressed(1);
  for (auto& p : peers_) {
    EXPECT_EQ(Worn(*p, id), dressed) << p->rt->Name();
    EXPECT_EQ(W(*p, id)->Piece(cap)->TextureSelected(), 2);
  }

  // A store that was tampered with: two hairs, an id past the catalogue, a partial group, and
  // a texture the piece does not have.
  Client(1).Settings().SetString(kClothesSetting, "000001999" + SkinCustomizationSystem::Encode({tee}) + "1");
  Client(1).Settings().SetInt("clothTexture" + std::to_string(tee), 77);
  On(Host(), [&] { Host().net->GetSpawnedObject(id)->Despawn(true); });
  Settle();
  id = Dressed(1);
  const std::vector<int> worn = Worn(Host(), id);
  EXPECT_EQ(std::count(worn.begin(), worn.end(), 0) + std::count(worn.begin(), worn.end(), 1), 1) << "one hair";
  EXPECT_TRUE(std::count(worn.begin(), worn.end(), 1)) << "the last one stored";
  EXPECT_EQ(std::count(worn.begin(), worn.end(), 999), 0);
  EXPECT_TRUE(W(Host(), id)->IsWorn(tee));
  EXPECT_EQ(W(Host(), id)->Piece(tee)->TextureSelected(), 0);
  // What it wears now is what is stored.
  EXPECT_EQ(Client(1).Settings().GetString(kClothesSetting), SkinCustomizationSystem::Encode(worn));
}

TEST_F(WardrobeRoom, TheDeliveryUniformIsNotStoredAndGivesTheOwnJacketBack) {
  StartRoom(1);
  const std::uint64_t id = Dressed(1);
  const int jacket = IdOf("Moletom"), outfit = Shipped().deliveryOutfit;
  Owner(1, id, [&](SkinCustomizationSystem& w) { w.AddClothingPiece(jacket); });
  Owner(1, id, [&](SkinCustomizationSystem& w) { w.PutOnUniform(outfit); });
  EXPECT_TRUE(Shown(Host(), id, outfit));
  EXPECT_FALSE(Shown(Host(), id, jacket));
  const std::vector<int> stored = SkinCustomizationSystem::Decode(Client(1).Settings().GetString(kClothesSetting));
  EXPECT_TRUE(std::count(stored.begin(), stored.end(), jacket)) << "the store keeps the player's own jacket";
  EXPECT_FALSE(std::count(stored.begin(), stored.end(), outfit));
  Owner(1, id, [&](SkinCustomizationSystem& w) { w.TakeOffUniform(); });
  EXPECT_TRUE(Shown(Host(), id, jacket));
  EXPECT_FALSE(Shown(Host(), id, outfit));
}

TEST_F(WardrobeRoom, NobodysCharacterIsDressedByTheServerFromTheShop) {
  StartRoom(1);
  const std::uint64_t npc = Spawn("DressedCharacter", eng::kServerClientId, {4, 0, 0}, false);
  ASSERT_TRUE(WaitReady(npc));
  Settle();
  const std::vector<int> worn = Worn(Host(), npc);
  EXPECT_FALSE(worn.empty());
  for (int piece : worn) EXPECT_TRUE(Shipped().pieces[static_cast<std::size_t>(piece)].inShop);
  EXPECT_EQ(Worn(Client(1), npc), worn);
  EXPECT_FALSE(Host().Settings().HasKey(kClothesSetting)) << "the host's own store is left alone";
}

// The selectors' steps, on the host's own character (the host is a player too).
TEST_F(WardrobeRoom, SelectorsStepRoundTheirPiecesAndThePoliceOneBringsTheHelmet) {
  StartRoom(0);
  const std::uint64_t id = Dressed(eng::kServerClientId);
  SkinCustomizationSystem* w = W(Host(), id);
  On(Host(), [&] {
    eng::GameObject& go = Host().rt->CreateObject("Seletores");
    ChangeClothingPiece& hats = go.AddComponent<ChangeClothingPiece>();
    hats.categoryToChange = ClothingCategory::Hat;
    hats.canRemove = true;
    hats.Refresh();
    const std::vector<int> all = Shipped().PiecesOf(ClothingCategory::Hat, true);
    ASSERT_EQ(hats.pieces, all);
    EXPECT_EQ(hats.Selected, -1);
    // With canRemove: forward from nothing to each hat, then nothing again; back from
    // nothing to the last.
    for (std::size_t i = 0; i < all.size(); ++i) {
      hats.MoveIndexSelected(1);
      EXPECT_EQ(hats.SelectedId(), all[i]);
      EXPECT_TRUE(w->IsWorn(all[i]));
    }
    hats.MoveIndexSelected(1);
    EXPECT_EQ(hats.Selected, -1);
    EXPECT_EQ(w->Worn(ClothingCategory::Hat), nullptr);
    hats.MoveIndexSelected(-1);
    EXPECT_EQ(hats.SelectedId(), all.back());
    // Textures step on the chosen piece.
    const int t = w->Piece(all.back())->TextureSelected();
    hats.MoveIndexTexture(1);
    EXPECT_EQ(w->Piece(all.back())->TextureSelected(), (t + 1) % w->Piece(all.back())->TextureCount());

    // Without canRemove something is always worn.
    ChangeClothingPiece& shirts = go.AddComponent<ChangeClothingPiece>();
    shirts.categoryToChange = ClothingCategory::Shirt;
    shirts.Refresh();
    ASSERT_GE(shirts.Selected, 0);
    shirts.Selected = 0;
    shirts.MoveIndexSelected(-1);
    EXPECT_EQ(shirts.Selected, static_cast<int>(shirts.pieces.size()) - 1);
    shirts.MoveIndexSelected(1);
    EXPECT_EQ(shirts.Selected, 0);
    EXPECT_NE(w->Worn(ClothingCategory::Shirt), nullptr);

    ChangeClothingPiecePolice& police = go.AddComponent<ChangeClothingPiecePolice>();
    police.canRemove = true;
    police.Refresh();
    ASSERT_GE(police.pieces.size(), 2u);
    ASSERT_GE(police.helmet, 0);
    police.MoveIndexSelected(1);  // the plain vest
    EXPECT_FALSE(w->IsWorn(police.helmet));
    police.MoveIndexSelected(1);  // the police vest, with its helmet
    EXPECT_TRUE(w->IsWorn(police.pieces[1]));
    EXPECT_TRUE(w->IsWorn(police.helmet));
    police.MoveIndexSelected(1);  // nothing: the helmet comes off too
    EXPECT_FALSE(w->IsWorn(police.helmet));
    EXPECT_EQ(w->Worn(ClothingCategory::Vest), nullptr);
  });
}

TEST_F(WardrobeRoom, TheShopTakesTheLocalPlayerInAndOutAndOthersSeeTheNewClothes) {
  StartRoom(1);
  for (auto& p : peers_)
    On(*p, [&] {
      p->rt->Build("Loja", [&](eng::GameObject& go) {
        go.GetTransform().SetPosition({10, 0, 0});
        BuildClothingShopPlace(go, Shipped().shop);
      });
    });
  const std::uint64_t id = Dressed(1);
  Peer& c = Client(1);
  ClothingShopBlip* shop = nullptr;
  On(c, [&] { shop = c.rt->FindObjectOfType<ClothingShopBlip>(); });
  ASSERT_NE(shop, nullptr);
  // Walks onto the spot.
  On(c, [&] { T(c, id).SetPosition({10, 0, 0.1f}); });
  ASSERT_TRUE(StepUntil([&] { return shop->Occupied(); }, 60));
  Settle();
  EXPECT_TRUE(E(c, id)->invincible);
  for (auto& p : peers_) EXPECT_EQ(State(*p, id), HumanStates::CustomizingClothing) << p->rt->Name();
  TestCamera* camera = Camera(c);
  EXPECT_FALSE(camera->Enabled());
  EXPECT_LT(eng::Vec3::Distance(camera->GetTransform().Position(), shop->cameraPosition->Position()), 1e-4f);
  // A selector puts a cap on.
  On(c, [&] {
    ChangeClothingPiece& hats = c.rt->CreateObject("Seletor").AddComponent<ChangeClothingPiece>();
    hats.categoryToChange = ClothingCategory::Hat;
    hats.canRemove = true;
    hats.Refresh();
    hats.MoveIndexSelected(1);
  });
  Settle();
  On(c, [&] { shop->SaveAndExit(); });
  Settle();
  EXPECT_TRUE(camera->Enabled());
  EXPECT_FALSE(shop->Occupied());
  for (auto& p : peers_) {
    EXPECT_EQ(State(*p, id), HumanStates::Default) << p->rt->Name();
    EXPECT_TRUE(Shown(*p, id, IdOf("Boné"))) << p->rt->Name();
  }
  const eng::Vec3 out = T(c, id).Position();
  EXPECT_NEAR(out.x, 10, 0.05f);
  EXPECT_NEAR(out.z, ClothingShopBlip::kExitDistance, 0.1f);
  // Standing a metre out, it does not walk straight back in; it is safe at the shop's door
  // and no longer away from it.
  StepSeconds(1);
  EXPECT_FALSE(shop->Occupied());
  EXPECT_TRUE(E(c, id)->invincible);
  On(c, [&] { T(c, id).SetPosition({10, 0, 12}); });
  StepSeconds(0.5f);
  EXPECT_FALSE(E(c, id)->invincible);
}

}  // namespace
}  // namespace game::test
