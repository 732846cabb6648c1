/*
 * Checks when a renderer shares a material and when it holds its own copy, then the defaults and
 * limits of a single material. The fixture puts the same two materials in slots 0 and 1 of each
 * renderer. SharedMaterial only looks at a slot, whereas GetMaterial and Materials first replace a
 * shared entry with a copy, so a test must read the shared state before it calls either of them.
 */
#include <gtest/gtest.h>

#include "engine/core/Runtime.h"
#include "engine/render/Renderer.h"

namespace eng {
namespace {

class MaterialSlots : public ::testing::Test {
 protected:
  Runtime rt;
  std::shared_ptr<Material> paint = Material::Create("Lit", "Paint");
  std::shared_ptr<Material> glass = Material::Create("Lit", "Glass");
  MeshRenderer& MakeRenderer(const char* name) {
    auto& r = rt.CreateObject(name).AddComponent<MeshRenderer>(Mesh::CreatePrimitive(PrimitiveType::Cube));
    r.SetSharedMaterials({paint, glass});
    return r;
  }
};

TEST_F(MaterialSlots, PerObjectCopyNeverLeaksIntoTheSharedMaterial) {
  MeshRenderer& a = MakeRenderer("A");
  MeshRenderer& b = MakeRenderer("B");
  paint->SetColor(Rgba::Red());
  paint->SetFloat("_Wetness", 0.25f);

  // This first call makes the copy, so the red colour and the wetness must be set on the shared
  // material before it.
  Material* own = a.GetMaterial();
  ASSERT_NE(own, nullptr);
  EXPECT_NE(own, paint.get());
  EXPECT_EQ(own->Color(), Rgba::Red()) << "a copy starts with the shared values";
  EXPECT_EQ(own->Name(), "Paint (Instance)");

  // The writes cover colours, a float, a keyword, a texture and its offset, because a copy that
  // shared just one of these stores with the original would leak through it.
  own->SetColor(Rgba::Blue());
  own->SetFloat("_Wetness", 1.0f);
  own->EnableKeyword("_EMISSION");
  own->SetColor("_EmissionColor", Rgba::Yellow());
  own->SetMainTextureOffset({0.5f, 0});
  own->SetTexture("_BaseMap", TextureRef("textures/rust.png"));

  EXPECT_EQ(paint->Color(), Rgba::Red());
  EXPECT_FLOAT_EQ(paint->GetFloat("_Wetness"), 0.25f);
  EXPECT_FALSE(paint->IsKeywordEnabled("_EMISSION"));
  EXPECT_EQ(paint->GetColor("_EmissionColor"), Rgba::Black());
  EXPECT_EQ(paint->MainTextureOffset(), (Vec2{0, 0}));
  EXPECT_EQ(paint->MainTexture(), nullptr);
  EXPECT_EQ(b.SharedMaterial(), paint) << "the other renderer still shares the original";
  EXPECT_EQ(a.SharedMaterial().get(), own) << "slot 0 now holds the copy";

  // A later change of the shared material reaches the sharers, not the copy.
  paint->SetColor(Rgba::Green());
  EXPECT_EQ(b.SharedMaterial()->Color(), Rgba::Green());
  EXPECT_EQ(a.GetMaterial()->Color(), Rgba::Blue());
  EXPECT_EQ(a.GetMaterial(), own) << "the copy is made once";
}

TEST_F(MaterialSlots, SharedAccessAndSlotsCopyOnlyWhatIsAskedFor) {
  MeshRenderer& a = MakeRenderer("A");
  EXPECT_EQ(a.SharedMaterial(), paint);
  EXPECT_FALSE(a.OwnsMaterial(0));

  a.GetMaterial(1)->SetColor(Rgba::Black());
  EXPECT_FALSE(a.OwnsMaterial(0)) << "slot 0 untouched";
  EXPECT_TRUE(a.OwnsMaterial(1));
  EXPECT_EQ(glass->Color(), Rgba::White());

  // Asking for the whole list copies slots that are still shared, even though nothing is written.
  // Slot 0 becomes owned here; slot 1 already was.
  const auto& all = a.Materials();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_NE(all[0], paint);
  EXPECT_TRUE(a.OwnsMaterial(0));

  // Installing a shared material again makes that slot shared (and copied on next access).
  a.SetSharedMaterialAt(0, paint);
  EXPECT_EQ(a.SharedMaterial(), paint);
  EXPECT_FALSE(a.OwnsMaterial(0));
  a.GetMaterial()->SetColor(Rgba::Blue());
  EXPECT_EQ(paint->Color(), Rgba::White());

  // Out of range slots are refused, not created.
  EXPECT_EQ(a.GetMaterial(7), nullptr);
  EXPECT_EQ(a.MaterialCount(), 2);
}

TEST_F(MaterialSlots, MaterialsGivenToSetMaterialsAreTheRenderersOwn) {
  MeshRenderer& a = MakeRenderer("A");
  auto mine = Material::Create();
  // Unlike SetSharedMaterials, this marks the slots as owned, so GetMaterial hands back the same
  // pointer.
  a.SetMaterials({mine});
  EXPECT_EQ(a.GetMaterial(), mine.get()) << "no second copy of a material installed as own";
}

TEST(Material, PropertiesDefaultsAndRevision) {
  Material m;
  EXPECT_EQ(m.Color(), Rgba::White());
  EXPECT_FLOAT_EQ(m.GetFloat("_Smoothness"), 0.5f);
  // A name the material does not know reads as clear, while the unset "_EmissionColor" in the test
  // above reads as black.
  EXPECT_EQ(m.GetColor("_Missing"), Rgba::Clear());
  EXPECT_EQ(m.GetTextureScale("_BaseMap"), (Vec2{1, 1}));
  EXPECT_EQ(m.RenderQueue(), kRenderQueueGeometry);
  EXPECT_EQ(Material("Transparent/Lit").RenderQueue(), kRenderQueueTransparent);
  const auto rev = m.Revision();
  m.EnableKeyword("_EMISSION");
  // Enabling a keyword twice must keep a single entry in the list.
  m.EnableKeyword("_EMISSION");
  EXPECT_TRUE(m.IsKeywordEnabled("_EMISSION"));
  EXPECT_EQ(m.Keywords().size(), 1u);
  EXPECT_GT(m.Revision(), rev);
  m.DisableKeyword("_EMISSION");
  EXPECT_FALSE(m.IsKeywordEnabled("_EMISSION"));
  // Queue values have an upper limit: 9999 is stored as 5000.
  m.SetRenderQueue(9999);
  EXPECT_EQ(m.RenderQueue(), 5000);
}

}  // namespace
}  // namespace eng
