// Sliders and toggles: notifying and silent setters, rounding, pointer control, groups.
#include <vector>

#include "UiFixture.h"

using namespace eng;
using eng::testing::UiFixture;

namespace {

class Widgets : public UiFixture {
 protected:
  Slider& MakeSlider(float min, float max) {
    Slider& s = ui::CreateSlider(Root(), "Slider", min, max);
    // Track from x 100 to 900 (the handle area is inset by 20 on each side).
    At(s, {500, 250}, {840, 40});
    s.OnValueChanged.Add([this](float v) { values.push_back(v); });
    s.OnPointerReleased.Add([this] { ++releases; });
    return s;
  }
  std::vector<float> values;
  int releases = 0;
};

}  // namespace

TEST_F(Widgets, SliderSetWithoutNotifyRaisesNothing) {
  Slider& s = MakeSlider(0, 10);
  s.SetValueWithoutNotify(4);
  EXPECT_EQ(s.Value(), 4);
  EXPECT_TRUE(values.empty());
  s.SetValue(6);
  EXPECT_EQ(values, std::vector<float>{6});
  s.SetValue(6);  // unchanged: no event
  s.SetValue(50); // clamped to 10
  s.SetValue(-3); // clamped to 0
  EXPECT_EQ(values, (std::vector<float>{6, 10, 0}));
  s.SetValueWithoutNotify(7);
  EXPECT_EQ(s.NormalizedValue(), 0.7f);
  EXPECT_EQ(values.size(), 3u);
}

TEST_F(Widgets, SliderWholeNumbersRound) {
  Slider& s = MakeSlider(1, 10);
  s.SetWholeNumbers(true);
  const struct {
    float in, out;
  } cases[] = {{2.4f, 2}, {2.5f, 3}, {2.6f, 3}, {9.7f, 10}, {0.2f, 1}, {11, 10}};
  for (auto c : cases) {
    s.SetValueWithoutNotify(c.in);
    EXPECT_EQ(s.Value(), c.out) << c.in;
  }
  // Turning whole numbers on rounds the current value and notifies.
  Slider& t = MakeSlider(0, 5);
  t.SetValueWithoutNotify(3.7f);
  values.clear();
  t.SetWholeNumbers(true);
  EXPECT_EQ(values, std::vector<float>{4});
  // A narrower range clamps the value and notifies once.
  t.SetRange(0, 2);
  EXPECT_EQ(values, (std::vector<float>{4, 2}));
}

TEST_F(Widgets, SliderFollowsThePointerAndReportsPointerUp) {
  Slider& s = MakeSlider(0, 1);
  world_.PointerDown(0, {700, 250});  // three quarters along the track
  EXPECT_NEAR(s.Value(), 0.75f, 1e-4f);
  world_.PointerMove(0, {300, 250});  // drags without a threshold
  EXPECT_NEAR(s.Value(), 0.25f, 1e-4f);
  world_.PointerMove(0, {2000, 250});  // beyond the end
  EXPECT_EQ(s.Value(), 1.0f);
  EXPECT_EQ(releases, 0);
  world_.PointerUp(0, {2000, 250});  // released outside: still reported
  EXPECT_EQ(releases, 1);
  EXPECT_EQ(values.size(), 3u);

  // The handle shows the value.
  world_.UpdateLayout();
  EXPECT_NEAR(s.HandleRect->Layout().screenBounds.Center().x, 900, 1e-3f);
  // A disabled slider does not move.
  s.SetInteractable(false);
  world_.PointerDown(0, {100, 250});
  world_.PointerUp(0, {100, 250});
  EXPECT_EQ(s.Value(), 1.0f);
}

TEST_F(Widgets, TogglesNotifyAndGroupsKeepOneOn) {
  ToggleGroup& group = Root().AddComponent<ToggleGroup>();
  std::vector<Toggle*> toggles;
  std::vector<std::pair<int, bool>> events;
  for (int i = 0; i < 3; ++i) {
    Toggle& t = At(ui::CreateToggle(Root(), "T", "Opção"), {200.0f + 300.0f * static_cast<float>(i), 250}, {200, 48});
    t.SetGroup(&group);
    t.OnValueChanged.Add([&events, i](bool on) { events.emplace_back(i, on); });
    toggles.push_back(&t);
  }
  toggles[0]->SetIsOnWithoutNotify(true);
  EXPECT_TRUE(events.empty());
  EXPECT_TRUE(toggles[0]->Checkmark->Enabled());

  // Clicking the box of the second turns it on and the first off.
  world_.UpdateLayout();
  Click(RectOf(toggles[1]->TargetGraphic->GetGameObject()).Layout().screenBounds.Center());
  EXPECT_TRUE(toggles[1]->IsOn());
  EXPECT_FALSE(toggles[0]->IsOn());
  EXPECT_FALSE(toggles[0]->Checkmark->Enabled());
  EXPECT_EQ(events, (std::vector<std::pair<int, bool>>{{0, false}, {1, true}}));

  // The last one on cannot be switched off unless the group allows it.
  toggles[1]->SetIsOn(false);
  EXPECT_TRUE(toggles[1]->IsOn());
  group.AllowSwitchOff = true;
  toggles[1]->SetIsOn(false);
  EXPECT_FALSE(group.AnyTogglesOn());

  // Outside a group a toggle simply flips.
  Toggle& solo = ui::CreateToggle(Root(), "Solo", "Privada");
  int changes = 0;
  solo.OnValueChanged.Add([&changes](bool) { ++changes; });
  solo.SetIsOn(true);
  solo.SetIsOn(false);
  solo.SetIsOnWithoutNotify(true);
  EXPECT_EQ(changes, 2);
  EXPECT_TRUE(solo.IsOn());
}
