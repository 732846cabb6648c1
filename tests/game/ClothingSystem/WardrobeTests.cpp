// The wardrobe on one runtime: its content and the errors of broken copies, the meshes made
// from the skeleton, the stored form of the worn list, textures stepping round, and what each
// combination of worn pieces and outside hide entries leaves visible.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>

#include <nlohmann/json.hpp>

#include "engine/anim/Skeleton.h"
#include "engine/content/Content.h"
#include "engine/content/ContentError.h"
#include "engine/content/ContentReader.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "game/ClothingSystem/ClothingPiece.h"
#include "game/ClothingSystem/HumanBody.h"
#include "game/ClothingSystem/SkinCustomizationSystem.h"
#include "game/ClothingSystem/Wardrobe.h"
#include "game/ClothingSystem/WardrobeContent.h"
#include "game/ClothingSystem/WardrobeMeshes.h"
#include "game/Entities/Human/CharacterTemplate.h"
#include "tests/game/support/CharacterRoom.h"

namespace game::test {
namespace {

using json = nlohmann::json;

// The content all tests here compare against, and the same object the fixture dresses its
// character from. A piece has no stored id to look up: its position in pieces is its id.
const WardrobeContent& Shipped() { return *SharedWardrobeContent(); }

// Searches by name and returns the position, so tests survive a reordered catalogue. ADD_FAILURE
// does not stop the test; a missing name gives -1, which AddClothingPiece refuses.
int IdOf(std::string_view name) {
  for (std::size_t i = 0; i < Shipped().pieces.size(); ++i)
    if (Shipped().pieces[i].name == name) return static_cast<int>(i);
  ADD_FAILURE() << "no piece " << name;
  return -1;
}

TEST(WardrobeContent, ShippedWardrobeLoads) {
  const WardrobeContent& w = Shipped();
  // 22 is the smallest size that has an index 21. It is an ASSERT because the lines below index
  // piece 21 directly.
  ASSERT_GE(w.pieces.size(), 22u);
  // Ids count from 0, so 999 pieces end at id 998. A four-digit id would shift each group after it
  // in the stored text.
  EXPECT_LT(w.pieces.size(), 1000u) << "ids are stored as three digits";
  // The delivery job dresses its riders in piece 21.
  EXPECT_EQ(w.deliveryOutfit, 21);
  EXPECT_EQ(w.pieces[21].name, "Jaqueta iEat");
  EXPECT_FALSE(w.pieces[21].inShop);
  // Every category the brief asks for is there, in several textures.
  for (ClothingCategory c : {ClothingCategory::Shirt, ClothingCategory::Bottom, ClothingCategory::Shoes,
                             ClothingCategory::Hat, ClothingCategory::Hair, ClothingCategory::HelmetRocam}) {
    const std::vector<int> ids = w.PiecesOf(c);
    ASSERT_FALSE(ids.empty()) << ClothingCategoryName(c);
    // The ASSERT above makes ids[0] valid. Just the first piece of the category is checked for
    // several textures, and the helmet is exempt.
    if (c != ClothingCategory::HelmetRocam) EXPECT_GE(w.pieces[static_cast<std::size_t>(ids[0])].textures.size(), 2u);
  }
  // insert returns false in second for a value already in the set, so two initial pieces of one
  // category fail here. A category holds one worn piece, so the second would push out the first.
  std::set<ClothingCategory> initial;
  for (int id : w.initialClothing) EXPECT_TRUE(initial.insert(w.pieces[static_cast<std::size_t>(id)].category).second);
}

TEST(WardrobeContent, BrokenCopiesNameTheFieldThatIsWrong) {
  const json shipped = eng::Content().LoadJson("clothing/wardrobe.json").Json();
  // One change to the content, and the JSON pointer the error must then contain.
  struct Case {
    const char* pointer;
    std::function<void(json&)> breakIt;
  };
  // The indexes refer to the shipped file's order, so moving pieces there means revising these
  // cases. The non-const operator[] of nlohmann::json adds missing array entries instead of
  // failing, so an outdated index would show up as an error at another pointer. The last case adds
  // an unknown key, which must be refused as well.
  const Case cases[] = {
      {"/pieces/0/category", [](json& j) { j["pieces"][0]["category"] = "Capa"; }},
      {"/pieces/0/shape", [](json& j) { j["pieces"][0]["shape"] = "Cartola"; }},
      {"/pieces/0/textures", [](json& j) { j["pieces"][0]["textures"] = json::array(); }},
      {"/pieces/1/textures/0/color", [](json& j) { j["pieces"][1]["textures"][0]["color"] = "azul"; }},
      {"/pieces/5/textures/3/text", [](json& j) { j["pieces"][5]["textures"][3]["text"] = "ÇÃO"; }},
      {"/pieces/29/categoriesToDisable/0", [](json& j) { j["pieces"][29]["categoriesToDisable"][0] = "HelmetRocam"; }},
      {"/pieces/10/partsToDisable/0", [](json& j) { j["pieces"][10]["partsToDisable"][0] = "Tail"; }},
      {"/initialClothing/1", [](json& j) { j["initialClothing"] = {0, 1}; }},
      {"/initialClothing/0", [](json& j) { j["initialClothing"] = {4000}; }},
      {"/deliveryOutfit", [](json& j) { j["deliveryOutfit"] = 400; }},
      {"/shop/selectors/1/category", [](json& j) { j["shop"]["selectors"][1]["category"] = "Hair"; }},
      {"/pieces/2/colour", [](json& j) { j["pieces"][2]["colour"] = "#FFFFFF"; }},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case keeps one breakage from hiding the next: the parser throws at a
    // single field.
    json broken = shipped;
    c.breakIt(broken);
    try {
      ParseWardrobeContent(eng::ContentReader(std::make_shared<const json>(broken), "content/clothing/wardrobe.json"));
      ADD_FAILURE() << c.pointer << ": no error";
    } catch (const eng::ContentError& e) {
      // Both halves matter to whoever edits the content: the pointer finds the field, the name
      // finds the file.
      EXPECT_NE(std::string(e.what()).find(c.pointer), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("wardrobe.json"), std::string::npos) << e.what();
    }
  }
}

TEST(WardrobeStore, ThreeDigitsPerIdAndWhatAStoreThatIsNotOneGivesBack) {
  // Each id is padded to three digits and keeps its place in the list: 3 becomes 003, 12 becomes
  // 012, 21 becomes 021.
  EXPECT_EQ(SkinCustomizationSystem::Encode({3, 12, 21}), "003012021");
  EXPECT_EQ(SkinCustomizationSystem::Encode({}), "");
  struct Case {
    const char* stored;
    std::vector<int> ids;
  };
  const Case cases[] = {
      {"003012021", {3, 12, 21}},
      {"00301202", {3, 12}},   // a partial last group is dropped
      {"0x3012", {}},          // not a number: nothing from there on
      {"0030a1", {3}},
      {"", {}},
      {"999", {999}},          // out of the catalogue: skipped when put on, not here
  };
  // Decode keeps what it read before the first bad group. "0030a1" gives 3 from "003" and stops at
  // "0a1"; "0x3012" fails in its first group, so the well-formed "012" after it is not read.
  for (const Case& c : cases) EXPECT_EQ(SkinCustomizationSystem::Decode(c.stored), c.ids) << c.stored;
}

TEST(ClothingPieceTexture, StepsWrapOnceRoundTheList) {
  struct Case {
    int current, amount, count, expected;
  };
  // Stepping back from 0 in a list of 4 must give 3, where the bare C++ remainder of -1 by 4 would
  // be -1. A step longer than the list wraps too: 0 + 5 in 4 gives 1. With a single texture the
  // index stays 0.
  const Case cases[] = {{0, -1, 4, 3}, {3, 1, 4, 0}, {1, 1, 4, 2}, {0, 1, 1, 0}, {2, -1, 3, 1}, {0, 5, 4, 1}};
  for (const Case& c : cases)
    EXPECT_EQ(ClothingPiece::Wrap(c.current, c.amount, c.count), c.expected) << c.current << " " << c.amount;
}

// ---- Meshes --------------------------------------------------------------------------------------

class WardrobeRuntime : public ::testing::Test {
 protected:
  // The templates are registered before Instantiate asks for one by name. A failed ASSERT in SetUp
  // makes GoogleTest skip the test body, so the tests use character and w without checking them.
  void SetUp() override {
    eng::Runtime::Scope scope(rt);
    rt.AddSubsystem<eng::PhysicsWorld>();
    RegisterCharacterTemplates(rt, SharedCharacterContent());
    rt.Templates().Register("NamePlate", [](eng::GameObject&) {});
    // The character is built first because the wardrobe's meshes are shaped from its skeleton.
    rt.Templates().Register("Dressed", [](eng::GameObject& root) {
      const CharacterContent* c = CharacterContent::Of(root.GetRuntime());
      BuildCharacter(root, *c->Find("Character"), *c->animation);
      BuildWardrobe(root, Shipped());
    });
    character = rt.Instantiate("Dressed", {3, 0, 2});
    ASSERT_NE(character, nullptr);
    rt.StepFrames(2, 1.0f / 60);
    w = character->GetComponent<SkinCustomizationSystem>();
    ASSERT_NE(w, nullptr);
  }
  bool Shown(int id) const { return w->Piece(id)->GetGameObject().ActiveSelf(); }
  bool PartShown(BodyParts part) const { return w->D_BodyParts.at(part)->GetGameObject().ActiveSelf(); }
  // Puts the pieces on in the order given, on top of what is already worn, so callers clear the
  // list first. A failed ASSERT leaves this helper but not the calling test.
  void Wear(std::initializer_list<int> ids) {
    eng::Runtime::Scope scope(rt);
    for (int id : ids) ASSERT_TRUE(w->AddClothingPiece(id)) << id;
  }

  // Owns the objects the two pointers below refer to. GoogleTest makes a new fixture for each
  // test, so clothes and hide entries do not carry over.
  eng::Runtime rt;
  eng::GameObject* character = nullptr;
  SkinCustomizationSystem* w = nullptr;
};

TEST_F(WardrobeRuntime, EveryShapeIsASoundSkinnedMeshThatBendsWithItsBones) {
  eng::Runtime::Scope scope(rt);
  eng::Skeleton* skeleton = character->GetComponentInChildren<eng::Skeleton>(true);
  ASSERT_NE(skeleton, nullptr);
  std::vector<const eng::Transform*> bones;
  // The position in this list is the bone's number, which the meshes' BoneIndex values and
  // ws.Index below both use.
  for (int i = 0; i < skeleton->BoneCount(); ++i) bones.push_back(skeleton->Bone(i));
  const WardrobeSkeleton ws = WardrobeSkeleton::FromBones(character->GetTransform(), bones, "Humanoid");
  for (const std::string& shape : WardrobeShapeNames()) {
    auto mesh = BuildWardrobeMesh(shape, ws);
    EXPECT_GT(mesh->VertexCount(), 8) << shape;
    EXPECT_LT(mesh->VertexCount(), 2000) << shape << ": low-poly";
    EXPECT_EQ(mesh->Validate(), "") << shape;
    EXPECT_EQ(mesh->BindPoses().size(), bones.size()) << shape;
    ASSERT_EQ(mesh->BoneWeights().size(), static_cast<std::size_t>(mesh->VertexCount())) << shape;
    for (const eng::BoneWeight& bw : mesh->BoneWeights()) {
      float sum = 0;
      // A slot with weight 0 is unused, so its index is not checked. The weights must add up to 1,
      // as in 0.7 + 0.3, or the skinned vertex would be scaled as well as moved.
      for (int k = 0; k < 4; ++k) {
        sum += bw.Weight[k];
        if (bw.Weight[k] > 0) ASSERT_LT(bw.BoneIndex[k], static_cast<int>(bones.size())) << shape;
      }
      ASSERT_NEAR(sum, 1, 1e-4f) << shape;
    }
  }
  // Bent at the left elbow, a long sleeve's cuff follows the forearm; its chest stays put.
  auto* sleeve = w->Piece(IdOf("Camisa de manga longa"));
  auto* r = sleeve->GetComponent<eng::SkinnedMeshRenderer>();
  ASSERT_NE(r, nullptr);
  eng::Mesh rest, bent;
  // Baked before the elbow turns, so it serves as the reference. Both bakes come from the same
  // mesh, so equal indexes mean the same vertex.
  r->BakeMesh(rest);
  eng::Transform* elbow = skeleton->Bone("LeftForeArm");
  elbow->SetLocalRotation(eng::Quat::Euler(0, 0, 90));
  r->BakeMesh(bent);
  const int forearm = ws.Index("LeftForeArm"), chest = ws.Index("spine02");
  float cuffMoved = 0, chestMoved = 0;
  const auto& weights = sleeve->GetComponent<eng::SkinnedMeshRenderer>()->SharedMesh()->BoneWeights();
  for (int i = 0; i < rest.VertexCount(); ++i) {
    const std::size_t k = static_cast<std::size_t>(i);
    const float moved = (rest.Vertices()[k] - bent.Vertices()[k]).Magnitude();
    const eng::BoneWeight& bw = weights[k];
    // Takes just the vertices bound almost wholly to one bone. Those blended across a joint move
    // part of the way and would blur the difference between cuff and chest.
    if (bw.BoneIndex[0] == forearm && bw.Weight[0] > 0.99f) cuffMoved = std::max(cuffMoved, moved);
    if (bw.BoneIndex[0] == chest && bw.Weight[0] > 0.99f) chestMoved = std::max(chestMoved, moved);
  }
  // A point at distance r from the axis of a 90 degree turn moves r times 1.41, so 0.15 asks for a
  // cuff vertex more than about 0.11 from the elbow. If no vertex followed the forearm alone, the
  // value would stay 0 and fail.
  EXPECT_GT(cuffMoved, 0.15f) << "the cuff turns round the elbow";
  EXPECT_LT(chestMoved, 1e-4f);
}

TEST_F(WardrobeRuntime, EveryPieceWaitsHiddenWithItsFirstTexture) {
  ASSERT_EQ(w->pieces.size(), Shipped().pieces.size());
  for (std::size_t i = 0; i < w->pieces.size(); ++i) {
    const ClothingPiece* p = w->pieces[i].Get();
    ASSERT_NE(p, nullptr);
    // The id must equal the position, since IdOf returns catalogue positions and Piece is called
    // with them.
    EXPECT_EQ(p->id, i);
    EXPECT_EQ(p->TextureCount(), static_cast<int>(Shipped().pieces[i].textures.size()));
    EXPECT_FALSE(p->GetGameObject().ActiveSelf()) << p->info->name;
  }
  EXPECT_EQ(w->D_BodyParts.size(), static_cast<std::size_t>(kBodyPartCount));
}

// What shows for each combination of worn pieces and hide entries from outside (first
// person, a car seat), as the list of pieces and body parts that must be hidden.
TEST_F(WardrobeRuntime, HidingRules) {
  const int hair = IdOf("Cabelo curto"), cap = IdOf("Boné"), bucket = IdOf("Chapéu de pescador"),
            helmet = IdOf("Capacete ROCAM"), tee = IdOf("Camiseta"), longSleeve = IdOf("Camisa de manga longa"),
            jeans = IdOf("Calça jeans"), shorts = IdOf("Short"), gloves = IdOf("Luvas"), glasses = IdOf("Óculos escuros");
  // The wear order counts when two pieces share a category. Body parts not listed in hiddenParts
  // must be visible, so a rule that hides too much fails as well.
  struct Case {
    const char* name;
    std::vector<int> wear;
    std::vector<ClothingCategory> outsideCategories;
    std::vector<BodyParts> outsideParts;
    std::vector<int> hiddenPieces;
    std::vector<BodyParts> hiddenParts;
  };
  const Case cases[] = {
      {"a helmet hides the hair, the hat and the glasses", {hair, cap, glasses, helmet}, {}, {}, {hair, cap, glasses}, {}},
      {"a t-shirt covers the torso only", {tee, jeans}, {}, {}, {}, {BodyParts::Torso, BodyParts::Legs}},
      {"long sleeves hide the arms", {longSleeve}, {}, {}, {}, {BodyParts::Torso, BodyParts::UpperArms, BodyParts::LowerArms}},
      {"shorts leave the legs", {shorts}, {}, {}, {}, {}},
      {"gloves and an outside entry both hide the hands", {gloves}, {}, {BodyParts::Hands}, {}, {BodyParts::Hands}},
      {"first person hides the head and what is on it", {hair, cap}, {ClothingCategory::Hair, ClothingCategory::Hat},
       {BodyParts::Head}, {hair, cap}, {BodyParts::Head}},
      {"an outside entry for a category not worn hides nothing", {tee}, {ClothingCategory::Backpack}, {}, {}, {BodyParts::Torso}},
      {"a second hat takes the first one's place", {cap, bucket}, {}, {}, {cap}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    eng::Runtime::Scope scope(rt);
    // Clearing takes the last case's pieces off along with their own hide entries, so it comes
    // before the two lists are replaced. Afterwards it could take entries out of the new case's
    // lists.
    w->NL_ClothesOn.Clear();
    w->categoriesToRemove = c.outsideCategories;
    w->partsToRemove = c.outsideParts;
    Wear({});
    for (int id : c.wear) ASSERT_TRUE(w->AddClothingPiece(id));
    // The outside entries were set by plain assignment, so visibility is worked out again before
    // it is checked.
    w->UpdateClothingSystem();
    for (int id : c.wear) {
      const bool hidden = std::count(c.hiddenPieces.begin(), c.hiddenPieces.end(), id) > 0;
      EXPECT_EQ(Shown(id), !hidden) << w->Piece(id)->info->name;
    }
    for (int i = 0; i < kBodyPartCount; ++i) {
      const auto part = static_cast<BodyParts>(i);
      const bool hidden = std::count(c.hiddenParts.begin(), c.hiddenParts.end(), part) > 0;
      EXPECT_EQ(PartShown(part), !hidden) << BodyPartName(part);
    }
  }
}

TEST_F(WardrobeRuntime, TakingOffAPieceUndoesExactlyItsOwnEntries) {
  eng::Runtime::Scope scope(rt);
  const int gloves = IdOf("Luvas"), helmet = IdOf("Capacete ROCAM"), hair = IdOf("Cabelo curto");
  w->NL_ClothesOn.Clear();
  Wear({hair, helmet, gloves});
  // Another part of the game hides the hands as well, for its own reasons.
  w->partsToRemove.push_back(BodyParts::Hands);
  w->UpdateClothingSystem();
  ASSERT_TRUE(w->RemoveClothingPiece(gloves));
  EXPECT_FALSE(PartShown(BodyParts::Hands)) << "still hidden by the other source";
  EXPECT_EQ(std::count(w->partsToRemove.begin(), w->partsToRemove.end(), BodyParts::Hands), 1);
  ASSERT_TRUE(w->RemoveClothingPiece(helmet));
  EXPECT_TRUE(Shown(hair));
  EXPECT_TRUE(w->categoriesToRemove.empty());
  // A correction of the whole list (a clear and the adds) leaves the entries as they were.
  w->NL_ClothesOn.Clear();
  EXPECT_EQ(w->partsToRemove, std::vector<BodyParts>{BodyParts::Hands});
  EXPECT_TRUE(w->D_ClothingPieces.empty());
  Wear({helmet});
  // The count equals the helmet's own entries, so the earlier wearing left none behind and the new
  // one added them once.
  EXPECT_EQ(w->categoriesToRemove.size(), Shipped().pieces[static_cast<std::size_t>(helmet)].categoriesToDisable.size());
}

TEST_F(WardrobeRuntime, IdsOutsideTheCatalogueAreRefused) {
  eng::Runtime::Scope scope(rt);
  const int before = w->NL_ClothesOn.Count();
  EXPECT_FALSE(w->AddClothingPiece(-1));
  // The size is the first id past the end. 999 is refused here although Decode lets it through.
  EXPECT_FALSE(w->AddClothingPiece(static_cast<int>(Shipped().pieces.size())));
  EXPECT_FALSE(w->AddClothingPiece(999));
  EXPECT_EQ(w->NL_ClothesOn.Count(), before);
  ClothingPiece* p = w->Piece(IdOf("Camiseta"));
  EXPECT_FALSE(p->SetTexture(p->TextureCount()));
  EXPECT_FALSE(p->SetTexture(-1));
}

TEST_F(WardrobeRuntime, AUniformGivesTheOwnPieceBackAfterDuty) {
  eng::Runtime::Scope scope(rt);
  // The outfit and the jacket share the Jacket category, so the uniform displaces the jacket and
  // leaves the t-shirt alone.
  const int outfit = Shipped().deliveryOutfit, jacket = IdOf("Jaqueta"), tee = IdOf("Camiseta");
  w->NL_ClothesOn.Clear();
  Wear({tee, jacket});
  w->PutOnUniform(outfit);
  EXPECT_TRUE(w->IsWorn(outfit));
  EXPECT_FALSE(w->IsWorn(jacket));
  EXPECT_TRUE(w->IsWorn(tee));
  w->TakeOffUniform();
  EXPECT_TRUE(w->IsWorn(jacket));
  EXPECT_FALSE(w->IsWorn(outfit));
  // Without a piece of its own in that category, the uniform just comes off.
  ASSERT_TRUE(w->RemoveClothingPiece(jacket));
  w->PutOnUniform(outfit);
  w->TakeOffUniform();
  EXPECT_FALSE(w->IsWorn(outfit));
  EXPECT_EQ(w->Worn(ClothingCategory::Jacket), nullptr);
}

}  // namespace
}  // namespace game::test
