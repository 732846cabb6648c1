// The layout pass: anchors, pivots, stretching, canvas scaling, rotation, layout groups
// and scroll views.
#include <vector>

#include "UiFixture.h"

using namespace eng;
using eng::testing::UiFixture;

namespace {

// Builds small element trees on a 1000 x 500 screen, runs the layout pass and compares the
// resulting screen rectangles with figures worked out by hand. Screen y grows upwards, so a
// rectangle's y is its bottom edge. Tests set anchors, sizes or group settings first and call
// UpdateLayout before reading Layout(), which holds the results of the pass. The canvas scaler
// test needs no world and asks a bare Canvas for its scale, while the scroll view test also counts
// the change events that the passes produce.
class Layout : public UiFixture {};

void ExpectRect(const UiRect& got, const UiRect& want, const char* what) {
  EXPECT_NEAR(got.x, want.x, 1e-3f) << what;
  EXPECT_NEAR(got.y, want.y, 1e-3f) << what;
  EXPECT_NEAR(got.width, want.width, 1e-3f) << what;
  EXPECT_NEAR(got.height, want.height, 1e-3f) << what;
}

}  // namespace

TEST_F(Layout, AnchorsPivotAndSizeGiveTheScreenRectangle) {
  // The size delta is added to the span between the anchors. For the full width strip that is 1000
  // - 40 = 960 wide, and the centred pivot leaves 20 on each side; its pivot y of 1 hangs the 80
  // units from the top, giving y = 420.
  struct Case {
    const char* what;
    Vec2 anchorMin, anchorMax, pivot, position, sizeDelta;
    UiRect want;  // on the 1000 x 500 screen
  } cases[] = {
      {"centred", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, 50}, {450, 225, 100, 50}},
      {"top-left corner", {0, 1}, {0, 1}, {0, 1}, {10, -20}, {100, 50}, {10, 430, 100, 50}},
      {"bottom-right", {1, 0}, {1, 0}, {1, 0}, {0, 0}, {200, 100}, {800, 0, 200, 100}},
      {"full width strip", {0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {-40, 80}, {20, 420, 960, 80}},
      {"stretched", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}, {0, 0, 1000, 500}},
      {"pivot offset", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {0, 0}, {100, 50}, {500, 250, 100, 50}},
  };
  for (const Case& c : cases) {
    RectTransform& r = ui::CreateElement(Root(), c.what);
    r.SetAnchors(c.anchorMin, c.anchorMax);
    r.Pivot = c.pivot;
    r.AnchoredPosition = c.position;
    r.SizeDelta = c.sizeDelta;
    world_.UpdateLayout();
    ExpectRect(r.Layout().screenBounds, c.want, c.what);
  }
  // Stretch with margins, nested in a parent.
  RectTransform& parent = ui::CreateElement(Root(), "Panel");
  parent.Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {400, 200});
  RectTransform& child = ui::CreateElement(parent.GetGameObject(), "Inner");
  // The margins run left, bottom, right, top. The panel covers x 300..700 and y 150..350, so the
  // child starts at 310, 170 and measures 400 - 10 - 30 = 360 by 200 - 20 - 40 = 140.
  child.Stretch(10, 20, 30, 40);
  world_.UpdateLayout();
  ExpectRect(child.Layout().screenBounds, {310, 170, 360, 140}, "stretch with margins");
}

TEST_F(Layout, CanvasScalingRotationAndScale) {
  canvas_.ScaleMode = CanvasScaleMode::ScaleWithScreenSize;
  // Width and height both give a ratio of 2, so the result does not depend on how the two are
  // matched.
  canvas_.ReferenceResolution = {500, 250};  // the screen is twice that
  RectTransform& r = ui::CreateElement(Root(), "Box");
  r.Place({0, 0}, {0, 0}, {10, 10}, {50, 20});
  world_.UpdateLayout();
  EXPECT_FLOAT_EQ(canvas_.ScaleFor(world_.ScreenSize()), 2.0f);
  ExpectRect(r.Layout().screenBounds, {20, 20, 100, 40}, "scaled canvas");
  EXPECT_FLOAT_EQ(r.Layout().screenScale, 2.0f);
  EXPECT_EQ(RectOf(Root()).SizeDelta, Vec2(500, 250)) << "the canvas rectangle is driven to the screen";

  // A rotated child: 90 degrees about its pivot turns 50 x 20 into 20 x 50 on screen.
  canvas_.ScaleMode = CanvasScaleMode::ConstantPixelSize;
  RectTransform& needle = ui::CreateElement(Root(), "Needle");
  needle.Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {50, 20});
  needle.SetRotationZ(90);
  // Scale applies along the element's own axes before the turn: 50 x 20 becomes 100 x 20, then 20
  // x 100 around the centre at 500, 250.
  needle.SetScale({2, 1});
  world_.UpdateLayout();
  ExpectRect(needle.Layout().screenBounds, {490, 200, 20, 100}, "rotated and scaled");
  EXPECT_NEAR(needle.RotationZ(), 90, 1e-3f);
  // Hits follow the rotated shape.
  EXPECT_TRUE(needle.ContainsScreenPoint({500, 290}));
  // This point would lie inside the box if it were not rotated (x 450..550, y 240..260), so the
  // miss shows that the turn is respected.
  EXPECT_FALSE(needle.ContainsScreenPoint({540, 250}));
}

TEST(CanvasScaler, ExpandKeepsTheWholeReferenceOnEveryScreenAndShrinkCoversIt) {
  Canvas c;
  c.ScaleMode = CanvasScaleMode::ScaleWithScreenSize;
  c.ReferenceResolution = {1920, 1080};
  struct Case {
    Vec2 screen;
    float expand, shrink;
  };
  // Expand takes the smaller of the width and height ratios and Shrink the larger. At 800 x 600
  // these are about 0.417 and 0.556.
  const Case cases[] = {
      {{1920, 1080}, 1, 1},           {{800, 600}, 800.0f / 1920, 600.0f / 1080},
      {{2560, 1440}, 4.0f / 3, 4.0f / 3}, {{2400, 1080}, 1, 1.25f},  // a phone's 20:9
      {{1080, 2400}, 0.5625f, 2400.0f / 1080},                      // the phone upright
  };
  for (const Case& k : cases) {
    c.ScreenMatch = CanvasScreenMatch::Expand;
    const float e = c.ScaleFor(k.screen);
    EXPECT_FLOAT_EQ(e, k.expand) << k.screen.x << "x" << k.screen.y;
    // Screen size divided by scale is the canvas size in its own units. For 800 x 600, Expand
    // gives 1920 x 1440 and Shrink 1440 x 1080. The small tolerance absorbs float rounding.
    EXPECT_GE(k.screen.x / e + 1e-3f, 1920) << "the reference's width fits";
    EXPECT_GE(k.screen.y / e + 1e-3f, 1080) << "the reference's height fits";
    c.ScreenMatch = CanvasScreenMatch::Shrink;
    const float s = c.ScaleFor(k.screen);
    EXPECT_FLOAT_EQ(s, k.shrink) << k.screen.x << "x" << k.screen.y;
    EXPECT_LE(k.screen.x / s, 1920 + 1e-3f);
    EXPECT_LE(k.screen.y / s, 1080 + 1e-3f);
  }
  // The blend: width only, height only, and halfway in log space.
  c.ScreenMatch = CanvasScreenMatch::MatchWidthOrHeight;
  c.MatchWidthOrHeight = 0;
  EXPECT_FLOAT_EQ(c.ScaleFor({960, 1080}), 0.5f);
  c.MatchWidthOrHeight = 1;
  EXPECT_FLOAT_EQ(c.ScaleFor({960, 1080}), 1.0f);
  c.MatchWidthOrHeight = 0.5f;
  // The ratios are 2 and 0.5, whose logarithms cancel out to a scale of 1; a plain average would
  // give 1.25.
  EXPECT_NEAR(c.ScaleFor({3840, 540}), 1.0f, 1e-5f);
}

TEST_F(Layout, ElementFollowsAScreenPoint) {
  canvas_.ScaleFactor = 2;  // 2 pixels per canvas unit
  RectTransform& panel = ui::CreateElement(Root(), "Panel");
  panel.Place({1, 1}, {1, 1}, {-50, -50}, {100, 100});
  RectTransform& item = ui::CreateElement(panel.GetGameObject(), "Item");
  // The pivot is the bottom-left corner, so the screen position checked below is also the left
  // edge of the bounds.
  item.Place({0.5f, 0.5f}, {0, 0}, {0, 0}, {10, 10});
  world_.UpdateLayout();
  ASSERT_TRUE(item.SetScreenPosition({300, 120}));
  // Another pass is needed before the bounds show the move.
  world_.UpdateLayout();
  EXPECT_NEAR(item.ScreenPosition().x, 300, 1e-3f);
  EXPECT_NEAR(item.ScreenPosition().y, 120, 1e-3f);
  EXPECT_NEAR(item.Layout().screenBounds.x, 300, 1e-3f);
  // 10 canvas units at 2 pixels each.
  EXPECT_NEAR(item.Layout().screenBounds.width, 20, 1e-3f);
  EXPECT_FALSE(RectOf(Root()).SetScreenPosition({1, 1})) << "a canvas has no parent rectangle";
}

TEST_F(Layout, VerticalGroupStacksChildrenAndFitsItsHeight) {
  RectTransform& list = ui::CreateElement(Root(), "List");
  // The height starts at 0 and comes from the content. With the pivot at the top, the list grows
  // downwards from y = 500.
  list.Place({0, 1}, {0, 1}, {0, 0}, {300, 0});
  LayoutGroup& g = list.GetGameObject().AddComponent<LayoutGroup>();
  g.Kind = LayoutKind::Vertical;
  g.Spacing = 10;
  // Left, right, top, bottom, as the row positions below show.
  g.Padding = {5, 5, 8, 2};
  g.FitContent = true;
  std::vector<RectTransform*> rows;
  for (float h : {40.0f, 60.0f, 20.0f}) {
    RectTransform& r = ui::CreateElement(list.GetGameObject(), "Row");
    // The width of 999 must not survive: the group sets each row to 300 - 5 - 5 = 290 and keeps
    // only the height.
    r.SizeDelta = {999, h};
    rows.push_back(&r);
  }
  RectTransform& hidden = ui::CreateElement(list.GetGameObject(), "Hidden");
  hidden.SizeDelta = {10, 500};
  // An inactive child takes neither height nor spacing; otherwise its 500 would show in the fitted
  // height.
  hidden.GetGameObject().SetActive(false);
  world_.UpdateLayout();
  // Height: 8 + 40 + 10 + 60 + 10 + 20 + 2 = 150, from the top of the screen.
  ExpectRect(list.Layout().screenBounds, {0, 350, 300, 150}, "fitted list");
  // Each row's y is the previous bottom minus spacing and its own height: 500 - 8 - 40 = 452, then
  // 452 - 10 - 60 = 382, then 382 - 10 - 20 = 352.
  ExpectRect(rows[0]->Layout().screenBounds, {5, 452, 290, 40}, "row 0");
  ExpectRect(rows[1]->Layout().screenBounds, {5, 382, 290, 60}, "row 1");
  ExpectRect(rows[2]->Layout().screenBounds, {5, 352, 290, 20}, "row 2");

  g.Kind = LayoutKind::Grid;
  g.CellSize = {90, 30};
  g.Columns = 0;  // as many as fit: (290 + 10) / 100 = 3
  world_.UpdateLayout();
  // The third cell is still on the first line: x = 5 + 2 * (90 + 10) = 205 and y = 500 - 8 - 30 =
  // 462. The cell size replaces the row's own height.
  ExpectRect(rows[2]->Layout().screenBounds, {205, 462, 90, 30}, "grid cell 2");
  // One line of cells: 8 + 30 + 2.
  EXPECT_NEAR(list.Layout().rect.height, 40, 1e-3f);
}

TEST_F(Layout, ScrollViewNormalisedPositionAndItsEvent) {
  // The view covers y 100..400 on screen.
  ScrollRect& view = At(ui::CreateScrollView(Root(), "Rooms"), {500, 250}, {400, 300});
  std::vector<Vec2> events;
  view.OnValueChanged.Add([&events](Vec2 v) { events.push_back(v); });
  RectTransform& content = *view.Content;
  auto addRows = [&](int n) {
    for (int i = 0; i < n; ++i) RectOf(ui::CreateImage(content.GetGameObject(), "Row").GetGameObject()).SizeDelta = {0, 96};
  };
  world_.UpdateLayout();
  EXPECT_TRUE(events.empty());

  // A short list stays at the top; it reads 0 (nothing hidden below) and growing reports it.
  addRows(2);
  // Two rows take 96 + 4 + 96 = 196, which fits in 300.
  world_.UpdateLayout();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events.back().y, 0.0f);

  addRows(8);  // 10 rows of 96 with spacing 4: 996 tall in a 300 view
  world_.UpdateLayout();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_FLOAT_EQ(events.back().y, 1.0f);  // still showing the top
  world_.UpdateLayout();
  EXPECT_EQ(events.size(), 2u) << "nothing changed, nothing reported";

  view.SetVerticalNormalizedPosition(0);
  world_.UpdateLayout();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_NEAR(events.back().y, 0.0f, 1e-5f);
  EXPECT_NEAR(content.Layout().screenBounds.y, 100, 1e-3f) << "bottom of the content at the view's bottom";

  view.SetVerticalNormalizedPosition(0.5f);
  // The new position can be read back without a layout pass in between.
  EXPECT_NEAR(view.VerticalNormalizedPosition(), 0.5f, 1e-4f);
  // Overshooting by dragging is clamped.
  world_.PointerDown(0, {500, 250});
  // The drag is 1750 pixels upwards, while only about 348 of the 696 hidden units are left below,
  // so it must stop at 0.
  world_.PointerMove(0, {500, 2000});
  world_.PointerUp(0, {500, 2000});
  world_.UpdateLayout();
  EXPECT_NEAR(view.VerticalNormalizedPosition(), 0.0f, 1e-5f);
  // The wheel moves towards the top.
  world_.ScrollAt({500, 250}, {0, 1});
  world_.UpdateLayout();
  // One wheel step moves the content 30 units, out of 996 - 300 = 696 that can scroll, starting
  // from the bottom.
  EXPECT_NEAR(view.VerticalNormalizedPosition(), 30.0f / 696.0f, 1e-4f);
}
