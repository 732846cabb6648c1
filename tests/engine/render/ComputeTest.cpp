/*
 * Runs compute kernels and checks the buffer or texture they write, then encodes a small picture
 * and decodes it again with stb_image. The first test registers its own kernel on a
 * CpuComputeProgram, while the cloud tests obtain theirs by name and set parameters and target
 * texture together through SetParams. Refused dispatches are checked twice over, by the false
 * result and by the number of errors logged.
 */
#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "engine/render/CloudNoise.h"

namespace eng {
namespace {

TEST(CpuCompute, DispatchRunsEveryThreadOfEveryGroup) {
  CpuComputeProgram p("Count");
  // Groups of 2 x 2 threads dispatched 3 x 2 times give ids 0 to 5 across and 0 to 3 down, so the
  // last thread writes element 3 * 6 + 5 = 23.
  auto buffer = std::make_shared<ComputeBuffer>(6 * 4, sizeof(int));
  const int k = p.AddKernel({"Fill", {2, 2, 1}, {}, [](ComputeProgram& prog, int kernel, const ComputeThread& t) {
                               auto b = prog.GetBuffer(kernel, "out");
                               const int w = 6;
                               // Adding instead of assigning exposes repeated threads: with "add"
                               // at 1, one run leaves 2 and two runs would leave 4.
                               b->As<int>()[t.DispatchThreadId[1] * w + t.DispatchThreadId[0]] += 1 + prog.GetInt("add");
                             }});
  p.SetBuffer(k, "out", buffer);
  p.SetInt("add", 1);
  ASSERT_TRUE(p.Dispatch(k, 3, 2, 1));
  for (int i = 0; i < 24; ++i) EXPECT_EQ(buffer->As<int>()[i], 2) << i;
  LogCapture log;
  EXPECT_FALSE(p.Dispatch(5, 1, 1, 1));
  EXPECT_FALSE(p.Dispatch(k, 0, 1, 1));
  EXPECT_EQ(log.Count(LogKind::Error), 2);
}

class CloudNoiseProgram : public ::testing::Test {
 protected:
  std::unique_ptr<ComputeProgram> program = ComputeProgram::Create(kCloudNoiseProgram);
  std::shared_ptr<Texture2D> texture = Texture2D::Create(1024, 1024);
  void SetParams(float x, float y) {
    program->SetFloat("density", 1);
    program->SetFloat("amount", 0.46f);
    program->SetFloat("alpha", 0.77f);
    program->SetFloat("offsetX", 4.2f);
    program->SetFloat("offsetY", 0);
    program->SetInt("quality", 1);
    program->SetFloat("x", x);
    program->SetFloat("y", y);
    program->SetTexture(0, "res", texture);
  }
};

TEST_F(CloudNoiseProgram, AChunkDispatchFillsExactlyThatChunk) {
  ASSERT_NE(program, nullptr);
  EXPECT_EQ(program->FindKernel("CSMain"), 0);
  SetParams(2, 5);
  const auto rev = texture->Revision();
  ASSERT_TRUE(program->Dispatch(0, 1024 / 32, 1024 / 32, 1));
  EXPECT_GT(texture->Revision(), rev) << "the front end must upload it again";
  int covered = 0, outside = 0;
  float maxAlpha = 0;
  for (int y = 0; y < 1024; y += 8)
    for (int x = 0; x < 1024; x += 8) {
      // Chunks are 128 pixels wide here: chunk (2, 5) starts at 2 * 128 = 256 and 5 * 128 = 640.
      // The step of 8 samples it 16 x 16 times.
      const bool inChunk = x >= 256 && x < 384 && y >= 640 && y < 768;
      const Rgba c = texture->GetPixel(x, y);
      if (inChunk) {
        covered += c.a > 0;
        maxAlpha = std::fmax(maxAlpha, c.a);
      } else {
        outside += c.a > 0 || c.r > 0;
      }
    }
  EXPECT_EQ(outside, 0);
  EXPECT_GT(covered, 16) << "some cloud in the chunk";
  EXPECT_LE(maxAlpha, 0.77f + 1e-2f) << "alpha scales the cover";

  // The same parameters give the same pixels (every peer draws the same sky).
  auto again = Texture2D::Create(1024, 1024);
  program->SetTexture(0, "res", again);
  ASSERT_TRUE(program->Dispatch(0, 32, 32, 1));
  // This compares the whole texture, so the pixels outside the chunk must match as well.
  EXPECT_EQ(again->Bytes(), texture->Bytes());
}

TEST_F(CloudNoiseProgram, RefusesAMismatchedOrMissingTexture) {
  LogCapture log;
  SetParams(0, 0);
  program->SetTexture(0, "res", Texture2D::Create(512, 512));
  EXPECT_FALSE(program->Dispatch(0, 32, 32, 1));
  program->SetTexture(0, "res", nullptr);
  EXPECT_FALSE(program->Dispatch(0, 32, 32, 1));
  // SetParams binds the 1024-pixel texture again, leaving only the position at fault: chunk 8
  // would start at 8 * 128 = 1024, just past the last column.
  SetParams(8, 0);
  EXPECT_FALSE(program->Dispatch(0, 32, 32, 1));
  EXPECT_EQ(log.Count(LogKind::Error), 3);
  EXPECT_EQ(ComputeProgram::Create("NoSuchProgram"), nullptr);
}

}  // namespace
}  // namespace eng

#include <stb_image.h>

#include "engine/render/ImageEncode.h"

namespace eng {
namespace {

TEST(ImageEncode, JpegAndPngKeepThePictureTheRightWayUp) {
  // Bottom half red, top half blue (rows bottom first, as textures hold them).
  auto tex = Texture2D::Create(16, 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) tex->SetPixel(x, y, y < 8 ? Rgba::Red() : Rgba::Blue());
  for (bool jpeg : {true, false}) {
    SCOPED_TRACE(jpeg ? "jpeg" : "png");
    const auto file = jpeg ? EncodeJpeg(*tex) : EncodePng(tex->Bytes(), 16, 16);
    ASSERT_FALSE(file.empty());
    int w = 0, h = 0, n = 0;
    // The final 4 asks for four channels whatever the file holds, so the offsets below suit JPEG,
    // which has no alpha, as well as PNG.
    stbi_uc* px = stbi_load_from_memory(file.data(), static_cast<int>(file.size()), &w, &h, &n, 4);
    ASSERT_NE(px, nullptr);
    EXPECT_EQ(w, 16);
    EXPECT_GT(px[2], 200) << "the file's first row is the top: blue";
    // Row 15 starts at pixel 240, byte 960, which is its red channel. The threshold of 200 leaves
    // room for JPEG loss.
    EXPECT_GT(px[(15 * 16) * 4], 200) << "its last row is the bottom: red";
    stbi_image_free(px);
  }
  EXPECT_TRUE(EncodeJpeg(std::vector<std::uint8_t>(10), 16, 16).empty());
}

}  // namespace
}  // namespace eng
