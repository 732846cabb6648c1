/*
 * Checks keyframe curves: values between and beyond the keys, stepped segments, wrap modes, key
 * editing and the JSON form. Expected values are worked out by hand from cubic Hermite
 * interpolation; they are compared with a tolerance where blending or wrapping takes part and
 * mostly exactly where a key's value is held. The JSON tests load curves back and evaluate them,
 * so that a saved curve is shown to behave like the original.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>

#include "engine/core/Curve.h"
#include "engine/core/MathJson.h"

namespace eng {
namespace {

TEST(Curve, EmptyAndSingleKey) {
  const Curve empty;
  EXPECT_EQ(empty.Evaluate(0), 0.0f);
  EXPECT_EQ(empty.Evaluate(-5), 0.0f);
  EXPECT_EQ(empty.Length(), 0.0f);

  // A single key has length 0 and so no period to loop over. The wrap modes and the steep tangents
  // must be ignored and the key's value held for every time.
  Curve one({Keyframe(2, 7, 100, -100)});
  one.SetPreWrap(WrapMode::Loop);
  one.SetPostWrap(WrapMode::PingPong);
  for (float t : {-10.0f, 0.0f, 2.0f, 2.5f, 1e9f}) EXPECT_EQ(one.Evaluate(t), 7.0f) << t;
  EXPECT_EQ(one.Length(), 0.0f);
}

TEST(Curve, LinearHelperAndClampedEnds) {
  const Curve c = Curve::Linear(1, 10, 3, 20);
  struct Case {
    float t, v;
  };
  // The slope is (20 - 10) / (3 - 1) = 5, so t = 1.5 gives 10 + 0.5 * 5 = 12.5. Times outside the
  // keys hold the end values.
  const Case cases[] = {{-100, 10}, {1, 10}, {1.5f, 12.5f}, {2, 15}, {2.9f, 19.5f}, {3, 20}, {50, 20}};
  for (const Case& k : cases) EXPECT_NEAR(c.Evaluate(k.t), k.v, 1e-4f) << k.t;
  EXPECT_EQ(c.Length(), 2.0f);

  const Curve constant = Curve::Constant(4);
  for (float t : {-1.0f, 0.0f, 0.3f, 1.0f, 9.0f}) EXPECT_EQ(constant.Evaluate(t), 4.0f);
  // Equal start and end times leave no interval, and the result is one key instead of two.
  EXPECT_EQ(Curve::Linear(2, 5, 2, 9).KeyCount(), 1);
}

TEST(Curve, HermiteUsesOutTangentLeftInTangentRightScaledByInterval) {
  // On the unit interval the midpoint of a Hermite segment is (v0 + v1) / 2 + (m0 - m1) / 8.
  struct Case {
    float out0, in1, mid;
  };
  // With values 0 and 1, the pair {4, 0} gives 0.5 + 4 / 8 = 1 and {-2, 2} gives 0.5 - 4 / 8 = 0.
  const Case cases[] = {{0, 0, 0.5f}, {4, 0, 1.0f}, {0, 4, 0.0f}, {1, 1, 0.5f}, {-2, 2, 0.0f}};
  for (const Case& c : cases) {
    // The unused tangents (in of the first key, out of the last) must not matter.
    const Curve curve({Keyframe(0, 0, 99, c.out0), Keyframe(1, 1, c.in1, -99)});
    EXPECT_NEAR(curve.Evaluate(0.5f), c.mid, 1e-5f) << c.out0 << " " << c.in1;
  }
  // Tangents are slopes per second: slope 1 on a 2-second interval is a straight line.
  const Curve wide({Keyframe(0, 0, 0, 1), Keyframe(2, 2, 1, 0)});
  // If the tangents were not multiplied by the 2 s interval, t = 0.5 would give 0.40625, while the
  // midpoint t = 1 would be right either way. That is why several times are tried.
  for (float t : {0.25f, 0.5f, 1.0f, 1.7f}) EXPECT_NEAR(wide.Evaluate(t), t, 1e-5f) << t;

  // t = 0.5 is s = 0.25 of the interval, and 3s^2 - 2s^3 = 0.1875 - 0.03125 = 0.15625.
  const Curve ease = Curve::EaseInOut(0, 0, 2, 1);
  EXPECT_NEAR(ease.Evaluate(0.5f), 0.15625f, 1e-5f);  // smooth step at a quarter
  EXPECT_NEAR(ease.Evaluate(1), 0.5f, 1e-5f);
  EXPECT_EQ(ease.Evaluate(2), 1.0f);
}

TEST(Curve, SteppedKeysHoldTheLeftValue) {
  // One non-finite tangent facing the interval is enough to step it: the out tangent of the left
  // key here, the in tangent of the right key in stepIn. Its sign does not matter, and NaN counts
  // too.
  const Curve stepOut({Keyframe(0, 1, 0, kInfinity), Keyframe(1, 5), Keyframe(2, 9)});
  const Curve stepIn({Keyframe(0, 1), Keyframe(1, 5, -kInfinity, 0), Keyframe(2, 9)});
  const Curve stepNaN({Keyframe(0, 1, 0, std::nanf("")), Keyframe(1, 5)});
  // 3e38 * 10 is beyond the float maximum of about 3.4e38, so a finite tangent also ends up as a
  // step.
  const Curve overflow({Keyframe(0, 1, 0, 3e38f), Keyframe(10, 5)});  // tangent x interval overflows
  for (float t : {0.0f, 0.001f, 0.5f, 0.999f}) {
    EXPECT_EQ(stepOut.Evaluate(t), 1.0f) << t;
    EXPECT_EQ(stepIn.Evaluate(t), 1.0f) << t;
    EXPECT_EQ(stepNaN.Evaluate(t), 1.0f) << t;
  }
  EXPECT_EQ(overflow.Evaluate(5), 1.0f);
  EXPECT_EQ(stepOut.Evaluate(1), 5.0f);
  EXPECT_EQ(stepIn.Evaluate(1), 5.0f);
  EXPECT_NEAR(stepOut.Evaluate(1.5f), 7.0f, 1e-5f);  // the next interval is smooth again
}

TEST(Curve, WrapModes) {
  struct Case {
    // pre applies before the first key and post after the last.
    WrapMode pre, post;
    float t, v;
  };
  // Linear from (1, 1) to (3, 3): the value equals the time inside the keys.
  const Case cases[] = {
      {WrapMode::Clamp, WrapMode::Clamp, -4, 1},
      {WrapMode::Clamp, WrapMode::Clamp, 8, 3},
      {WrapMode::Loop, WrapMode::Loop, 4, 2},
      {WrapMode::Loop, WrapMode::Loop, 5.5f, 1.5f},
      {WrapMode::Loop, WrapMode::Loop, 0.5f, 2.5f},
      {WrapMode::Loop, WrapMode::Loop, -2, 2},
      {WrapMode::Loop, WrapMode::Loop, 5, 1},
      {WrapMode::PingPong, WrapMode::PingPong, 4, 2},
      {WrapMode::PingPong, WrapMode::PingPong, 3.5f, 2.5f},
      {WrapMode::PingPong, WrapMode::PingPong, 5, 1},
      {WrapMode::PingPong, WrapMode::PingPong, 0.5f, 1.5f},
      {WrapMode::PingPong, WrapMode::PingPong, 6, 2},
      {WrapMode::Clamp, WrapMode::Loop, -1, 1},
      {WrapMode::Loop, WrapMode::Clamp, 9, 3},
      {WrapMode::Loop, WrapMode::Clamp, 0, 2},
  };
  // The length is 2. Loop shifts by whole lengths, so 5.5 becomes 1.5 and 0.5 becomes 2.5; a time
  // a whole number of lengths past the end, such as 5, reads the first key and not the last.
  // PingPong runs every second pass backwards: 3.5 is 0.5 past the end and reads 3 - 0.5 = 2.5,
  // while 6 is 1 into the next forward pass and reads 2.
  for (const Case& c : cases) {
    Curve curve = Curve::Linear(1, 1, 3, 3);
    curve.SetPreWrap(c.pre);
    curve.SetPostWrap(c.post);
    EXPECT_NEAR(curve.Evaluate(c.t), c.v, 1e-4f) << WrapModeName(c.pre) << "/" << WrapModeName(c.post) << " t=" << c.t;
  }
  Curve loop = Curve::Linear(0, 0, 1, 1);
  loop.SetPostWrap(WrapMode::Loop);
  // An infinite or NaN time has no remainder to wrap with, yet the result must still be a finite
  // number.
  EXPECT_TRUE(std::isfinite(loop.Evaluate(kInfinity)));
  EXPECT_TRUE(std::isfinite(loop.Evaluate(std::nanf(""))));
}

TEST(Curve, KeysStaySortedAndAddKeyRefusesDuplicates) {
  Curve c({Keyframe(3, 30), Keyframe(1, 10), Keyframe(2, 20)});
  ASSERT_EQ(c.KeyCount(), 3);
  EXPECT_EQ(c.Keys()[0].time, 1.0f);
  EXPECT_EQ(c.Keys()[2].time, 3.0f);

  // AddKey returns the index where the key lands. With 0 added the times are 0, 1, 2, 3, so 2.5
  // goes to index 3, and 9 then goes to the end at index 5.
  EXPECT_EQ(c.AddKey(0, 0), 0);
  EXPECT_EQ(c.AddKey(2.5f, 25), 3);
  EXPECT_EQ(c.AddKey(9, 90), 5);
  EXPECT_EQ(c.AddKey(2, 99), -1);  // a key already sits there
  EXPECT_EQ(c.AddKey(std::nanf(""), 1), -1);
  EXPECT_EQ(c.AddKey(kInfinity, 1), -1);
  ASSERT_EQ(c.KeyCount(), 6);
  for (int i = 1; i < c.KeyCount(); ++i) EXPECT_LT(c.Keys()[i - 1].time, c.Keys()[i].time);
  // The refused AddKey(2, 99) has not overwritten the key at that time.
  EXPECT_EQ(c.Keys()[2].value, 20.0f);
  EXPECT_EQ(c.Length(), 9.0f);

  EXPECT_TRUE(c.RemoveKey(0));
  EXPECT_FALSE(c.RemoveKey(-1));
  EXPECT_FALSE(c.RemoveKey(99));
  EXPECT_EQ(c.Keys()[0].time, 1.0f);

  // The constructor and SetKeys throw on a non-finite time, where AddKey returns -1.
  EXPECT_THROW(Curve({Keyframe(std::nanf(""), 1)}), std::invalid_argument);
  EXPECT_THROW(c.SetKeys({Keyframe(0, 1), Keyframe(-kInfinity, 1)}), std::invalid_argument);
  EXPECT_EQ(c.KeyCount(), 5);  // a refused set leaves the keys as they were

  // Keys of equal time make a jump: the later key holds from that time on.
  const Curve jump({Keyframe(0, 0), Keyframe(1, 0), Keyframe(1, 10), Keyframe(2, 10)});
  // The constructor accepts the equal times that AddKey refuses. The intervals on both sides are
  // flat, so nothing blends towards 10 before the jump.
  EXPECT_EQ(jump.Evaluate(0.999f), 0.0f);
  EXPECT_EQ(jump.Evaluate(1), 10.0f);
  EXPECT_EQ(jump.Evaluate(1.5f), 10.0f);
}

TEST(CurveJson, RoundTripKeepsSteppedKeysAndWrapModes) {
  Curve c({Keyframe(0, 1, 0, kInfinity), Keyframe(0.5f, 2.25f, -kInfinity, 3.5f), Keyframe(1.75f, -4, 0.1f, 0.2f)});
  c.SetPreWrap(WrapMode::PingPong);
  c.SetPostWrap(WrapMode::Loop);
  // JSON has no infinite numbers, so stepped tangents are written as strings.
  const std::string text = nlohmann::json(c).dump();
  EXPECT_NE(text.find("\"Infinity\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"-Infinity\""), std::string::npos) << text;
  // Goes through text and not just the json object, so the printed digits must bring back the same
  // floats for the exact comparison below.
  const Curve back = nlohmann::json::parse(text).get<Curve>();
  EXPECT_EQ(back, c);
  for (float t : {-1.0f, 0.25f, 0.7f, 3.0f}) EXPECT_EQ(back.Evaluate(t), c.Evaluate(t));
}

TEST(CurveJson, LoadingSortsKeysAndFillsDefaults) {
  const Curve c = nlohmann::json::parse(R"({"keys":[{"time":2,"value":20},{"time":0,"value":0}]})").get<Curve>();
  ASSERT_EQ(c.KeyCount(), 2);
  EXPECT_EQ(c.Keys()[0].time, 0.0f);
  EXPECT_EQ(c.Keys()[1].inTangent, 0.0f);
  EXPECT_EQ(c.PreWrap(), WrapMode::Clamp);
  EXPECT_EQ(c.PostWrap(), WrapMode::Clamp);
  // Both tangents default to 0, so the midpoint is the plain average of 0 and 20.
  EXPECT_NEAR(c.Evaluate(1), 10.0f, 1e-5f);
}

TEST(CurveJson, MalformedFieldsAreNamed) {
  struct Case {
    const char* text;
    const char* expected;
  };
  // 1e39 is a valid double but too large for a float, so it is refused as not finite. The last
  // four cases give the field's path alone, since the text is searched for within the message.
  const Case cases[] = {
      {R"([])", "Curve: expected an object"},
      {R"({})", "Curve.keys: missing"},
      {R"({"keys":{}})", "Curve.keys: expected an array"},
      {R"({"keys":[{"time":0,"value":1}, 5]})", "Curve.keys[1]: expected an object"},
      {R"({"keys":[{"time":"soon","value":1}]})", "Curve.keys[0].time: expected a finite number"},
      {R"({"keys":[{"time":1e39,"value":1}]})", "Curve.keys[0].time: expected a finite number"},
      {R"({"keys":[{"time":0}]})", "Curve.keys[0].value: missing"},
      {R"({"keys":[{"time":0,"value":1,"inTangent":"steep"}]})", "Curve.keys[0].inTangent"},
      {R"({"keys":[{"time":0,"value":1,"outTangent":[1]}]})", "Curve.keys[0].outTangent"},
      {R"({"keys":[],"preWrap":"Bounce"})", "Curve.preWrap"},
      {R"({"keys":[],"postWrap":3})", "Curve.postWrap"},
  };
  for (const Case& c : cases) {
    try {
      (void)nlohmann::json::parse(c.text).get<Curve>();
      // Reached when the parse succeeds, so it names the text that should have been refused.
      ADD_FAILURE() << "accepted " << c.text;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace eng
