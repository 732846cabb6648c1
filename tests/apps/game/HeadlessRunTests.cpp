// The game's own run without a window: the consent is declined for a player nobody can ask,
// the menu is clicked through into an offline room, and the on-screen joystick (dragged by a
// scripted touch) and the W key both walk the character, with the on-foot screen shown and
// the camera behind and above it.
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "FreePort.h"
#include "apps/game/ClientApp.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/device/Device.h"
#include "engine/input/Input.h"
#include "engine/net/NetworkManager.h"
#include "game/Canvas/HudCanvas.h"
#include "game/Entities/Human/Player/Player.h"
#include "game/Misc/CameraRig.h"
#include "game/Online/ServerInstanceManager.h"

namespace {

float Plan(eng::Vec3 a, eng::Vec3 b) { return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.z - b.z) * (a.z - b.z)); }

TEST(HeadlessRun, ClicksIntoTheOfflineRoomAndWalksWithTheStickAndTheKeys) {
  const auto dir = std::filesystem::temp_directory_path() / ("game-headless-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  // The script marks its phases by the keys it holds; the hook samples the run per frame.
  std::ofstream(dir / "walk.txt") << "waitplayer\nwait 0.5\nstick 0 1 1.5\nwait 0.5\nhold W 1.5\nwait 0.3\nquit\n";

  gameapp::GameOptions o;
  o.headless = true;
  o.room = gameapp::RoomChoice::Offline;  // the quick start, as --offline
  o.scriptFile = (dir / "walk.txt").string();
  o.stepSeconds = 1.0 / 30;
  o.dataFolder = dir.string();
  o.navMesh = false;
  o.port = shot::FreeUdpPort();

  bool inRoom = false;
  eng::Vec3 start, afterStick, end;
  bool haveStart = false;
  std::string shown;
  float cameraDistance = 0, cameraHeight = 0;
  int npa = -2;
  gameapp::GameHooks hooks;
  hooks.AfterFrame = [&](eng::Runtime& rt) {
    eng::Runtime::Scope scope(rt);
    npa = rt.GetSubsystem<eng::Device>()->Settings().GetInt("npa", -1);
    game::Player* p = game::Player::Owner();
    if (!p) return;
    inRoom = rt.Scenes().ActiveIndex() == game::kWorldScene && rt.GetSubsystem<eng::NetworkManager>()->IsHost();
    const eng::Vec3 at = p->GetTransform().Position();
    if (!haveStart) {
      start = at;
      haveStart = true;
    }
    // The stick's drag ends before the key is held: what it did is done by then.
    if (eng::Input::Of(rt).GetKey(eng::Key::W) && afterStick == eng::Vec3{}) afterStick = at;
    end = at;
    if (auto* hud = dynamic_cast<game::HudCanvas*>(game::CanvasController::Instance())) shown = hud->Shown();
    if (auto* cam = dynamic_cast<game::CameraRig*>(game::CameraBrain::Instance())) {
      cameraDistance = Plan(cam->GetTransform().Position(), at);
      cameraHeight = cam->GetTransform().Position().y - at.y;
    }
  };
  EXPECT_EQ(gameapp::RunGame(o, hooks), 0);
  std::filesystem::remove_all(dir);

  EXPECT_EQ(npa, 1) << "declined: nobody was there to answer";
  EXPECT_TRUE(inRoom) << "the offline room is hosted here";
  EXPECT_EQ(shown, std::string(game::kPlayerMovementScreen));
  EXPECT_GT(Plan(start, afterStick), 1.5f) << "the joystick walked it";
  EXPECT_GT(Plan(afterStick, end), 3.0f) << "the W key walked it";
  EXPECT_GT(cameraDistance, 1.5f);
  EXPECT_LT(cameraDistance, 7.0f);
  EXPECT_GT(cameraHeight, 1.0f) << "the camera looks over the shoulder";
}

}  // namespace
