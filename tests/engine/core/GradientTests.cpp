/*
 * Checks colour gradients, in which colour keys and alpha keys are separate lists, both looked up
 * at the same t and joined into one colour. Most tests use RedToBlue, whose two lists have
 * different times, so that a mix-up between them shows in the result. The remaining tests cover
 * how keys are sorted, clamped or refused, and how the JSON form names a bad field.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>

#include "engine/core/Gradient.h"
#include "engine/core/MathJson.h"

namespace eng {
namespace {

::testing::AssertionResult ColorNear(Rgba a, Rgba b, float tol = 1e-5f) {
  // Comparisons with NaN are false, so a NaN channel makes this a failure and never a match.
  if (std::fabs(a.r - b.r) <= tol && std::fabs(a.g - b.g) <= tol && std::fabs(a.b - b.b) <= tol &&
      std::fabs(a.a - b.a) <= tol) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "(" << a.r << ", " << a.g << ", " << a.b << ", " << a.a << ") vs (" << b.r
                                       << ", " << b.g << ", " << b.b << ", " << b.a << ")";
}

// Red at 0.25 to blue at 0.75, opaque at 0 fading to clear at 1; keys given out of order.
Gradient RedToBlue(GradientMode mode) {
  // The red key's own alpha of 0.3 must not show in a result, because alpha comes from the alpha
  // keys.
  return Gradient({{Rgba::Blue(), 0.75f}, {Rgba(1, 0, 0, 0.3f), 0.25f}}, {{0, 1}, {1, 0}}, mode);
}

TEST(Gradient, WithoutKeysIsWhiteAndOneKeyHolds) {
  EXPECT_EQ(Gradient().Evaluate(0.3f), Rgba::White());
  // Without alpha keys the result is opaque, even though the colour key carries alpha 0.
  const Gradient one({{Rgba(0.2f, 0.4f, 0.6f, 0.0f), 0.5f}}, {});
  for (float t : {0.0f, 0.5f, 1.0f}) EXPECT_TRUE(ColorNear(one.Evaluate(t), {0.2f, 0.4f, 0.6f, 1})) << t;
  // An alpha key is written value first, then time: alpha 0.25 at 0.4. With no colour keys the
  // colour is white.
  const Gradient alphaOnly({}, {{0.25f, 0.4f}});
  EXPECT_TRUE(ColorNear(alphaOnly.Evaluate(0.9f), {1, 1, 1, 0.25f}));
}

TEST(Gradient, BlendAndFixedModes) {
  struct Case {
    GradientMode mode;
    float t;
    Rgba expected;
  };
  // Blend at 0.625 is (0.625 - 0.25) / 0.5 = 0.75 of the way to blue, with alpha 1 - 0.625 =
  // 0.375. Outside 0.25 to 0.75 the colour holds while alpha goes on fading, so 0.1 is pure red at
  // 0.9.
  const Case cases[] = {
      {GradientMode::Blend, -1, {1, 0, 0, 1}},
      {GradientMode::Blend, 0.1f, {1, 0, 0, 0.9f}},
      {GradientMode::Blend, 0.25f, {1, 0, 0, 0.75f}},
      {GradientMode::Blend, 0.5f, {0.5f, 0, 0.5f, 0.5f}},
      {GradientMode::Blend, 0.625f, {0.25f, 0, 0.75f, 0.375f}},
      {GradientMode::Blend, 0.9f, {0, 0, 1, 0.1f}},
      {GradientMode::Blend, 7, {0, 0, 1, 0}},
      // Fixed: the first key at or after t decides; past the last key the last one holds.
      {GradientMode::Fixed, 0.1f, {1, 0, 0, 0}},
      {GradientMode::Fixed, 0.25f, {1, 0, 0, 0}},
      {GradientMode::Fixed, 0.3f, {0, 0, 1, 0}},
      {GradientMode::Fixed, 0.75f, {0, 0, 1, 0}},
      {GradientMode::Fixed, 0.9f, {0, 0, 1, 0}},
      {GradientMode::Fixed, 0, {1, 0, 0, 1}},
  };
  // In Fixed mode each list is searched by itself: at 0.1 the colour key at 0.25 gives red, but
  // the next alpha key is the one at 1, which gives 0. At t = 0 the first alpha key is hit and the
  // result is opaque.
  for (const Case& c : cases) {
    EXPECT_TRUE(ColorNear(RedToBlue(c.mode).Evaluate(c.t), c.expected)) << GradientModeName(c.mode) << " t=" << c.t;
  }
  // NaN gives the same colour as the start of the gradient.
  const Rgba atNaN = RedToBlue(GradientMode::Blend).Evaluate(std::nanf(""));
  EXPECT_TRUE(ColorNear(atNaN, {1, 0, 0, 1}));
}

TEST(Gradient, KeysAreSortedAndClampedAndNonFiniteTimesRefused) {
  const Gradient g = RedToBlue(GradientMode::Blend);
  ASSERT_EQ(g.ColorKeys().size(), 2u);
  EXPECT_EQ(g.ColorKeys()[0].time, 0.25f);
  // Finite times outside 0 to 1 are clamped; only non-finite ones throw.
  const Gradient clamped({{Rgba::Red(), -3}, {Rgba::Blue(), 5}}, {});
  EXPECT_EQ(clamped.ColorKeys()[0].time, 0.0f);
  EXPECT_EQ(clamped.ColorKeys()[1].time, 1.0f);
  EXPECT_THROW(Gradient({{Rgba::Red(), std::nanf("")}}, {}), std::invalid_argument);
  Gradient keep = RedToBlue(GradientMode::Blend);
  // The colour list is acceptable and the alpha list is not, so both must be checked before either
  // is stored; otherwise keep would lose its colours.
  EXPECT_THROW(keep.SetKeys({}, {{1, kInfinity}}), std::invalid_argument);
  EXPECT_EQ(keep, RedToBlue(GradientMode::Blend));  // a refused set changes nothing
}

TEST(GradientJson, RoundTrip) {
  const Gradient g = RedToBlue(GradientMode::Fixed);
  const nlohmann::json j = g;
  EXPECT_EQ(j.at("mode"), "Fixed");
  const Gradient back = nlohmann::json::parse(j.dump()).get<Gradient>();
  EXPECT_EQ(back, g);

  const Gradient minimal =
      nlohmann::json::parse(R"({"colorKeys":[{"color":{"r":0,"g":1,"b":0},"time":0.5}]})").get<Gradient>();
  // The mode and the alpha keys may be left out, and so may the colour's own alpha; the result is
  // then an opaque blend.
  EXPECT_EQ(minimal.Mode(), GradientMode::Blend);
  EXPECT_TRUE(minimal.AlphaKeys().empty());
  EXPECT_TRUE(ColorNear(minimal.Evaluate(0.1f), Rgba::Green()));
}

TEST(GradientJson, MalformedFieldsAreNamed) {
  struct Case {
    const char* text;
    const char* expected;
  };
  // JSON is stricter than the constructor: a time of 2 is refused here, while code that passes it
  // has it clamped to 1. The colorKeys field is required even if empty, and alphaKeys is not.
  const Case cases[] = {
      {R"("red")", "Gradient: expected an object"},
      {R"({"mode":"Smooth","colorKeys":[]})", "Gradient.mode"},
      {R"({"alphaKeys":[]})", "Gradient.colorKeys: missing"},
      {R"({"colorKeys":[{"time":0}]})", "Gradient.colorKeys[0].color: missing"},
      {R"({"colorKeys":[{"color":{"r":1,"b":0},"time":0}]})", "Gradient.colorKeys[0].color.g: missing"},
      {R"({"colorKeys":[{"color":{"r":1,"g":0,"b":0}}]})", "Gradient.colorKeys[0].time: missing"},
      {R"({"colorKeys":[],"alphaKeys":[{"alpha":1,"time":2}]})", "Gradient.alphaKeys[0].time: must lie within 0..1"},
      {R"({"colorKeys":[],"alphaKeys":[{"time":0.5}]})", "Gradient.alphaKeys[0].alpha: missing"},
      {R"({"colorKeys":[],"alphaKeys":{}})", "Gradient.alphaKeys: expected an array"},
  };
  for (const Case& c : cases) {
    try {
      (void)nlohmann::json::parse(c.text).get<Gradient>();
      ADD_FAILURE() << "accepted " << c.text;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace eng
