// Combat as the player sees it, in the game's own run under a private Xvfb: the wheel key
// held with the mouse moved up opens the weapon wheel on the pistol, letting go draws it, a
// right click raises it and a left click fires; then the respawn button leads to the death
// screen. Each picture is checked where the HUD and the world say things are.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "FreePort.h"
#include "ShotPicture.h"
#include "XvfbServer.h"
#include "apps/game/ClientApp.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/device/Device.h"
#include "engine/render/Camera.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/UiWorld.h"
#include "engine/ui/RectTransform.h"
#include "game/Canvas/DeathCanvas/DeathCanvas.h"
#include "game/Canvas/WeaponWheel/ChangeWeapon.h"
#include "game/Canvas/WeaponWheel/WeaponWheel.h"
#include "game/Combat/CombatController.h"
#include "game/Combat/Weapon.h"
#include "game/Combat/WeaponReferences.h"
#include "game/Entities/EntityController.h"
#include "game/Entities/Human/Player/Player.h"
#include "game/Misc/TimedCloseBtn.h"
#include "game/Tutorial/TutorialController.h"

namespace {

constexpr int kWidth = 1280, kHeight = 720;

class CombatScreenshot : public ::testing::Test {
 protected:
  void SetUp() override {
    if (frontend::testing::XvfbServer::FindXvfb().empty()) GTEST_SKIP() << "Xvfb is not installed";
    std::string error;
    ASSERT_TRUE(xvfb.Start(kWidth, kHeight, &error)) << error;
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    data = std::filesystem::temp_directory_path() / ("combat-shot-" + std::to_string(::getpid()));
    std::filesystem::remove_all(data);
    std::filesystem::create_directories(data);
  }
  void TearDown() override { std::filesystem::remove_all(data); }

  frontend::testing::XvfbServer xvfb;
  std::filesystem::path data;
};

// The screen rectangle (y up) of the drawn UI object of that name.
bool ScreenOf(eng::UiWorld& ui, const std::string& name, eng::UiRect& out) {
  for (const auto& item : ui.DrawList())
    if (item.object && item.object->Name() == name && item.layout) {
      out = item.layout->screenBounds;
      return true;
    }
  return false;
}

// Pixels of the rectangle (y up) for which `pick` holds.
template <typename Pick>
int Count(const shot::Picture& pic, const eng::UiRect& r, Pick pick) {
  int n = 0;
  for (float y = r.y; y < r.y + r.height; y += 1)
    for (float x = r.x; x < r.x + r.width; x += 1)
      if (pick(pic.At(x, static_cast<float>(kHeight - 1) - y, 0))) ++n;
  return n;
}

float MeanLuma(const shot::Picture& pic) {
  double sum = 0;
  int n = 0;
  for (int y = 2; y < pic.height; y += 8)
    for (int x = 2; x < pic.width; x += 8, ++n) sum += shot::Luma(pic.At(static_cast<float>(x), static_cast<float>(y), 0));
  return n ? static_cast<float>(sum / n) : 0;
}

TEST_F(CombatScreenshot, TheWheelDrawsThePistolWhichFiresAndTheRespawnButtonShowsTheDeathScreen) {
  const auto path = [](const char* name) { return (std::filesystem::current_path() / name).string(); };
  const std::string wheelShot = path("combat_wheel.png"), fireShot = path("combat_fire.png"),
                    deathShot = path("combat_death.png");
  for (const auto& p : {wheelShot, fireShot, deathShot}) std::filesystem::remove(p);
  const std::filesystem::path script = data / "combat.txt";
  std::ofstream(script) << "waitplayer\nwait 1\nwheel 30 200 " << wheelShot
                        << "\nwait 1.5\nrightclick\nwait 1\nleftclick\nwait 0.04\nscreenshot " << fireShot
                        << "\nclick Reaparecer\nwait 5\nscreenshot " << deathShot << "\nquit\n";

  gameapp::GameOptions o;
  o.room = gameapp::RoomChoice::Offline;  // free mode: every weapon owned
  o.consent = "decline";
  o.scriptFile = script.string();
  o.stepSeconds = 1.0 / 30;
  o.width = kWidth;
  o.height = kHeight;
  o.dataFolder = data.string();
  o.flat = true;  // no safe zone at the spawn point
  o.navMesh = false;
  o.pedestrians = 0;
  o.port = shot::FreeUdpPort();

  int checked = 0;
  float litBeforeDeath = 0;
  gameapp::GameHooks hooks;
  hooks.AfterFrame = [](eng::Runtime& rt) {
    // A returning player: no first-start notice or tutorial over the HUD.
    if (auto* device = rt.GetSubsystem<eng::Device>()) {
      device->Settings().SetInt(game::kFirstTimeEnteringGameSetting, 1);
      device->Settings().SetInt(game::kTutorialFreemodeSetting, 1);
    }
  };
  hooks.AfterScreenshot = [&](eng::Runtime& rt, const std::string& shotPath) {
    eng::Runtime::Scope scope(rt);
    ++checked;
    shot::Picture pic;
    ASSERT_TRUE(pic.Load(shotPath));
    std::printf("screenshot: %s\n", shotPath.c_str());
    eng::UiWorld& ui = eng::UiWorld::Of(rt);
    ui.UpdateLayout();
    game::Player* player = game::Player::Owner();
    ASSERT_NE(player, nullptr);
    game::EntityController* me = player->EntityController();
    game::CombatController* combat = me->CombatController();
    ASSERT_NE(combat, nullptr);
    auto white = [](eng::Rgba c) { return c.r > 0.85f && c.g > 0.85f && c.b > 0.85f; };

    if (shotPath == wheelShot) {
      // The wheel open on the pistol's slot: its icon drawn white in the highlighted slot,
      // an empty slot without one.
      auto* wheel = rt.FindObjectOfType<game::WeaponWheel>();
      ASSERT_NE(wheel, nullptr);
      EXPECT_EQ(wheel->selected, 0);
      ASSERT_TRUE(wheel->pieces[0] && wheel->pieces[5]);
      const eng::UiRect pistol = wheel->pieces[0]->GetComponent<eng::RectTransform>()->Layout().screenBounds;
      const eng::UiRect empty = wheel->pieces[5]->GetComponent<eng::RectTransform>()->Layout().screenBounds;
      const int pistolWhite = Count(pic, pistol, white), emptyWhite = Count(pic, empty, white);
      std::printf("wheel: %d white pixels in the pistol's slot, %d in an empty one\n", pistolWhite, emptyWhite);
      EXPECT_GT(pistolWhite, 300) << "the pistol's icon";
      EXPECT_LT(emptyWhite, pistolWhite / 4) << "no icon in an empty slot";
      return;
    }
    if (shotPath == fireShot) {
      EXPECT_EQ(combat->WeaponSelected(), 0);
      EXPECT_TRUE(combat->CombatMode());
      EXPECT_EQ(combat->AmmoLeft, 11) << "one bullet fired";
      // The pistol in the hand, on screen, and its muzzle flash lit at the shot.
      ASSERT_TRUE(combat->weaponVisual);
      const eng::Camera* cam = eng::Camera::MainOf(rt);
      ASSERT_NE(cam, nullptr);
      const eng::Vec3 gun = cam->WorldToScreenPoint(combat->weaponVisual->GetTransform().Position());
      EXPECT_GT(gun.z, 0);
      EXPECT_TRUE(gun.x > 0 && gun.x < kWidth && gun.y > 0 && gun.y < kHeight) << "the weapon in view";
      auto* refs = combat->weaponVisual->GetComponent<game::WeaponReferences>();
      ASSERT_NE(refs, nullptr);
      ASSERT_TRUE(refs->flash);
      EXPECT_TRUE(refs->flash->ActiveSelf()) << "the flash at the shot";
      const eng::Vec3 muzzle = cam->WorldToScreenPoint(refs->flash->GetTransform().Position());
      float warmest = 0;
      for (int dy = -6; dy <= 6; ++dy)
        for (int dx = -6; dx <= 6; ++dx) {
          const eng::Rgba c = pic.At(muzzle.x + dx, static_cast<float>(kHeight - 1) - muzzle.y + dy, 0);
          warmest = std::max(warmest, c.r + c.g - 2 * c.b);
        }
      EXPECT_GT(warmest, 0.6f) << "a warm flash at the muzzle";
      // The weapon button shows the pistol's icon and the clip.
      auto* button = rt.FindObjectOfType<game::ChangeWeapon>();
      ASSERT_TRUE(button && button->img);
      EXPECT_EQ(button->img->Sprite, combat->weaponSelected->img);
      const eng::UiRect icon = button->img->GetComponent<eng::RectTransform>()->Layout().screenBounds;
      EXPECT_GT(Count(pic, icon, white), 200) << "the pistol on the weapon button";
      litBeforeDeath = MeanLuma(pic);
      return;
    }
    ASSERT_EQ(shotPath, deathShot);
    game::DeathCanvas* death = game::DeathCanvas::Instance();
    ASSERT_NE(death, nullptr);
    EXPECT_TRUE(death->Shown());
    EXPECT_FALSE(death->ReviveEnabled()) << "the countdown runs";
    EXPECT_EQ(combat->WeaponSelected(), -1) << "death puts the weapon away";
    // The screen darkened, "Você morreu" in red and the countdown's label in white.
    const float lit = MeanLuma(pic);
    std::printf("mean light: %.3f before, %.3f on the death screen\n", litBeforeDeath, lit);
    EXPECT_LT(lit, litBeforeDeath * 0.7f);
    eng::UiRect text, label;
    ASSERT_TRUE(ScreenOf(ui, "VoceMorreu", text));
    EXPECT_GT(Count(pic, text, [](eng::Rgba c) { return c.r > 0.6f && c.g < 0.3f && c.b < 0.3f; }), 500)
        << "the red text";
    ASSERT_NE(death->ReviveText, nullptr);
    EXPECT_EQ(death->ReviveText->GetText().rfind("Reviver (", 0), 0u) << death->ReviveText->GetText();
    ASSERT_TRUE(ScreenOf(ui, "Reviver", label));
    EXPECT_GT(Count(pic, label, white), 100) << "the countdown's label";
  };

  EXPECT_EQ(gameapp::RunGame(o, hooks), 0);
  EXPECT_EQ(checked, 3) << "the script reached its three pictures";
}

}  // namespace
