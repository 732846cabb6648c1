// The on-screen joystick: output range, dead zone, release, and one pointer per stick
// (two fingers on two sticks at once, through the input model).
#include "UiFixture.h"
#include "engine/input/Input.h"

using namespace eng;
using eng::testing::UiFixture;

namespace {

class Sticks : public UiFixture {
 protected:
  // A stick of radius 100 centred at `c`.
  Joystick& MakeStick(Vec2 c) { return At(ui::CreateJoystick(Root(), "Stick"), c, {200, 200}); }
};

void ExpectVec(Vec2 got, Vec2 want, const char* what) {
  EXPECT_NEAR(got.x, want.x, 1e-4f) << what;
  EXPECT_NEAR(got.y, want.y, 1e-4f) << what;
}

}  // namespace

TEST_F(Sticks, OutputFollowsThePointerWithinUnitRangeAndReturnsToZero) {
  Joystick& j = MakeStick({250, 250});
  const struct {
    Vec2 at, want;
  } cases[] = {
      {{250, 250}, {0, 0}},
      {{300, 250}, {0.5f, 0}},
      {{250, 150}, {0, -1}},
      {{450, 250}, {1, 0}},               // beyond the rim: clamped to length 1
      {{350, 350}, {0.70711f, 0.70711f}}, // diagonal beyond the rim
  };
  world_.PointerDown(0, cases[0].at);
  for (auto& c : cases) {
    world_.PointerMove(0, c.at);
    ExpectVec(j.Direction(), c.want, "drag");
  }
  EXPECT_TRUE(j.IsHeld());
  EXPECT_EQ(j.PointerId(), 0);
  world_.UpdateLayout();
  ExpectVec(j.Handle->AnchoredPosition, {70.71068f, 70.71068f}, "handle shows the output");
  world_.PointerUp(0, {350, 350});
  ExpectVec(j.Direction(), {0, 0}, "released");
  EXPECT_FALSE(j.IsHeld());
  ExpectVec(j.Handle->AnchoredPosition, {0, 0}, "handle back at the centre");

  // Pressing already moves the stick (no drag threshold).
  world_.PointerDown(1, {280, 250});
  ExpectVec(j.Direction(), {0.3f, 0}, "press");
  // Disabling releases it.
  j.SetEnabled(false);
  ExpectVec(j.Direction(), {0, 0}, "disabled");
}

TEST_F(Sticks, DeadZoneAndAxisOptions) {
  Joystick& j = MakeStick({250, 250});
  j.DeadZone = 0.2f;
  world_.PointerDown(0, {260, 260});  // length 0.14: inside the dead zone
  ExpectVec(j.Direction(), {0, 0}, "dead zone");
  world_.PointerMove(0, {280, 250});  // 0.3: outside
  ExpectVec(j.Direction(), {0.3f, 0}, "outside the dead zone");
  world_.PointerUp(0, {280, 250});

  j.Axes = JoystickAxes::Horizontal;
  world_.PointerDown(0, {300, 330});
  ExpectVec(j.Direction(), {0.5f, 0}, "horizontal only");
  world_.PointerUp(0, {300, 330});
}

TEST_F(Sticks, SecondPointerOnAHeldStickIsIgnored) {
  Joystick& j = MakeStick({250, 250});
  world_.PointerDown(0, {300, 250});
  world_.PointerDown(1, {250, 200});
  world_.PointerMove(1, {200, 200});
  ExpectVec(j.Direction(), {0.5f, 0}, "first finger keeps it");
  world_.PointerUp(1, {200, 200});
  EXPECT_TRUE(j.IsHeld());
  world_.PointerUp(0, {300, 250});
  EXPECT_FALSE(j.IsHeld());
}

TEST_F(Sticks, TwoFingersDriveTwoSticksAtOnce) {
  InstallUi(rt_);
  Joystick& left = MakeStick({200, 250});
  Joystick& right = MakeStick({800, 250});
  Input& in = Input::Of(rt_);
  in.TouchBegin(0, {200, 250});
  in.TouchBegin(1, {800, 250});
  rt_.Step(0.02f);
  // Both fingers move in the same frame, in interleaved events.
  in.TouchMove(0, {230, 250});
  in.TouchMove(1, {800, 300});
  in.TouchMove(0, {250, 250});
  in.TouchMove(1, {800, 350});
  rt_.Step(0.02f);
  ExpectVec(left.Direction(), {0.5f, 0}, "left stick");
  ExpectVec(right.Direction(), {0, 1}, "right stick");
  EXPECT_EQ(left.PointerId(), 0);
  EXPECT_EQ(right.PointerId(), 1);
  ASSERT_NE(world_.FindPointer(0), nullptr);
  ASSERT_NE(world_.FindPointer(1), nullptr);
  EXPECT_EQ(world_.FindPointer(0)->pointerDrag.Get(), &left.GetGameObject());
  EXPECT_EQ(world_.FindPointer(1)->pointerDrag.Get(), &right.GetGameObject());

  // Lifting the first finger frees only the left stick.
  in.TouchEnd(0, {250, 250});
  in.TouchMove(1, {760, 250});
  rt_.Step(0.02f);
  ExpectVec(left.Direction(), {0, 0}, "left released");
  ExpectVec(right.Direction(), {-0.4f, 0}, "right still held");
  // The right finger crossing over the left stick does not move it.
  in.TouchMove(1, {150, 250});
  rt_.Step(0.02f);
  ExpectVec(left.Direction(), {0, 0}, "left untouched");
  ExpectVec(right.Direction(), {-1, 0}, "right at the rim");
}
