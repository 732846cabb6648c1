// The map picture: what it shows is the city's layout where the minimap will put it (the
// picture's frame comes from the same overhead camera), and it is made once, read back on
// later runs, and made again when the city changes or the saved file is spoilt.
#include <gtest/gtest.h>

#include <fstream>

#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/device/Device.h"
#include "engine/render/Camera.h"
#include "engine/render/ImageDecode.h"
#include "engine/render/Texture.h"
#include "game/Enviroment/City/CityGenerator.h"
#include "game/Enviroment/City/CityWorld.h"
#include "game/Minimap/MapRasterizer.h"
#include "game/Minimap/TakeMapPicture.h"
#include "engine/content/Content.h"
#include "game/Enviroment/City/CitySettings.h"
#include "tests/engine/device/TempFolder.h"

namespace game {
namespace {

// The shipped city on a 3 x 3 grid (without its lots), quick to make and to draw.
CitySettings SmallSettings() {
  CitySettings s = LoadCitySettings(eng::Content());
  s.BlockCount = 3;
  s.Size = 400;
  s.Lots.clear();
  return s;
}

const CityLayout& SmallCity() {
  static const CityLayout layout = GenerateCity(SmallSettings());
  return layout;
}

// Lit or in a building's shadow, a pixel keeps its surface's colour at most this much darker.
bool Shows(eng::Rgba seen, eng::Rgba albedo, float slack = 0.04f) {
  for (int i = 0; i < 3; ++i) {
    const float s = i == 0 ? seen.r : i == 1 ? seen.g : seen.b;
    const float a = i == 0 ? albedo.r : i == 1 ? albedo.g : albedo.b;
    if (s < a * 0.5f - slack || s > a + slack) return false;
  }
  return true;
}

class MapPictureTest : public ::testing::Test {
 protected:
  MapPictureTest() : scope_(rt_) {
    tool_ = &BuildMapCamera(rt_, SmallCity());
    // 2 m a pixel keeps the test quick; the client's picture is 0.5 m a pixel.
    tool_->width = tool_->height = 200;
  }
  // The pixel the minimap shows a world point on: the picture spans Size() metres around
  // MiddlePos(), rows from the bottom (south).
  eng::Rgba PixelAt(const eng::Texture2D& t, eng::Vec3 world) const {
    const eng::Vec2 mid = tool_->MiddlePos();
    const float s = tool_->Size();
    const float u = (world.x - (mid.x - s / 2)) / s, v = (world.z - (mid.y - s / 2)) / s;
    return t.GetPixel(static_cast<int>(u * t.Width()), static_cast<int>(v * t.Height()));
  }

  eng::Runtime rt_;
  eng::Runtime::Scope scope_;
  TakeMapPicture* tool_ = nullptr;
};

TEST_F(MapPictureTest, ThePictureShowsTheCityWhereTheMinimapPutsIt) {
  const CityLayout& L = SmallCity();
  EXPECT_EQ(tool_->MiddlePos(), eng::Vec2(L.Bounds().CenterX(), L.Bounds().CenterZ()));
  EXPECT_FLOAT_EQ(tool_->Size(), L.Size);
  {
    // The client's own picture: half a metre a pixel over the whole city.
    TakeMapPicture& full = BuildMapCamera(rt_, L);
    EXPECT_EQ(full.width, static_cast<int>(L.Size / TakeMapPicture::kMetresPerPixel));
    EXPECT_EQ(full.height, full.width);
  }
  const MapView view = ViewOf(*tool_->Camera(), tool_->width, tool_->height);
  auto texture = eng::Texture2D::Create(tool_->width, tool_->height);
  const MapGeometry geometry = CollectCityGeometry(L);
  texture->MutableBytes() = RasterizeMap(geometry, view);
  // The 3D view's baked occlusion (a see-through dark overlay) is no solid face here, and
  // walls that share a material keep their building's colour.
  for (const MapTriangle& t : geometry.triangles) ASSERT_GT(t.color.r + t.color.g + t.color.b, 0.05f);

  // Every building's roof, seen from above where the map has it.
  int roofs = 0;
  for (const CityBuilding& b : L.Buildings) roofs += Shows(PixelAt(*texture, b.Box.Center), b.RoofColor);
  EXPECT_GE(roofs, static_cast<int>(L.Buildings.size() * 9 / 10)) << "of " << L.Buildings.size() << " roofs";
  // The roads between the blocks: asphalt in the middle of the first lane (clear of the lines).
  int asphalt = 0, samples = 0;
  for (const CityRoadSegment& s : L.Segments) {
    const CityRoad& road = L.Roads[static_cast<std::size_t>(s.Road)];
    const float lane = road.MedianWidth * 0.5f + road.LaneWidth * 0.5f;
    const eng::Vec3 at = road.AlongZ ? eng::Vec3(s.Area.CenterX() + lane, 0, s.Area.CenterZ())
                                     : eng::Vec3(s.Area.CenterX(), 0, s.Area.CenterZ() + lane);
    asphalt += Shows(PixelAt(*texture, at), L.Look.Asphalt);
    ++samples;
  }
  EXPECT_GE(asphalt, samples * 9 / 10) << "of " << samples << " road stretches";
  // The square's lawn, between its paths and its plaza.
  const CitySquare& sq = L.Square;
  const eng::Vec3 lawn{sq.Area.MinX + sq.Area.Width() * 0.2f, 0, sq.Area.MinZ + sq.Area.Depth() * 0.2f};
  EXPECT_TRUE(Shows(PixelAt(*texture, lawn), L.Look.Grass) || Shows(PixelAt(*texture, lawn), L.Look.Foliage));
  // North is up and east is right: the picture is not mirrored (a building in the far
  // north-east corner block shows there and not in the north-west one).
  const CityBuilding* ne = nullptr;
  for (const CityBuilding& b : L.Buildings)
    if (!ne || b.Box.Center.x + b.Box.Center.z > ne->Box.Center.x + ne->Box.Center.z) ne = &b;
  ASSERT_NE(ne, nullptr);
  EXPECT_TRUE(Shows(PixelAt(*texture, ne->Box.Center), ne->RoofColor));
}

TEST_F(MapPictureTest, MadeOnceReadBackAndMadeAgainWhenTheCityOrTheFileChanges) {
  eng::testing::TempFolder folder;
  const MapPicture first = LoadOrTakeMapPicture(*tool_, SmallCity(), folder.Path());
  ASSERT_TRUE(first.texture);
  EXPECT_TRUE(first.rendered);
  EXPECT_TRUE(std::filesystem::exists(folder.Path() / TakeMapPicture::kPictureFile));
  EXPECT_EQ(first.middlePos, tool_->MiddlePos());
  EXPECT_FLOAT_EQ(first.size, tool_->Size());

  const MapPicture again = LoadOrTakeMapPicture(*tool_, SmallCity(), folder.Path());
  ASSERT_TRUE(again.texture);
  EXPECT_FALSE(again.rendered) << "read back";
  EXPECT_EQ(again.key, first.key);
  ASSERT_EQ(again.texture->Width(), first.texture->Width());
  int close = 0;
  for (int y = 0; y < 200; y += 7)
    for (int x = 0; x < 200; x += 7) {
      const eng::Rgba a = first.texture->GetPixel(x, y), b = again.texture->GetPixel(x, y);
      close += std::fabs(a.r - b.r) + std::fabs(a.g - b.g) + std::fabs(a.b - b.b) < 0.25f;
    }
  EXPECT_GT(close, 29 * 29 * 9 / 10) << "the same picture, up to the JPEG's loss";

  // Another city (another seed: other buildings): made again.
  CitySettings other = SmallSettings();
  other.Seed += 1;
  const CityLayout changed = GenerateCity(other);
  const MapPicture remade = LoadOrTakeMapPicture(*tool_, changed, folder.Path());
  EXPECT_TRUE(remade.rendered);
  EXPECT_NE(remade.key, first.key);
  // A spoilt file: made again, and good on the next run.
  std::ofstream(folder.Path() / TakeMapPicture::kPictureFile, std::ios::trunc) << "not a picture";
  EXPECT_TRUE(LoadOrTakeMapPicture(*tool_, changed, folder.Path()).rendered);
  EXPECT_FALSE(LoadOrTakeMapPicture(*tool_, changed, folder.Path()).rendered);
  // Another view (a bigger picture) is another picture.
  tool_->width = tool_->height = 240;
  EXPECT_TRUE(LoadOrTakeMapPicture(*tool_, changed, folder.Path()).rendered);

  // A folder that cannot be written still gives this run its picture.
  std::ofstream(folder.Path() / "file") << "x";
  const MapPicture unsaved = LoadOrTakeMapPicture(*tool_, changed, folder.Path() / "file" / "data");
  EXPECT_TRUE(unsaved.texture);
  EXPECT_TRUE(unsaved.rendered);
}

TEST_F(MapPictureTest, TakePictureWritesTheRuntimesCityToTheDataFolder) {
  eng::testing::TempFolder folder;
  EXPECT_FALSE(tool_->TakePicture()) << "no city, no data folder";
  eng::Device::Options o;
  o.dataFolder = folder.Path();
  o.inMemorySettings = true;
  rt_.AddSubsystem<eng::Device>(o);
  auto layout = std::make_shared<const CityLayout>(SmallCity());
  rt_.Build("City", [&](eng::GameObject& go) { go.AddComponent<CityMap>(layout); });
  ASSERT_TRUE(tool_->TakePicture());
  eng::DecodedImage image;
  ASSERT_TRUE(eng::ReadImageFile((folder.Path() / "_Scripts/Minimap/Maptexture/maptexture.jpg").string(), image));
  EXPECT_EQ(image.width, 200);
  EXPECT_EQ(image.height, 200);
  std::string error;
  EXPECT_FALSE(eng::DecodeImage({1, 2, 3}, image, &error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace game
