/*
 * Checks the tiling noise functions, the small image they can be painted on, and textures whose
 * pixels a callback makes on demand. Noise is compared with itself one or more periods away,
 * images by single pixels and bytes, and the callback by counting its runs while several threads
 * read at once.
 */
#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/render/Texture.h"
#include "engine/render/TextureSynth.h"

namespace eng {
namespace {

TEST(TextureSynth, NoiseAndCellsRepeatWithTheirPeriodAndStayInRange) {
  for (int period : {1, 4, 7}) {
    SCOPED_TRACE(period);
    // Starts below zero so that wrapping of negative coordinates is covered, and steps by
    // fractions so that samples fall inside the lattice cells as well as near their edges.
    for (float x = -3.3f; x < 9; x += 0.37f)
      for (float y = -2.1f; y < 6; y += 0.53f) {
        const float n = TileValueNoise(x, y, period, 5);
        ASSERT_GE(n, 0.0f);
        ASSERT_LE(n, 1.0f);
        EXPECT_NEAR(n, TileValueNoise(x + period, y - period, period, 5), 1e-5f);
        EXPECT_NEAR(TileFbm(x, y, period, 4, 9), TileFbm(x + period, y + 2 * period, period, 4, 9), 1e-5f);
        const CellSample a = TileCells(x, y, period, 0.8f, 3), b = TileCells(x + period, y, period, 0.8f, 3);
        EXPECT_NEAR(a.F1, b.F1, 1e-4f);
        EXPECT_LE(a.F1, a.F2);
        // The cell index is wrapped as well, so a cell keeps its identity and its random value
        // across the seam.
        EXPECT_EQ(a.CellX, b.CellX);
        EXPECT_FLOAT_EQ(a.Random, b.Random);
      }
  }
  // Different seeds give different fields; the same seed the same one.
  EXPECT_NE(TileValueNoise(0.5f, 0.5f, 8, 1), TileValueNoise(0.5f, 0.5f, 8, 2));
  EXPECT_EQ(Hash01(3, 4, 5), Hash01(3, 4, 5));
}

TEST(TextureSynth, ImagesWrapAndBlend) {
  SynthImage img(4, 4);
  img.Set(-1, 5, {1, 0, 0, 1});  // wraps to (3, 1)
  EXPECT_FLOAT_EQ(img.Get(3, 1).r, 1);
  // The amount of 0.5 alone sets the mix: the colour's own alpha of 0.2 neither weakens the blue
  // nor reaches the picture.
  img.Blend(3, 1, {0, 0, 1, 0.2f}, 0.5f);
  const Rgba c = img.Get(3, 1);
  EXPECT_NEAR(c.r, 0.5f, 0.01f);
  EXPECT_NEAR(c.b, 0.5f, 0.01f);
  EXPECT_FLOAT_EQ(c.a, 1) << "blending keeps the picture's alpha";
  std::vector<std::uint8_t> bigger;
  img.CopyTo(bigger, 8, 8);
  ASSERT_EQ(bigger.size(), 8u * 8 * 4);
  // Pixel (7, 3) of the 8 x 8 copy halves to (3, 1) in the 4 x 4 source, the red one; a pixel
  // takes 4 bytes.
  EXPECT_EQ(bigger[(3 * 8 + 7) * 4], img.Bytes()[(1 * 4 + 3) * 4]) << "nearest sample";
}

// A generated texture's pixels are made once, on first read, and not at all when nothing
// reads them; threads reading together see one fill.
TEST(Texture2D, GeneratorRunsOnceOnFirstUse) {
  std::atomic<int> fills{0};
  auto fill = [&fills](int w, int h, std::vector<std::uint8_t>& rgba) {
    ++fills;
    ASSERT_EQ(rgba.size(), static_cast<std::size_t>(w) * h * 4);
    for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<std::uint8_t>(i % 251);
  };
  {
    auto unused = Texture2D::Create(16, 16);
    unused->SetGenerator(fill);
    EXPECT_FALSE(unused->IsGenerated());
  }
  EXPECT_EQ(fills, 0);

  auto t = Texture2D::Create(16, 8);
  const auto revision = t->Revision();
  t->SetGenerator(fill);
  EXPECT_GT(t->Revision(), revision) << "the front end uploads it again";
  std::vector<std::thread> readers;
  // Four threads race for the first read; the count below shows that one of them filled and the
  // others used its pixels.
  for (int i = 0; i < 4; ++i) readers.emplace_back([&] { EXPECT_EQ(t->Bytes()[5], 5); });
  for (auto& r : readers) r.join();
  EXPECT_EQ(fills, 1);
  EXPECT_TRUE(t->IsGenerated());
  // Pixel 1 starts at byte 4, and the fill wrote each byte's index there, so red is 4.
  EXPECT_NEAR(t->GetPixel(1, 0).r, 4 / 255.0f, 1e-6f);
  t->SetPixel(1, 0, Rgba::Black());
  EXPECT_EQ(t->GetPixel(1, 0).r, 0) << "later writes keep the made pixels and change one";
  EXPECT_EQ(t->Bytes()[8], 8);
  EXPECT_EQ(fills, 1);

  // Float textures keep their own pixels.
  auto f = Texture2D::Create(4, 4, TextureFormat::RGBAFloat);
  f->SetGenerator(fill);
  EXPECT_TRUE(f->IsGenerated());
  EXPECT_FALSE(f->Srgb());
}

}  // namespace
}  // namespace eng
