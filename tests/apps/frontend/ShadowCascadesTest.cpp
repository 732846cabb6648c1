// The front end's arithmetic that needs no GL: the colour pipeline's curve and the fitting of
// the sun's shadow cascades to a camera.
#include <cmath>

#include <gtest/gtest.h>

#include "ColorPipeline.h"
#include "ShadowCascades.h"

namespace frontend {
namespace {

using eng::Vec3;

TEST(ColorPipeline, TheCurveIsMonotonicNeverClipsAndSceneColoursShowAsSet) {
  float last = -1;
  for (float x = 0; x < 50; x += 0.05f) {
    const float y = ToneMap(x);
    ASSERT_GE(y, last);
    ASSERT_LE(y, 1.0f);
    if (x < 5) {
      ASSERT_LT(y, 0.9999f) << "highlights still tell apart";
    }
    last = y;
  }
  EXPECT_EQ(ToneMap(0), 0);
  EXPECT_EQ(ToneMap(-3), 0);
  EXPECT_EQ(ToneMap(std::nanf("")), 0);
  EXPECT_GT(ToneMap(1.0f), 0.6f) << "a white wall in the sun stays bright";
  // A display colour turned into a scene value shows as that colour again, at any exposure.
  for (float exposure : {0.5f, 1.0f, 3.0f})
    for (float c : {0.0f, 0.05f, 0.3f, 0.74f, 0.92f}) {
      const eng::Rgba shown = DisplayColorOf(SceneColorFor({c, c, c, 1}, exposure), exposure);
      EXPECT_NEAR(shown.r, c, 2e-3f) << c << " at " << exposure;
    }
  for (float c : {0.0f, 0.02f, 0.2f, 0.5f, 1.0f}) EXPECT_NEAR(LinearToSrgb(SrgbToLinear(c)), c, 1e-5f);
}

CascadeView View(Vec3 eye, Vec3 forward) {
  CascadeView v;
  v.eye = eye;
  v.forward = forward.Normalized();
  v.right = Vec3::Cross(Vec3::Up(), v.forward).Normalized();
  v.up = Vec3::Cross(v.forward, v.right);
  return v;
}

// Every point of the camera's view out to the shadow distance lies in the map of the slice
// that holds its depth; slices grow with distance, and the last ends at the distance.
TEST(ShadowCascades, EachSliceCoversItsPartOfTheView) {
  const Vec3 sun = Vec3(0.22f, -0.93f, 0.3f).Normalized();
  const CascadeView view = View({3, 1.8f, -7}, {0.3f, -0.2f, 1});
  const CascadeSet set = FitCascades(view, sun, 80, 3, 2048);
  ASSERT_EQ(set.count, 3);
  EXPECT_FLOAT_EQ(set.cascades[2].farDepth, 80);
  for (int i = 0; i < 3; ++i) {
    const Cascade& c = set.cascades[i];
    EXPECT_LT(c.nearDepth, c.farDepth);
    if (i > 0) {
      EXPECT_FLOAT_EQ(c.nearDepth, set.cascades[i - 1].farDepth);
      EXPECT_GT(c.farDepth - c.nearDepth, set.cascades[i - 1].farDepth - set.cascades[i - 1].nearDepth);
    }
    EXPECT_NEAR(c.texelWorld, 2 * c.radius / 2048, 1e-5f);
    // Corners of the slice at its near and far depth, and its middle.
    for (float depth : {c.nearDepth, (c.nearDepth + c.farDepth) / 2, c.farDepth})
      for (float sx : {-1.0f, 1.0f})
        for (float sy : {-1.0f, 1.0f}) {
          const Vec3 p = view.eye + view.forward * depth + view.right * (sx * depth * view.tanHalfFovY * view.aspect) +
                         view.up * (sy * depth * view.tanHalfFovY);
          const auto a = c.atlasMatrix.Transform4(p);
          const float u = a[0] / a[3], v = a[1] / a[3], z = a[2] / a[3];
          EXPECT_GE(u, i / 3.0f - 1e-4f) << "slice " << i;
          EXPECT_LE(u, (i + 1) / 3.0f + 1e-4f) << "slice " << i;
          EXPECT_GE(v, -1e-4f);
          EXPECT_LE(v, 1 + 1e-4f);
          EXPECT_GT(z, 0);
          EXPECT_LT(z, 1);
        }
    // A caster up to the reach towards the sun is still in front of the map's near plane.
    const Vec3 high = c.center - sun * (kCasterReach * 0.9f);
    const auto h = c.lightViewProj.Transform4(high);
    EXPECT_GT(h[2] / h[3], -1.0f);
  }
}

// Turning the camera on the spot keeps each slice's map the same size, and moving it by less
// than a texel moves the maps by whole texels: shadow edges do not crawl.
TEST(ShadowCascades, MapsKeepTheirSizeWhenTurningAndStepByWholeTexels) {
  const Vec3 sun = Vec3(0.22f, -0.93f, 0.3f).Normalized();
  const CascadeSet a = FitCascades(View({0, 2, 0}, {1, -0.1f, 0.2f}), sun, 50, 2, 1024);
  const CascadeSet b = FitCascades(View({0, 2, 0}, {-0.4f, -0.3f, 1}), sun, 50, 2, 1024);
  for (int i = 0; i < 2; ++i) EXPECT_FLOAT_EQ(a.cascades[i].radius, b.cascades[i].radius);

  const CascadeSet c = FitCascades(View({0.003f, 2, 0}, {1, -0.1f, 0.2f}), sun, 50, 2, 1024);
  const eng::Mat4 axes = LookAlong(Vec3::Zero(), sun);
  for (int i = 0; i < 2; ++i) {
    const Vec3 pa = axes.MultiplyPoint3x4(a.cascades[i].center), pc = axes.MultiplyPoint3x4(c.cascades[i].center);
    const float texel = a.cascades[i].texelWorld;
    for (float d : {pa.x - pc.x, pa.y - pc.y}) EXPECT_NEAR(d / texel, std::round(d / texel), 1e-2f);
  }
}

TEST(ShadowCascades, NothingToFitGivesNoSlices) {
  const CascadeView v = View({0, 2, 0}, {0, 0, 1});
  EXPECT_EQ(FitCascades(v, {0, -1, 0}, 0, 3, 1024).count, 0);
  EXPECT_EQ(FitCascades(v, {0, -1, 0}, 50, 0, 1024).count, 0);
  EXPECT_EQ(FitCascades(v, {0, 0, 0}, 50, 2, 1024).count, 0);
  EXPECT_EQ(FitCascades(v, {0, -1, 0}, 50, 9, 1024).count, kMaxCascades);
  // A sun straight down still gets a view (no degenerate up vector).
  const CascadeSet down = FitCascades(v, {0, -1, 0}, 30, 1, 512);
  const auto p = down.cascades[0].atlasMatrix.Transform4(v.eye + v.forward * 10);
  EXPECT_TRUE(std::isfinite(p[0]) && std::isfinite(p[1]));
}

}  // namespace
}  // namespace frontend
