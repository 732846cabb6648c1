// The input model: keys across frames, axes, mouse, touches, typed text, scripted input.
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/input/Input.h"

using namespace eng;

namespace {

constexpr float kFrame = 0.1f;

// held is the state at the end of the frame, while down and up are edges seen during it. They are
// independent: a tap inside one frame reads false, true, true.
struct KeyFrame {
  bool held, down, up;
};

KeyFrame Read(const Input& in, Key k) { return {in.GetKey(k), in.GetKeyDown(k), in.GetKeyUp(k)}; }

// The when text names the step in a failure message, since a failure is reported at these shared
// lines and not at the caller.
void ExpectKey(const Input& in, Key k, KeyFrame want, const char* when) {
  const KeyFrame got = Read(in, k);
  EXPECT_EQ(got.held, want.held) << when;
  EXPECT_EQ(got.down, want.down) << when;
  EXPECT_EQ(got.up, want.up) << when;
}

}  // namespace

TEST(InputKeys, HeldDownAndUpAcrossFrames) {
  Input in;
  // Events are only queued here. They show in the queries after the next Advance, which is what
  // keeps the answers steady for a whole frame.
  in.PressKey(Key::W);
  ExpectKey(in, Key::W, {false, false, false}, "queued, frame not begun");
  in.Advance(kFrame);
  ExpectKey(in, Key::W, {true, true, false}, "frame of the press");
  in.PressKey(Key::W, /*repeat=*/true);
  in.Advance(kFrame);
  ExpectKey(in, Key::W, {true, false, false}, "held with auto-repeat");
  // An auto-repeat does not raise down again. It shows only in this query, and only for one frame,
  // as the next check confirms.
  EXPECT_TRUE(in.GetKeyDownOrRepeat(Key::W));
  in.Advance(kFrame);
  EXPECT_FALSE(in.GetKeyDownOrRepeat(Key::W));
  in.ReleaseKey(Key::W);
  in.Advance(kFrame);
  ExpectKey(in, Key::W, {false, false, true}, "frame of the release");
  in.Advance(kFrame);
  ExpectKey(in, Key::W, {false, false, false}, "after");
  ExpectKey(in, Key::S, {false, false, false}, "other key");
}

TEST(InputKeys, TapWithinOneFrameIsNotLost) {
  Input in;
  in.PressKey(Key::Space);
  in.ReleaseKey(Key::Space);
  in.Advance(kFrame);
  // Both edges are reported although the key is no longer held when the frame begins.
  ExpectKey(in, Key::Space, {false, true, true}, "tap frame");
  // A second press while held is not a second down.
  in.PressKey(Key::T);
  in.Advance(kFrame);
  // This press has no repeat flag, so the model itself must notice that the key is already down.
  in.PressKey(Key::T);
  in.Advance(kFrame);
  ExpectKey(in, Key::T, {true, false, false}, "duplicate press");
}

TEST(InputKeys, ReleaseAllLetsGoOfEverything) {
  Input in;
  in.PressKey(Key::LeftShift);
  in.PressMouseButton(MouseButton::Left);
  in.TouchBegin(3, {10, 10});
  in.Advance(kFrame);
  // ReleaseAll also shows at the next Advance. The key gets a normal up edge, but the touch ends
  // as Canceled and not Ended, so a game can tell an interruption from a lifted finger. It stays
  // listed for that one frame.
  in.ReleaseAll();
  in.Advance(kFrame);
  ExpectKey(in, Key::LeftShift, {false, false, true}, "after release all");
  EXPECT_FALSE(in.GetMouseButton(0));
  ASSERT_NE(in.FindTouch(3), nullptr);
  EXPECT_EQ(in.FindTouch(3)->phase, TouchPhase::Canceled);
  in.Advance(kFrame);
  EXPECT_EQ(in.TouchCount(), 0);
}

TEST(InputKeys, NamesRoundTrip) {
  // Value 0 is left out. Each other key must have a name that parses back to the same key, so two
  // keys sharing one name would fail here.
  for (int k = 1; k < kKeyCount; ++k) {
    const Key key = static_cast<Key>(k);
    const auto parsed = ParseKey(KeyName(key));
    ASSERT_TRUE(parsed.has_value()) << KeyName(key);
    EXPECT_EQ(*parsed, key);
  }
  // "Enter" is accepted as a second spelling of Return. Parsing is case-sensitive, so "w" does not
  // find W, and an unknown name gives no value instead of a default key.
  EXPECT_EQ(ParseKey("Enter"), Key::Return);
  EXPECT_FALSE(ParseKey("w").has_value());
  EXPECT_FALSE(ParseKey("").has_value());
}

TEST(InputAxes, RawAxesFromWasdAndArrows) {
  // Two keys for the same direction do not add up: D with the right arrow gives 1, not 2. The two
  // axes are independent, so W with A gives -1 and 1 without being scaled to unit length.
  struct Case {
    std::vector<Key> held;
    float horizontal, vertical;
  } cases[] = {
      {{Key::D}, 1, 0},
      {{Key::A}, -1, 0},
      {{Key::RightArrow}, 1, 0},
      {{Key::LeftArrow}, -1, 0},
      {{Key::W}, 0, 1},
      {{Key::UpArrow}, 0, 1},
      {{Key::S}, 0, -1},
      {{Key::DownArrow}, 0, -1},
      {{Key::A, Key::D}, 0, 0},  // opposite keys cancel
      {{Key::D, Key::RightArrow}, 1, 0},
      {{Key::W, Key::A}, -1, 1},
      {{Key::Space}, 0, 0},
  };
  for (const Case& c : cases) {
    // A new model for each case keeps keys held in one from leaking into the next.
    Input in;
    for (Key k : c.held) in.PressKey(k);
    in.Advance(kFrame);
    EXPECT_EQ(in.GetAxisRaw("Horizontal"), c.horizontal) << KeyName(c.held[0]);
    EXPECT_EQ(in.GetAxisRaw("Vertical"), c.vertical) << KeyName(c.held[0]);
  }
}

TEST(InputAxes, SmoothedAxisRisesFallsAndSnapsThroughZero) {
  Input in;
  in.PressKey(Key::D);
  std::vector<float> rise;
  for (int i = 0; i < 5; ++i) {
    in.Advance(kFrame);
    rise.push_back(in.GetAxis("Horizontal"));
  }
  // Sensitivity 3 per second, frames of 0.1 s.
  EXPECT_NEAR(rise[0], 0.3f, 1e-5f);
  EXPECT_NEAR(rise[1], 0.6f, 1e-5f);
  EXPECT_NEAR(rise[2], 0.9f, 1e-5f);
  // A fourth step would reach 1.2, so the value is clamped and must be exactly 1, not just close
  // to it.
  EXPECT_EQ(rise[3], 1.0f);
  EXPECT_EQ(rise[4], 1.0f);
  // Reversing jumps through zero at once, then rises the other way.
  in.ReleaseKey(Key::D);
  in.PressKey(Key::A);
  // Both events fall in one frame. The value drops from 1 to 0 and then moves one step of 0.3,
  // giving -0.3. Without the jump it would only have come down to 0.7.
  in.Advance(kFrame);
  EXPECT_NEAR(in.GetAxis("Horizontal"), -0.3f, 1e-5f);
  // Letting go falls back at gravity 3 per second.
  in.ReleaseKey(Key::A);
  in.Advance(kFrame);
  // One step of 0.3 takes -0.3 back to zero.
  EXPECT_NEAR(in.GetAxis("Horizontal"), 0.0f, 1e-5f);
  EXPECT_EQ(in.GetAxisRaw("Horizontal"), 0.0f);
}

TEST(InputAxes, MouseMovementAndWheel) {
  Input in;
  // The first move and frame only set the starting position, so the delta checked below is 130 -
  // 100 = 30 and 80 - 100 = -20.
  in.MoveMouse({100, 100});
  in.Advance(kFrame);
  in.MoveMouse({130, 80});
  in.Scroll({0, 2});
  in.Advance(kFrame);
  EXPECT_EQ(in.MouseDelta(), Vec2(30, -20));
  // The named axes give a tenth of the raw amount: 30 becomes 3, -20 becomes -2 and a wheel step
  // of 2 becomes 0.2.
  EXPECT_NEAR(in.GetAxis("Mouse X"), 3.0f, 1e-5f);
  EXPECT_NEAR(in.GetAxis("Mouse Y"), -2.0f, 1e-5f);
  EXPECT_NEAR(in.GetAxis("Mouse ScrollWheel"), 0.2f, 1e-5f);
  // No new events arrive in this frame, so movement and wheel fall back to zero instead of
  // repeating.
  in.Advance(kFrame);
  EXPECT_EQ(in.GetAxis("Mouse X"), 0.0f);
  EXPECT_EQ(in.MouseScrollDelta(), Vec2(0, 0));
}

TEST(InputAxes, OverridesAndUnknownNames) {
  Input in;
  in.PressKey(Key::D);
  // The override wins over the held D, which alone would give a raw value of 1, and both the
  // smoothed and the raw query return it.
  in.SetAxisOverride("Horizontal", -0.5f);
  in.Advance(kFrame);
  EXPECT_EQ(in.GetAxis("Horizontal"), -0.5f);
  EXPECT_EQ(in.GetAxisRaw("Horizontal"), -0.5f);
  // A changed override is read at once, with no Advance in between.
  in.SetAxisOverride("Horizontal", 7);
  EXPECT_EQ(in.GetAxis("Horizontal"), 1.0f);  // key axes stay in -1..1
  in.ClearAxisOverride("Horizontal");
  in.Advance(kFrame);
  // D was never released, so it counts again once the override is gone.
  EXPECT_EQ(in.GetAxisRaw("Horizontal"), 1.0f);

  LogCapture log;
  EXPECT_EQ(in.GetAxis("Jump"), 0.0f);
  EXPECT_EQ(in.GetAxis("Jump"), 0.0f);
  // An unknown axis reads as zero and is logged once per name, not once per read, so a query made
  // each frame does not flood the log.
  EXPECT_EQ(log.Count(LogKind::Error, "Jump"), 1);
}

TEST(InputTouches, PhasesAndPerFrameMovement) {
  Input in;
  in.TouchBegin(0, {100, 100});
  in.TouchMove(0, {105, 100});  // moves within its first frame
  in.Advance(kFrame);
  ASSERT_EQ(in.TouchCount(), 1);
  Touch t = in.GetTouch(0);
  EXPECT_EQ(t.phase, TouchPhase::Began);
  // The position already includes the early move, but the delta is zero. Later movement is counted
  // from 105, not from 100.
  EXPECT_EQ(t.position, Vec2(105, 100));
  EXPECT_EQ(t.deltaPosition, Vec2(0, 0));

  in.TouchMove(0, {110, 90});
  // Both moves fall in one frame and are merged: 120 - 105 = 15 and 80 - 100 = -20.
  in.TouchMove(0, {120, 80});
  in.Advance(kFrame);
  t = in.GetTouch(0);
  EXPECT_EQ(t.phase, TouchPhase::Moved);
  EXPECT_EQ(t.deltaPosition, Vec2(15, -20));  // the whole frame's movement

  in.Advance(kFrame);
  t = in.GetTouch(0);
  EXPECT_EQ(t.phase, TouchPhase::Stationary);
  EXPECT_EQ(t.deltaPosition, Vec2(0, 0));

  // The end position counts as movement too: 121 - 120 gives a delta of 1 in the Ended frame. The
  // touch is dropped one frame later.
  in.TouchEnd(0, {121, 80});
  in.Advance(kFrame);
  EXPECT_EQ(in.GetTouch(0).phase, TouchPhase::Ended);
  EXPECT_EQ(in.GetTouch(0).deltaPosition, Vec2(1, 0));
  in.Advance(kFrame);
  EXPECT_EQ(in.TouchCount(), 0);
  EXPECT_EQ(in.GetTouch(0).fingerId, 0);  // out of range: a zero touch
}

TEST(InputTouches, TwoFingersStayApartAndQuickTapsReportBothPhases) {
  Input in;
  in.TouchBegin(0, {10, 10});
  in.TouchBegin(1, {500, 10});
  in.Advance(kFrame);
  in.TouchMove(1, {520, 40});
  in.Advance(kFrame);
  // FindTouch looks a touch up by finger id and returns null for an id that is not down, so its
  // result is checked before use.
  ASSERT_NE(in.FindTouch(0), nullptr);
  ASSERT_NE(in.FindTouch(1), nullptr);
  EXPECT_EQ(in.FindTouch(0)->phase, TouchPhase::Stationary);
  EXPECT_EQ(in.FindTouch(1)->deltaPosition, Vec2(20, 30));
  EXPECT_EQ(in.FindTouch(2), nullptr);

  // A tap that begins and ends between two frames: Began, then Ended in the next frame.
  in.TouchBegin(2, {300, 300});
  in.TouchEnd(2, {300, 300});
  in.Advance(kFrame);
  ASSERT_NE(in.FindTouch(2), nullptr);
  EXPECT_EQ(in.FindTouch(2)->phase, TouchPhase::Began);
  in.Advance(kFrame);
  EXPECT_EQ(in.FindTouch(2)->phase, TouchPhase::Ended);
  in.Advance(kFrame);
  EXPECT_EQ(in.FindTouch(2), nullptr);
}

TEST(InputTouches, FirstTouchActsAsMouseWhenSimulating) {
  Input in;
  ASSERT_TRUE(in.SimulateMouseWithTouches());
  // The finger has id 4, which shows that the mouse follows the first finger to land and not a
  // fixed id.
  in.TouchBegin(4, {200, 150});
  in.Advance(kFrame);
  EXPECT_TRUE(in.GetMouseButtonDown(0));
  EXPECT_TRUE(in.GetMouseButton(0));
  EXPECT_EQ(in.MousePosition(), Vec2(200, 150));
  in.TouchBegin(5, {900, 900});  // a second finger does not take the mouse over
  in.TouchMove(4, {210, 150});
  in.Advance(kFrame);
  EXPECT_EQ(in.MousePosition(), Vec2(210, 150));
  in.TouchEnd(4, {210, 150});
  in.Advance(kFrame);
  EXPECT_TRUE(in.GetMouseButtonUp(0));
  EXPECT_FALSE(in.GetMouseButton(0));

  Input off;
  off.SetSimulateMouseWithTouches(false);
  off.TouchBegin(0, {200, 150});
  off.Advance(kFrame);
  EXPECT_FALSE(off.GetMouseButton(0));
  EXPECT_EQ(off.MousePosition(), Vec2(0, 0));
}

TEST(InputText, TypedTextIsPerFrameAndFiltersControls) {
  Input in;
  // The two escaped bytes are one UTF-8 letter and must survive the filter together. Text from
  // both calls is joined in order, and only the newline and tab are dropped.
  in.TypeText("Ol\xC3\xA1");
  in.TypeText("\n\t!");
  in.Advance(kFrame);
  EXPECT_EQ(in.InputString(), "Ol\xC3\xA1!");
  in.Advance(kFrame);
  EXPECT_EQ(in.InputString(), "");
}

namespace {

// Reads the input model from inside the frame, as game code does.
class KeyWatcher : public Component {
 public:
  void Update() override {
    Input& in = Input::Current();
    // A bool adds 0 or 1, so downs counts the frames that saw the down edge.
    downs += in.GetKeyDown(Key::F1);
    if (in.GetKey(Key::F1)) ++heldFrames;
  }
  int downs = 0, heldFrames = 0;
};

}  // namespace

TEST(InputRuntime, InstalledModelAdvancesAtFrameStart) {
  Runtime rt;
  InstallInput(rt);
  InstallInput(rt);  // idempotent: still one advance per frame
  KeyWatcher& w = rt.CreateObject("watcher").AddComponent<KeyWatcher>();
  Input& in = Input::Of(rt);
  EXPECT_TRUE(in.Driven());
  in.PressKey(Key::F1);
  // The press is queued before the first step, so the three frames see one down edge and three
  // held frames. The release takes effect in the fourth frame, so heldFrames stays at 3.
  rt.StepFrames(3, 0.02f);
  in.ReleaseKey(Key::F1);
  rt.StepFrames(2, 0.02f);
  EXPECT_EQ(w.downs, 1);
  EXPECT_EQ(w.heldFrames, 3);
  // 3 + 2 steps give 5. A second install that also advanced the model would give 10.
  EXPECT_EQ(in.FrameNumber(), 5);
}
