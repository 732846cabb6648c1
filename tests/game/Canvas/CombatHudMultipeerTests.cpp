// The combat controls of the HUD, on the local player's device, through the input and UI
// models: the weapon button and its wheel (slots, the marker's rim, owned and empty slots,
// letting go of the pointer on a screen switch), the wheel key, the button's display and
// passive mode's 30-second lock.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/input/Input.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/UiFactory.h"
#include "engine/ui/UiWorld.h"
#include "game/Canvas/CombatHud.h"
#include "game/Canvas/PassiveMode.h"
#include "game/Canvas/WeaponWheel/ChangeWeapon.h"
#include "game/Canvas/WeaponWheel/WeaponWheel.h"
#include "game/Canvas/WeaponWheel/WeaponWheelWeaponHolder.h"
#include "game/Combat/WeaponCatalogue.h"
#include "game/Entities/Human/PlayerMovementCanvas.h"
#include "tests/game/support/CharacterFixture.h"

namespace game::test {
namespace {

TEST(WeaponWheelSlots, AnglesAndDirections) {
  // Straight up is the top of slot 0, and -180 (the same direction) is kept to slot 7.
  const struct {
    float angle;
    int slot;
  } angles[] = {{180, 0}, {136, 0}, {135, 1}, {90, 2}, {44.9f, 3}, {0, 4}, {-0.1f, 4}, {-45.1f, 5},
                {-90.1f, 6}, {-135.1f, 7}, {-179.99f, 7}, {-180, 7}};
  for (const auto& a : angles) EXPECT_EQ(WeaponWheel::SlotForAngle(a.angle), a.slot) << a.angle;
  EXPECT_EQ(WeaponWheel::SlotFor({0, 0}), WeaponWheel::kCentreSlot);
  for (int k = 0; k < WeaponWheel::kSlots; ++k) {
    EXPECT_EQ(WeaponWheel::SlotFor(WeaponWheel::SlotDirection(k) * 100), k) << k;
    EXPECT_NEAR(WeaponWheel::SlotDirection(k).Magnitude(), 1.0f, 1e-5f);
  }
  // Every direction round the circle lands in a slot.
  for (int i = 0; i < 3600; ++i) {
    const float r = static_cast<float>(i) * 0.1f * eng::kDeg2Rad;
    const int slot = WeaponWheel::SlotFor({std::sin(r), std::cos(r)});
    EXPECT_TRUE(slot >= 0 && slot < WeaponWheel::kSlots) << i;
  }
}

class CombatHudTest : public CharacterTest {
 protected:
  void SetUp() override {
    StartWithCharacter(1);
    On(Owner(), [&] {
      eng::Runtime& rt = *Owner().rt;
      eng::InstallUi(rt);
      eng::UiWorld::Of(rt).SetScreenSize({1920, 1080});
      eng::Canvas& root = eng::ui::CreateCanvas(rt, "HUD", 10);
      eng::RectTransform& onFoot = eng::ui::CreateElement(root.GetGameObject(), "PlayerMovement");
      onFoot.Stretch();
      screen = &onFoot.GetGameObject().AddComponent<PlayerMovementCanvas>();
      hud = BuildCombatHud(rt, root.GetGameObject(), onFoot.GetGameObject(), *screen, {});
    });
    combat = Owner().Find<TestCombat>(id_);
    combat->weaponsPlayerHave = {0};  // the test weapon: slot 0
    Step(2);
  }
  Peer& Owner() { return OwnerPeer(); }
  eng::Input& In() { return eng::Input::Of(*Owner().rt); }
  eng::Vec2 ButtonCentre() {
    On(Owner(), [&] { eng::UiWorld::Of(*Owner().rt).UpdateLayout(); });
    return eng::RectOf(hud.weaponButton->GetGameObject()).Layout().screenBounds.Center();
  }
  bool WheelShown() { return hud.wheel->GetGameObject().ActiveSelf(); }
  int HeldBy() {
    int id = 0;
    On(Owner(), [&] { id = ChangeWeapon::id(); });
    return id;
  }
  // A finger holds the button, moves by `by` pixels in `steps` frames and lets go.
  void Drag(eng::Vec2 by, int steps = 6, bool lift = true) {
    const eng::Vec2 at = ButtonCentre();
    In().TouchBegin(3, at);
    Step();
    for (int i = 1; i <= steps; ++i) {
      In().TouchMove(3, at + by * (static_cast<float>(i) / steps));
      Step();
    }
    if (!lift) return;
    In().TouchEnd(3, at + by);
    Step(2);
  }

  PlayerMovementCanvas* screen = nullptr;
  CombatHud hud;
  TestCombat* combat = nullptr;
};

TEST_F(CombatHudTest, HoldingTheButtonOpensTheWheelAndLettingGoChooses) {
  combat->weapon = 0;
  Drag({0, 0}, 2, false);
  EXPECT_TRUE(WheelShown());
  EXPECT_EQ(HeldBy(), 3);
  EXPECT_EQ(hud.wheel->selected, WeaponWheel::kCentreSlot);
  In().TouchEnd(3, ButtonCentre());
  Step(2);
  EXPECT_FALSE(WheelShown());
  EXPECT_EQ(combat->changes, (std::vector<int>{-1}));  // slot 4: bare hands

  // Towards slot 0 (owned): chosen; again while it is selected: nothing more.
  Drag(WeaponWheel::SlotDirection(0) * 60);
  EXPECT_EQ(combat->changes, (std::vector<int>{-1, 0}));
  Drag(WeaponWheel::SlotDirection(0) * 60);
  EXPECT_EQ(combat->changes.size(), 2u);
  // An empty slot selects nothing.
  Drag(WeaponWheel::SlotDirection(6) * 60);
  EXPECT_EQ(combat->changes.size(), 2u);
}

TEST_F(CombatHudTest, TheMarkerStaysOnTheRimAndFollowsBack) {
  Drag(WeaponWheel::SlotDirection(2) * 2000, 10, false);
  EXPECT_NEAR(hud.wheel->direction.Magnitude(), WeaponWheel::kRim, 0.5f);
  EXPECT_EQ(hud.wheel->selected, 2);
  EXPECT_NEAR(eng::Vec2::Distance(hud.wheel->point->AnchoredPosition, hud.wheel->direction), 0.0f, 1e-3f);
  // Back across the centre towards slot 6.
  const eng::Vec2 at = ButtonCentre() + WeaponWheel::SlotDirection(2) * 2000;
  for (int i = 1; i <= 10; ++i) {
    In().TouchMove(3, at + WeaponWheel::SlotDirection(6) * (400.0f * i));
    Step();
  }
  EXPECT_EQ(hud.wheel->selected, 6);
  In().TouchEnd(3, at);
  Step(2);
}

TEST_F(CombatHudTest, OnlyOwnedWeaponsAndBareHandsShowInTheWheel) {
  Drag({0, 0}, 1, false);
  for (int k = 0; k < WeaponWheel::kSlots; ++k) {
    auto* holder = hud.wheel->pieces[static_cast<std::size_t>(k)]->GetComponentInChildren<WeaponWheelWeaponHolder>(true);
    auto* icon = holder->GetComponent<eng::Image>();
    const bool shown = holder->weaponId == -1 || holder->weaponId == 0;  // bare hands, the owned weapon
    EXPECT_FLOAT_EQ(icon->Color.a, shown ? 1.0f : 0.0f) << k;
    if (holder->weaponId == -1) EXPECT_EQ(icon->Sprite, "combat:hands");
    if (holder->weaponId == 0) EXPECT_EQ(icon->Sprite, "weapon:0");
  }
  In().TouchEnd(3, ButtonCentre());
  Step(2);
}

// A screen switch while the button is held lets go of the finger: the next press works.
TEST_F(CombatHudTest, AScreenSwitchLetsGoOfTheButton) {
  Drag({0, 0}, 1, false);
  ASSERT_EQ(HeldBy(), 3);
  On(Owner(), [&] { screen->GetGameObject().SetActive(false); });
  Step();
  EXPECT_EQ(HeldBy(), -1);
  In().TouchEnd(3, ButtonCentre());
  Step();
  On(Owner(), [&] { screen->GetGameObject().SetActive(true); });
  Step(2);
  In().TouchBegin(4, ButtonCentre());
  Step();
  EXPECT_EQ(HeldBy(), 4);
  EXPECT_TRUE(WheelShown());
  In().TouchEnd(4, ButtonCentre());
  Step(2);
}

// On a desktop the Q key holds the wheel and the mouse moves its marker.
TEST_F(CombatHudTest, TheWheelKeyAndTheMouse) {
  In().MoveMouse({960, 540});
  Step();
  In().PressKey(eng::Key::Q);
  Step();
  EXPECT_TRUE(WheelShown());
  for (int i = 1; i <= 6; ++i) {
    In().MoveMouse(eng::Vec2(960, 540) + WeaponWheel::SlotDirection(0) * (20.0f * i));
    Step();
  }
  EXPECT_EQ(hud.wheel->selected, 0);
  In().ReleaseKey(eng::Key::Q);
  Step(2);
  EXPECT_FALSE(WheelShown());
  EXPECT_EQ(combat->changes, (std::vector<int>{0}));
}

TEST_F(CombatHudTest, TheButtonShowsTheWeaponAndItsAmmunition) {
  auto text = [](eng::Text* t) { return t->GetText(); };
  EXPECT_EQ(hud.weaponButton->img->Sprite, "combat:hands");
  EXPECT_EQ(text(hud.weaponButton->ammo.Get()), "");
  combat->weaponSelected = TestWeaponCatalogue()->GetWeaponById(0);
  combat->AmmoLeft = 7;
  combat->ammo = {93, 0, 0};
  Step();
  EXPECT_EQ(hud.weaponButton->img->Sprite, "weapon:0");
  EXPECT_EQ(text(hud.weaponButton->ammo.Get()), "7/");
  EXPECT_EQ(text(hud.weaponButton->ammo2.Get()), "93");
  combat->weaponSelected = nullptr;
}

TEST_F(CombatHudTest, PassiveModeLocksForThirtySecondsAfterEachSwitch) {
  PassiveMode& control = *hud.passive;
  On(Owner(), [&] { hud.passiveButton->Press(); });
  Step();
  EXPECT_TRUE(E(Owner())->PassiveMode.Value());
  EXPECT_TRUE(control.Cooldown->ActiveSelf());
  EXPECT_FALSE(control.On->ActiveSelf());
  EXPECT_FALSE(control.Off->ActiveSelf());
  EXPECT_FLOAT_EQ(control.ghost->Color.a, 1.0f);
  StepSeconds(3);
  EXPECT_EQ(control.cooldown->GetText(), "27s");
  On(Owner(), [&] { hud.passiveButton->Press(); });  // locked: nothing
  Settle();
  EXPECT_TRUE(E(Owner())->PassiveMode.Value());
  for (auto& p : peers_) EXPECT_TRUE(E(*p)->PassiveMode.Value()) << p->rt->Name();
  StepSeconds(27.5f);
  EXPECT_FALSE(control.Cooldown->ActiveSelf());
  EXPECT_TRUE(control.On->ActiveSelf());
  On(Owner(), [&] { hud.passiveButton->Press(); });
  Step();
  EXPECT_FALSE(E(Owner())->PassiveMode.Value());
  EXPECT_TRUE(control.Cooldown->ActiveSelf());
  EXPECT_FLOAT_EQ(control.ghost->Color.a, 0.3f);
}

}  // namespace
}  // namespace game::test
