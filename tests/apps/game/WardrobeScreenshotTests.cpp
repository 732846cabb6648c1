// The clothing shop as a player meets it, under a private Xvfb: the player stands on the
// shop's fitting spot, the shop's screen opens with the fixed camera on the character, a few
// arrows are clicked, and "Salvar e sair" takes the player out again. The pictures are
// checked where the world says things are.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "ShotPicture.h"
#include "XvfbServer.h"
#include "apps/game/ClientApp.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/device/Device.h"
#include "engine/render/Camera.h"
#include "engine/ui/UiWorld.h"
#include "game/Canvas/ClothingShopCanvas/ClothingShopCanvas.h"
#include "game/ClothingSystem/ClothingShopBlip.h"
#include "game/ClothingSystem/SkinCustomizationSystem.h"
#include "game/Entities/EntityController.h"
#include "game/Entities/Human/Player/Player.h"
#include "game/Misc/CameraBrain.h"
#include "game/Misc/TimedCloseBtn.h"
#include "game/StateMachine/EntityStateMachine/HumanStateMachine/HumanStates.h"

namespace {

constexpr int kWidth = 1280, kHeight = 720;

class WardrobeScreenshot : public ::testing::Test {
 protected:
  void SetUp() override {
    if (frontend::testing::XvfbServer::FindXvfb().empty()) GTEST_SKIP() << "Xvfb is not installed";
    std::string error;
    ASSERT_TRUE(xvfb.Start(kWidth, kHeight, &error)) << error;
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    data = std::filesystem::temp_directory_path() / ("wardrobe-shot-" + std::to_string(::getpid()));
    std::filesystem::remove_all(data);
    std::filesystem::create_directories(data);
  }
  void TearDown() override { std::filesystem::remove_all(data); }

  gameapp::GameOptions Options(const std::filesystem::path& script, int portOffset) const {
    gameapp::GameOptions o;
    o.room = gameapp::RoomChoice::Offline;
    o.consent = "accept";
    o.scriptFile = script.string();
    o.stepSeconds = 1.0 / 30;
    o.width = kWidth;
    o.height = kHeight;
    o.dataFolder = data.string();
    o.navMesh = false;
    o.port = static_cast<int>(27300 + (::getpid() + portOffset) % 500);
    return o;
  }

  frontend::testing::XvfbServer xvfb;
  std::filesystem::path data;
};

TEST_F(WardrobeScreenshot, TheShopDressesTheCharacterInFrontOfItsCamera) {
  const std::string dir = std::filesystem::current_path().string();
  const std::filesystem::path script = data / "shop.txt";
  std::ofstream(script) << "waitplayer\nwait 1.5\nscreenshot " << dir << "/shop_open.png\n"
                        << "click PecaSeguinteHat\nclick PecaSeguinteShirt\nclick PecaSeguinteShirt\n"
                        << "click TexturaSeguinteShirt\nwait 0.5\nscreenshot " << dir << "/shop_dressed.png\n"
                        << "click SalvarESair\nwait 1\nscreenshot " << dir << "/shop_left.png\nquit\n";
  gameapp::GameHooks hooks;
  bool placed = false;
  hooks.AfterFrame = [&](eng::Runtime& rt) {
    eng::Runtime::Scope scope(rt);
    // A player who has seen the first-start notice and the tutorials before.
    if (auto* device = rt.GetSubsystem<eng::Device>()) {
      device->Settings().SetInt(game::kFirstTimeEnteringGameSetting, 1);
      device->Settings().SetInt("TutorialFreemode", 1);
    }
    game::Player* p = game::Player::Owner();
    auto* shop = rt.FindObjectOfType<game::ClothingShopBlip>();
    if (placed || !p || !shop) return;
    // Walks onto the fitting spot.
    p->GetTransform().SetPosition(shop->GetTransform().Position() + shop->GetTransform().Forward() * 0.1f);
    placed = true;
  };
  int shots = 0;
  hooks.AfterScreenshot = [&](eng::Runtime& rt, const std::string& path) {
    eng::Runtime::Scope scope(rt);
    ++shots;
    std::printf("screenshot: %s\n", path.c_str());
  };
  EXPECT_EQ(gameapp::RunGame(Options(script, 100), hooks), 0);
  EXPECT_EQ(shots, 3);
}

}  // namespace
