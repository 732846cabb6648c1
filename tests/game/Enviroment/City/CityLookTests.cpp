// What the city looks like as data: its painted pictures, the walls cut into bays and floors
// with a door on each front, roofs, and the baked occlusion on the ground.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include "engine/render/Texture.h"
#include "game/Enviroment/City/CityBuildTarget.h"
#include "game/Enviroment/City/CityGenerator.h"
#include "game/Enviroment/City/CityPieceSteps.h"
#include "game/Enviroment/City/CityTextures.h"
#include "tests/game/Enviroment/City/CityTestSupport.h"

namespace game {
namespace {

using eng::Rgba;

struct Stats {
  Rgba mean;
  float spread = 0;  // standard deviation of brightness
};

float Luma(Rgba c) { return 0.299f * c.r + 0.587f * c.g + 0.114f * c.b; }

Stats Measure(eng::Texture2D& t) {
  Stats s;
  double r = 0, g = 0, b = 0, l = 0, l2 = 0;
  const int n = t.Width() * t.Height();
  for (int y = 0; y < t.Height(); ++y)
    for (int x = 0; x < t.Width(); ++x) {
      const Rgba c = t.GetPixel(x, y);
      r += c.r, g += c.g, b += c.b;
      l += Luma(c), l2 += Luma(c) * Luma(c);
    }
  s.mean = {static_cast<float>(r / n), static_cast<float>(g / n), static_cast<float>(b / n), 1};
  s.spread = static_cast<float>(std::sqrt(std::max(0.0, l2 / n - (l / n) * (l / n))));
  return s;
}

// How much the picture jumps across its wrapping edges, against how much neighbouring
// pixels differ on average inside it: a picture that tiles has no seam.
float SeamRatio(eng::Texture2D& t) {
  const int w = t.Width(), h = t.Height();
  double edge = 0, inside = 0;
  for (int y = 0; y < h; ++y) {
    edge += std::fabs(Luma(t.GetPixel(w - 1, y)) - Luma(t.GetPixel(0, y)));
    for (int x = 0; x + 1 < w; ++x) inside += std::fabs(Luma(t.GetPixel(x, y)) - Luma(t.GetPixel(x + 1, y))) / (w - 1);
  }
  for (int x = 0; x < w; ++x) {
    edge += std::fabs(Luma(t.GetPixel(x, h - 1)) - Luma(t.GetPixel(x, 0)));
    for (int y = 0; y + 1 < h; ++y) inside += std::fabs(Luma(t.GetPixel(x, y)) - Luma(t.GetPixel(x, y + 1))) / (h - 1);
  }
  return static_cast<float>(edge / std::max(inside, 1e-6));
}

CityMaterial Textured(CityTexture kind, Rgba color) {
  CityMaterial m{"test", color, 0.2f};
  m.Texture = kind;
  return m;
}

// Every ground and thing picture: made in its colour (its mean close to the design colour),
// with grain (not a flat fill), tiling without a seam, the same every time it is made.
TEST(CityTextures, GroundAndThingPicturesKeepTheirColourTileAndHaveGrain) {
  const CitySettings& s = citytest::ShippedSettings();
  const struct {
    CityTexture kind;
    Rgba color;
    float colorTolerance;
  } cases[] = {
      {CityTexture::Asphalt, s.Asphalt, 0.05f},       {CityTexture::SidewalkTiles, s.SidewalkColor, 0.08f},
      {CityTexture::Kerb, s.KerbColor, 0.08f},        {CityTexture::Grass, s.Grass, 0.1f},
      {CityTexture::Dirt, s.BlockGround, 0.1f},       {CityTexture::Concrete, s.LotGround, 0.08f},
      {CityTexture::Plaster, s.WallColor, 0.06f},     {CityTexture::Bark, s.TrunkColor, 0.1f},
      {CityTexture::Leaves, s.FoliageColor, 0.1f},    {CityTexture::Wood, s.BenchColor, 0.1f},
      {CityTexture::Stone, s.FountainColor, 0.08f},   {CityTexture::PaintedMetal, s.CanopyColor, 0.1f},
      {CityTexture::RoofSlab, {0.54f, 0.54f, 0.54f, 1}, 0.08f}, {CityTexture::RoofTiles, {0.63f, 0.32f, 0.18f, 1}, 0.12f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    auto t = CityTextureFor(Textured(c.kind, c.color));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t, CityTextureFor(Textured(c.kind, c.color))) << "one picture per kind and colour";
    EXPECT_FALSE(t->IsGenerated()) << "painted only when first read";
    const Stats st = Measure(*t);
    EXPECT_NEAR(st.mean.r, c.color.r, c.colorTolerance);
    EXPECT_NEAR(st.mean.g, c.color.g, c.colorTolerance);
    EXPECT_NEAR(st.mean.b, c.color.b, c.colorTolerance);
    EXPECT_GT(st.spread, 0.01f) << "grain, not a flat colour";
    EXPECT_LT(SeamRatio(*t), 3.0f) << "tiles without a seam";
    EXPECT_TRUE(t->Srgb());
    EXPECT_TRUE(t->HasMipmaps());
  }
  EXPECT_EQ(CityTextureFor(Textured(CityTexture::None, s.Asphalt)), nullptr);
  EXPECT_NE(CityTextureFor(Textured(CityTexture::Asphalt, s.Asphalt)),
            CityTextureFor(Textured(CityTexture::Asphalt, s.LotGround)));
}

// The praça's calçada is stones of two colours in bands, near half and half; lane paint is
// mostly paint with the asphalt showing through in places.
TEST(CityTextures, CalcadaWavesAndWornPaint) {
  CityMaterial calcada = Textured(CityTexture::Calcada, {0.85f, 0.81f, 0.75f, 1});
  calcada.Secondary = {0.17f, 0.17f, 0.18f, 1};
  auto t = CityTextureFor(calcada);
  int light = 0, dark = 0;
  for (int y = 0; y < t->Height(); ++y)
    for (int x = 0; x < t->Width(); ++x) {
      const float l = Luma(t->GetPixel(x, y));
      light += l > 0.6f;
      dark += l < 0.25f;
    }
  const float n = static_cast<float>(t->Width() * t->Height());
  EXPECT_GT(light / n, 0.3f);
  EXPECT_GT(dark / n, 0.3f);
  // The bands wave: along one row the colour changes many times.
  int changes = 0;
  bool was = Luma(t->GetPixel(0, t->Height() / 3)) > 0.45f;
  for (int x = 1; x < t->Width(); ++x) {
    const bool now = Luma(t->GetPixel(x, t->Height() / 3)) > 0.45f;
    changes += now != was;
    was = now;
  }
  EXPECT_GE(changes, 4);
  EXPECT_LT(SeamRatio(*t), 3.0f);

  CityMaterial paint = Textured(CityTexture::LanePaint, {0.94f, 0.94f, 0.94f, 1});
  paint.Secondary = {0.23f, 0.23f, 0.24f, 1};
  auto p = CityTextureFor(paint);
  int worn = 0;
  for (int y = 0; y < p->Height(); ++y)
    for (int x = 0; x < p->Width(); ++x) worn += Luma(p->GetPixel(x, y)) < 0.45f;
  EXPECT_GT(worn, 0) << "worn through somewhere";
  EXPECT_LT(worn, p->Width() * p->Height() * 0.35f) << "but mostly paint";
}

// Facade bays serve every wall colour: pale plaster the building's colour tints (alpha 1)
// round windows, doors and frames in their own colours (alpha 0), glass in the window's
// colour. Each style has its own pictures, and the entrance differs from a plain bay.
TEST(CityTextures, FacadeBaysShowWallWindowsAndAnEntrance) {
  const Rgba glass{0.18f, 0.23f, 0.31f, 1};
  for (CityFacadeStyle style : {CityFacadeStyle::Casa, CityFacadeStyle::Sobrado, CityFacadeStyle::Predio}) {
    SCOPED_TRACE(static_cast<int>(style));
    std::map<CityTexture, std::shared_ptr<eng::Texture2D>> parts;
    for (CityTexture part : {CityTexture::FacadeUpper, CityTexture::FacadeGround, CityTexture::FacadeDoor}) {
      CityMaterial m = Textured(part, Rgba::White());
      m.Style = style;
      m.Secondary = glass;
      m.VertexTint = true;
      parts[part] = CityTextureFor(m);
    }
    auto& upper = *parts[CityTexture::FacadeUpper];
    int wallPixels = 0, glassPixels = 0;
    for (int y = 0; y < upper.Height(); ++y)
      for (int x = 0; x < upper.Width(); ++x) {
        const Rgba c = upper.GetPixel(x, y);
        if (c.a > 0.99f) wallPixels += Luma(c) > 0.8f && std::fabs(c.r - c.b) < 0.05f;
        if (c.a < 0.01f) glassPixels += c.b > c.r && Luma(c) < 0.6f;
      }
    const int n = upper.Width() * upper.Height();
    EXPECT_GT(wallPixels, n / 3) << "mostly wall, pale and grey so a tint shows true";
    EXPECT_GT(glassPixels, n / 12) << "and a window, untinted";
    EXPECT_NE(parts[CityTexture::FacadeGround], parts[CityTexture::FacadeDoor]);
    float doorWall = 0, groundWall = 0;
    for (auto [part, sum] : {std::pair{CityTexture::FacadeDoor, &doorWall}, std::pair{CityTexture::FacadeGround, &groundWall}}) {
      auto& t = *parts[part];
      for (int y = 0; y < t.Height(); ++y)
        for (int x = 0; x < t.Width(); ++x) *sum += t.GetPixel(x, y).a;
    }
    EXPECT_GT(std::fabs(doorWall - groundWall), n * 0.02f) << "the entrance is not a plain bay";
  }
}

// Records the meshes of the pieces.
class LookRecorder final : public CityBuildTarget {
 public:
  struct Mesh {
    std::string piece;
    CityVisualMesh mesh;
  };
  std::vector<Mesh> meshes;
  std::string piece;

  void BeginPiece(const std::string& name) override { piece = name; }
  void AddGroundMesh(const CityTriangles&) override {}
  void AddStaticBox(const CityBox&) override {}
  void AddVisualMesh(const CityVisualMesh& m) override { meshes.push_back({piece, m}); }
  void AddNavTriangles(const CityTriangles&, CityNavArea) override {}
  void AddNavObstacle(const CityBox&) override {}
  void MarkNavArea(const CityBox&, CityNavArea) override {}
  void AddLamp(const CityLamp&, const CityLook&) override {}
  void AddMarker(const CityMarker&) override {}
};

class CityLook : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    layout_ = new CityLayout(GenerateCity(citytest::SmallSettings()));
    recorder_ = new LookRecorder();
    BuildCity(*layout_, *recorder_);
  }
  static void TearDownTestSuite() {
    delete recorder_;
    delete layout_;
  }
  static CityLayout* layout_;
  static LookRecorder* recorder_;
};
CityLayout* CityLook::layout_ = nullptr;
LookRecorder* CityLook::recorder_ = nullptr;

// Ground does not throw sun shadows, solids do; attributes line up with the vertices; the
// flat ground's texture coordinates are the world's x and z (so pictures run on from one
// surface into the next).
TEST_F(CityLook, GroundAndSolidsAreApartAndGroundPicturesFollowTheWorld) {
  int flat = 0, solid = 0, checked = 0;
  for (const auto& [piece, m] : recorder_->meshes) {
    ASSERT_EQ(m.Colors.size(), m.Vertices.size()) << piece;
    ASSERT_EQ(m.Uv.size(), m.Vertices.size()) << piece;
    (m.CastShadows ? solid : flat)++;
    if (m.CastShadows) continue;
    for (const auto& part : m.Parts) {
      if (part.Material.Texture != CityTexture::Asphalt && part.Material.Texture != CityTexture::Calcada) continue;
      for (std::uint32_t i : part.Indices) {
        EXPECT_NEAR(m.Uv[i].x, m.Vertices[i].x, 1e-3f);
        EXPECT_NEAR(m.Uv[i].y, m.Vertices[i].z, 1e-3f);
        ++checked;
      }
    }
  }
  EXPECT_GT(flat, 0);
  EXPECT_GT(solid, 0);
  EXPECT_GT(checked, 100);
}

// Walls: a door bay on each building's front and none elsewhere; wall texture coordinates
// count whole bays across; the vertices carry the building's colour; the foot of each wall
// is darkened, the top is not.
TEST_F(CityLook, EveryBuildingHasOneEntranceWholeBaysAndDarkFeet) {
  int doors = 0, darkFeet = 0, lightTops = 0, wallVertices = 0;
  float widestU = 0;
  for (const auto& [piece, m] : recorder_->meshes)
    for (const auto& part : m.Parts) {
      const CityTexture t = part.Material.Texture;
      if (t != CityTexture::FacadeDoor && t != CityTexture::FacadeGround && t != CityTexture::FacadeUpper) continue;
      if (t == CityTexture::FacadeDoor) doors += static_cast<int>(part.Indices.size() / 12);  // two quads per door
      for (std::uint32_t i : part.Indices) {
        ++wallVertices;
        const float u = m.Uv[i].x;
        EXPECT_NEAR(u, std::round(u), 1e-4f) << "bays end at wall corners";
        widestU = std::max(widestU, u);
        EXPECT_TRUE(part.Material.VertexTint);
        if (t == CityTexture::FacadeUpper) lightTops += m.Colors[i].a > 0.99f;  // occlusion rides in alpha
        if (t != CityTexture::FacadeUpper && m.Colors[i].a < 0.7f) ++darkFeet;
      }
    }
  const int buildings = static_cast<int>(layout_->Buildings.size());
  EXPECT_EQ(doors, buildings);
  EXPECT_GT(darkFeet, buildings * 4);
  EXPECT_GT(lightTops, 0);
  EXPECT_GE(widestU, 3.0f);
  EXPECT_GT(wallVertices, 0);
}

// Styles follow height, and the low houses with clay roofs get a gable above their walls.
TEST_F(CityLook, HousesWithClayRoofsHaveGables) {
  std::map<CityFacadeStyle, int> styles;
  for (const CityBuilding& b : layout_->Buildings) styles[detail::FacadeStyleOf(b)]++;
  EXPECT_GT(styles[CityFacadeStyle::Casa], 0);
  EXPECT_GT(styles[CityFacadeStyle::Predio], 0);
  bool gable = false;
  for (const CityBuilding& b : layout_->Buildings)
    if (detail::FacadeStyleOf(b) == CityFacadeStyle::Casa)
      for (const auto& [piece, m] : recorder_->meshes)
        for (const auto& part : m.Parts)
          if (part.Material.Texture == CityTexture::RoofTiles)
            for (std::uint32_t i : part.Indices)
              gable = gable || (FootprintOf(b.Box).Contains(m.Vertices[i]) && m.Vertices[i].y > b.Box.Top() + 0.5f);
  EXPECT_TRUE(gable) << "a ridge above a house's walls";
}

// Baked occlusion: see-through overlays just above the ground, darkest at their inner edge,
// never darker than their darkness, round every building.
TEST_F(CityLook, OcclusionDarkensTheGroundAtTheFootOfThings) {
  int overlays = 0, darkest = 0;
  float most = 0;
  for (const auto& [piece, m] : recorder_->meshes)
    for (const auto& part : m.Parts) {
      if (!part.Material.Overlay) continue;
      EXPECT_FALSE(m.CastShadows);
      for (std::uint32_t i : part.Indices) {
        ++overlays;
        most = std::max(most, m.Colors[i].a);
        darkest += m.Colors[i].a > 0.3f;
        EXPECT_LT(m.Vertices[i].y, layout_->KerbHeight + 0.05f) << "on the ground";
      }
    }
  EXPECT_GT(overlays, static_cast<int>(layout_->Buildings.size()) * 12);
  EXPECT_GT(darkest, 0);
  EXPECT_LE(most, 0.5f);
}

}  // namespace
}  // namespace game
