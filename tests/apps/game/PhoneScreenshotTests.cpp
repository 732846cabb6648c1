// The phone as the player sees it, in the game's own run under a private Xvfb: the phone
// button takes it out, the lock screen is unlocked, the transfer app opened, and the picture
// shows the phone's screen with the app's balance on it, and the phone in the character's
// hand.
#include <stb_image.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "FreePort.h"
#include "XvfbServer.h"
#include "apps/game/ClientApp.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/UiWorld.h"
#include "game/Entities/EntityController.h"
#include "game/Entities/Human/Player/Player.h"
#include "game/PhoneSystem/NopayApp.h"
#include "game/PhoneSystem/Phone.h"

namespace {

// The virtual display and the game window both take this size, so a UI or camera screen point
// indexes the screenshot directly, with no scaling.
constexpr int kWidth = 1280, kHeight = 720;

struct Picture {
  int width = 0, height = 0;
  std::vector<std::uint8_t> px;
  // Four channels are forced, so px holds RGBA bytes with a row stride of width * 4 whatever the
  // file stores. The decoder's buffer is copied and then freed; on failure px stays as it was.
  bool Load(const std::string& path) {
    int n = 0;
    stbi_uc* data = stbi_load(path.c_str(), &width, &height, &n, 4);
    if (!data) return false;
    px.assign(data, data + static_cast<std::size_t>(width) * height * 4);
    stbi_image_free(data);
    return true;
  }
  // The colour at a screen point (y up, as the UI model counts).
  eng::Rgba At(float fx, float fy) const {
    const int x = std::clamp(static_cast<int>(std::lround(fx)), 0, width - 1);
    // Image rows run downwards, so y is flipped: at height 720, y = 0 reads row 719 and y = 719
    // reads row 0. Points outside the picture take the nearest edge pixel instead of failing, and
    // the picture must be loaded first.
    const int y = std::clamp(height - 1 - static_cast<int>(std::lround(fy)), 0, height - 1);
    const std::uint8_t* p = &px[(static_cast<std::size_t>(y) * width + x) * 4];
    return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, 1};
  }
};

// The weights add up to 1, so white gives 1 while pure blue gives only 0.114. That is why letters
// can be told from a blue screen by brightness alone.
float Luma(eng::Rgba c) { return 0.299f * c.r + 0.587f * c.g + 0.114f * c.b; }

class PhoneScreenshot : public ::testing::Test {
 protected:
  void SetUp() override {
    if (frontend::testing::XvfbServer::FindXvfb().empty()) GTEST_SKIP() << "Xvfb is not installed";
    std::string error;
    ASSERT_TRUE(xvfb.Start(kWidth, kHeight, &error)) << error;
    // Set before RunGame, as SDL reads the variable when it opens its audio.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // The process id keeps test processes running side by side out of each other's folder.
    data = std::filesystem::temp_directory_path() / ("phone-shot-" + std::to_string(::getpid()));
    std::filesystem::remove_all(data);
    std::filesystem::create_directories(data);
  }
  void TearDown() override { std::filesystem::remove_all(data); }

  frontend::testing::XvfbServer xvfb;
  std::filesystem::path data;
};

TEST_F(PhoneScreenshot, ThePhoneOpensOnTheTransferAppAndSitsInTheHand) {
  const std::string shot = (std::filesystem::current_path() / "phone_screenshot.png").string();
  // A picture left by an earlier run must not stand in for this one's.
  std::filesystem::remove(shot);
  const std::filesystem::path script = data / "phone.txt";
  // The stream is a temporary, so the script is flushed and closed at the end of this statement,
  // before the game reads it.
  std::ofstream(script) << "waitplayer\nwait 0.5\nclick Celular\nwait 1\nclick Desbloquear\nwait 0.2\n"
                           "click AppNopay\nwait 0.3\nscreenshot "
                        << shot << "\nquit\n";
  gameapp::GameOptions o;
  o.room = gameapp::RoomChoice::Offline;  // the quick start, as --offline
  o.consent = "accept";
  o.scriptFile = script.string();
  o.stepSeconds = 1.0 / 30;
  o.width = kWidth;
  o.height = kHeight;
  o.dataFolder = data.string();
  o.flat = true;
  o.navMesh = false;
  o.port = shot::FreeUdpPort();

  bool checked = false;
  gameapp::GameHooks hooks;
  // A failed ASSERT leaves only this lambda, and the game run carries on. The flag is set before
  // the checks, so it records that the hook ran, not that they passed.
  hooks.AfterScreenshot = [&](eng::Runtime& rt, const std::string& path) {
    eng::Runtime::Scope scope(rt);
    checked = true;
    Picture pic;
    ASSERT_TRUE(pic.Load(path));
    std::printf("screenshot: %s\n", path.c_str());
    game::Phone* phone = game::Phone::Instance();
    ASSERT_NE(phone, nullptr);
    EXPECT_TRUE(phone->Shown());
    EXPECT_TRUE(phone->Unlocked());
    EXPECT_EQ(phone->CurrentApp(), 0);

    eng::UiWorld& ui = eng::UiWorld::Of(rt);
    // Searches what is being drawn, so a false result means the named element isn't on screen; the
    // first match wins and out is otherwise left alone.
    auto screenOf = [&](const char* name, eng::UiRect& out) {
      for (const auto& item : ui.DrawList())
        if (item.object && item.object->Name() == name && item.layout) {
          out = item.layout->screenBounds;
          return true;
        }
      return false;
    };
    // The app's screen in its wallpaper blue, and the balance in light letters.
    eng::UiRect app, balance;
    ASSERT_TRUE(screenOf("Nopay", app));
    ASSERT_TRUE(screenOf("Saldo", balance));
    const eng::Rgba wall = pic.At(app.x + app.width * 0.5f, app.y + app.height * 0.3f);
    EXPECT_GT(wall.b, wall.r + 0.1f) << "the screen's blue";
    int lit = 0;
    for (float y = balance.y; y < balance.y + balance.height; y += 1)
      for (float x = balance.x; x < balance.x + balance.width; x += 1)
        if (Luma(pic.At(x, y)) > 0.75f) ++lit;
    EXPECT_GT(lit, 60) << "\"Ilimitado\" written on it";
    auto* nopay = rt.FindObjectOfType<game::NopayApp>();
    ASSERT_NE(nopay, nullptr);
    EXPECT_EQ(nopay->moneyText->GetText(), "Ilimitado") << "free mode's money";

    // The phone in the character's left hand, drawn there.
    game::Player* player = game::Player::Owner();
    ASSERT_NE(player, nullptr);
    game::EntityController* e = player->EntityController();
    ASSERT_TRUE(e->HoldingPhone.Value());
    ASSERT_TRUE(e->phone);
    const eng::Camera* cam = eng::Camera::MainOf(rt);
    ASSERT_NE(cam, nullptr);
    const eng::Vec3 p = cam->WorldToScreenPoint(e->phone->GetTransform().Position());
    // A point behind the camera has no meaningful place in the picture.
    ASSERT_GT(p.z, 0);
    float darkest = 1;
    // The darkest of 81 samples, 4 pixels each way, so one dark pixel is enough and a slightly
    // offset projection still passes.
    for (int dy = -4; dy <= 4; ++dy)
      for (int dx = -4; dx <= 4; ++dx) darkest = std::min(darkest, Luma(pic.At(p.x + dx, p.y + dy)));
    EXPECT_LT(darkest, 0.2f) << "the dark phone in the hand";
  };

  EXPECT_EQ(gameapp::RunGame(o, hooks), 0);
  // Without this, a run that quit before the screenshot would pass with none of the hook's checks
  // made.
  EXPECT_TRUE(checked) << "the script reached its screenshot";
}

}  // namespace
