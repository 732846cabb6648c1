// The game's own run under a private Xvfb: it boots, the consent dialog is answered by a
// scripted click, the menu is clicked through into an offline room, the character walks
// forward for two seconds on the W key, and the picture is saved. The picture is then checked
// where the world says things are: the character's shirt and hair, the streets' asphalt and
// the buildings' facades (rays through the picture's pixels tell what each pixel shows), and
// the HUD's joystick and its texts.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include <gtest/gtest.h>

#include "FreePort.h"
#include "ShotPicture.h"

#include "XvfbServer.h"
#include "apps/game/ClientApp.h"
#include "engine/anim/Skeleton.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/device/Device.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/render/Camera.h"
#include "engine/ui/UiWorld.h"
#include "game/Canvas/HudCanvas.h"
#include "game/Entities/Human/Player/Player.h"
#include "game/Enviroment/City/CityWorld.h"
#include "game/Minimap/MinimapController.h"
#include "game/Minimap/MinimapIcon.h"
#include "game/Minimap/MinimapSprites.h"
#include "game/Misc/CameraBrain.h"
#include "game/ClothingSystem/ClothingPiece.h"
#include "game/ClothingSystem/SkinCustomizationSystem.h"
#include "game/ClothingSystem/WardrobeContent.h"
#include "game/Misc/TimedCloseBtn.h"
#include "game/Tutorial/TutorialController.h"
#include "game/SpawnManager/SpawnManager.h"
#include "game/Entities/EntityController.h"
#include "engine/audio/AudioWorld.h"
#include "game/Vehicles/Engine/Engine.h"
#include "game/Vehicles/Vehicle/Car/Car.h"
#include "game/Vehicles/Vehicle/Car/CarSettings.h"
#include "game/Vehicles/Vehicle/Seats/Seat.h"
#include "game/GarageSystem/VehicleHolder.h"

extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace {

constexpr int kWidth = 1280, kHeight = 720;

using shot::Luma;
using shot::LooksLike;
using shot::Picture;

// A player who has been here before: the first-start notice closed and the tutorials done
// (these pictures look at the world, not at the hints over it), dressed in the first clothes
// with a blond head of hair and a red shirt.
void SeenTheIntroductions(eng::Runtime& rt) {
  if (auto* device = rt.GetSubsystem<eng::Device>()) {
    eng::StoredSettings& s = device->Settings();
    s.SetInt(game::kFirstTimeEnteringGameSetting, 1);
    s.SetInt(game::kTutorialFreemodeSetting, 1);
    if (s.GetInt(game::kSavedClothingSetting) == 1) return;
    const auto& w = *game::SharedWardrobeContent();
    s.SetString(game::kClothesSetting, game::SkinCustomizationSystem::Encode(w.initialClothing));
    s.SetInt(game::kSavedClothingSetting, 1);
    for (int id : w.initialClothing) {
      const auto& textures = w.pieces[static_cast<std::size_t>(id)].textures;
      for (std::size_t t = 0; t < textures.size(); ++t)
        if (textures[t].name == "Loiro" || textures[t].name == "Vermelha")
          s.SetInt(std::string(game::kClothTextureSetting) + std::to_string(id), static_cast<int>(t));
    }
  }
}

// The colour a worn piece of a category shows now (its texture's colour), or none.
std::optional<eng::Rgba> WornColour(game::Player& player, game::ClothingCategory c) {
  auto* w = player.GetComponent<game::SkinCustomizationSystem>();
  const game::ClothingPiece* p = w ? w->Worn(c) : nullptr;
  if (!p || !p->info) return std::nullopt;
  return p->info->textures[static_cast<std::size_t>(p->TextureSelected())].color;
}

// Whether a HUD control is drawn at a point (the region that turns the camera lies under the
// whole screen and draws nothing).
bool OverControls(const eng::UiWorld& ui, eng::Vec2 screen) {
  for (const auto& hit : ui.RaycastAll(screen))
    if (hit.object && hit.object->Name() != "ArrastarCamera") return true;
  return false;
}

// Whether a ray passes through a tree's crown (its leaves, drawn round the trunk's top)
// before `distance`.
bool ThroughCrown(const game::CityLayout& city, const eng::Ray& ray, float distance) {
  for (const game::CityProp& prop : city.Props) {
    if (prop.Kind != game::CityPropKind::Tree) continue;
    const eng::Vec3 c{prop.Box.Center.x, prop.Box.Top() + 1.8f, prop.Box.Center.z}, half{2.7f, 1.9f, 2.7f};
    float t0 = 0, t1 = distance;
    bool hit = true;
    for (int k = 0; k < 3 && hit; ++k) {
      const float o = k == 0 ? ray.Origin.x : k == 1 ? ray.Origin.y : ray.Origin.z;
      const float d = k == 0 ? ray.Direction.x : k == 1 ? ray.Direction.y : ray.Direction.z;
      const float lo = (k == 0 ? c.x : k == 1 ? c.y : c.z) - (k == 0 ? half.x : k == 1 ? half.y : half.z);
      const float hi = (k == 0 ? c.x : k == 1 ? c.y : c.z) + (k == 0 ? half.x : k == 1 ? half.y : half.z);
      if (std::fabs(d) < 1e-6f) {
        hit = o >= lo && o <= hi;
        continue;
      }
      float a = (lo - o) / d, b = (hi - o) / d;
      if (a > b) std::swap(a, b);
      t0 = std::max(t0, a);
      t1 = std::min(t1, b);
      hit = t0 <= t1;
    }
    if (hit) return true;
  }
  return false;
}

class GameScreenshot : public ::testing::Test {
 protected:
  void SetUp() override {
    if (frontend::testing::XvfbServer::FindXvfb().empty()) GTEST_SKIP() << "Xvfb is not installed";
    std::string error;
    ASSERT_TRUE(xvfb.Start(kWidth, kHeight, &error)) << error;
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    data = std::filesystem::temp_directory_path() / ("game-shot-" + std::to_string(::getpid()));
    std::filesystem::remove_all(data);
    std::filesystem::create_directories(data);
  }
  void TearDown() override { std::filesystem::remove_all(data); }

  frontend::testing::XvfbServer xvfb;
  std::filesystem::path data;
};

TEST_F(GameScreenshot, WalkingInTheOfflineRoomShowsTheCharacterStreetsBuildingsAndControls) {
  const std::string shot = (std::filesystem::current_path() / "game_screenshot.png").string();
  std::filesystem::remove(shot);
  const std::filesystem::path script = data / "walk.txt";
  std::ofstream(script) << "waitplayer\nwait 1\nhold W 2\nwait 0.2\nscreenshot " << shot << "\nquit\n";

  gameapp::GameOptions o;
  o.room = gameapp::RoomChoice::Offline;  // the quick start through the menu, as --offline
  o.consent = "accept";  // the scripted click on the consent dialog
  o.scriptFile = script.string();
  o.stepSeconds = 1.0 / 30;
  o.width = kWidth;
  o.height = kHeight;
  o.dataFolder = data.string();
  o.port = shot::FreeUdpPort();

  bool checked = false;
  gameapp::GameHooks hooks;
  // The player tilts the view 15 degrees down, over the streets ahead.
  hooks.AfterFrame = [](eng::Runtime& rt) {
    eng::Runtime::Scope scope(rt);
    SeenTheIntroductions(rt);
    if (game::Player::Owner())
      if (game::CameraBrain* camera = game::CameraBrain::Instance()) camera->SetRotation({15, 0});
  };
  hooks.AfterScreenshot = [&](eng::Runtime& rt, const std::string& path) {
    eng::Runtime::Scope scope(rt);
    checked = true;
    Picture pic;
    ASSERT_TRUE(pic.Load(path));
    ASSERT_EQ(pic.width, kWidth);
    ASSERT_EQ(pic.height, kHeight);
    std::printf("screenshot: %s\n", path.c_str());

    // The consent was asked and answered, and the character walked away from the spawn.
    EXPECT_EQ(rt.GetSubsystem<eng::Device>()->Settings().GetInt("npa", -1), 0);
    game::Player* player = game::Player::Owner();
    ASSERT_NE(player, nullptr);
    game::SpawnManager* sm = game::SpawnManager::Singleton();
    ASSERT_TRUE(sm && sm->Spawn);
    const eng::Vec3 walked = player->GetTransform().Position() - sm->Spawn->Position();
    EXPECT_GT(std::sqrt(walked.x * walked.x + walked.z * walked.z), 4.0f) << "two seconds of W move it";

    const eng::Camera* cam = eng::Camera::MainOf(rt);
    ASSERT_NE(cam, nullptr);
    auto project = [&](eng::Vec3 w, float& x, float& y) {
      const eng::Vec3 p = cam->WorldToScreenPoint(w);
      x = p.x;
      y = kHeight - 1 - p.y;
      return p.z > 0 && x >= 0 && x < kWidth && y >= 0 && y < kHeight;
    };

    // 1. The character, seen from behind: its shirt on its back and its hair on its head, in
    //    the textures it wears.
    auto* skeleton = player->GetGameObject().GetComponentInChildren<eng::Skeleton>(true);
    ASSERT_NE(skeleton, nullptr);
    const auto shirtColour = WornColour(*player, game::ClothingCategory::Shirt);
    const auto hairColour = WornColour(*player, game::ClothingCategory::Hair);
    ASSERT_TRUE(shirtColour && hairColour) << "a new player wears the first clothes";
    float x, y;
    ASSERT_TRUE(project(skeleton->Bone("spine02")->Position() + eng::Vec3(0, 0.08f, 0), x, y));
    const eng::Rgba shirt = pic.At(x, y, 2);
    EXPECT_TRUE(shot::LooksLikeLit(shirt, *shirtColour, 0.08f)) << "shirt " << shirt.r << "," << shirt.g << "," << shirt.b;
    ASSERT_TRUE(project(skeleton->Bone("HeadT")->Position() + eng::Vec3(0, 0.12f, 0), x, y));
    const eng::Rgba head = pic.At(x, y, 1);
    EXPECT_TRUE(shot::LooksLikeLit(head, *hairColour, 0.1f)) << "hair " << head.r << "," << head.g << "," << head.b;

    // 2. Streets and buildings: what a ray through each pixel of a grid hits, and whether
    //    the pixel shows that surface's colour. Pixels under the HUD, and those where a
    //    tree's crown (which stops no ray) stands in front, say nothing either way.
    eng::UiWorld& ui = eng::UiWorld::Of(rt);
    ui.UpdateLayout();
    const game::CityLayout* city = game::CityMap::Find(rt);
    ASSERT_NE(city, nullptr);
    eng::PhysicsWorld* physics = eng::PhysicsWorld::Of(rt);
    physics->SyncTransforms();
    int roadRays = 0, roadSeen = 0, buildingRays = 0, buildingSeen = 0;
    for (int py = 4; py < kHeight - 150; py += 6)
      for (int px = 4; px < kWidth; px += 6) {
        const eng::Ray ray = cam->ScreenPointToRay({static_cast<float>(px), static_cast<float>(kHeight - 1 - py)});
        eng::RaycastHit hit;
        if (!physics->Raycast(ray.Origin, ray.Direction, hit, 400)) continue;
        const eng::Vec3 p = hit.Point;
        const eng::Vec2 screen(static_cast<float>(px), static_cast<float>(kHeight - 1 - py));
        if (OverControls(ui, screen)) continue;
        const eng::Rgba seen = pic.At(static_cast<float>(px), static_cast<float>(py), 0);
        if (ThroughCrown(*city, ray, hit.Distance)) continue;
        bool road = false;
        for (const auto& s : city->Segments) road = road || s.Area.Contains(p);
        for (const auto& i : city->Intersections) road = road || i.Area.Contains(p);
        if (road && p.y < city->KerbHeight * 0.5f) {
          ++roadRays;
          roadSeen += LooksLike(seen, city->Look.Asphalt) ? 1 : 0;
          continue;
        }
        for (const auto& b : city->Buildings)
          if (b.Box.Contains(p, -0.05f) && p.y > b.Box.Bottom() + 0.5f) {
            ++buildingRays;
            buildingSeen += LooksLike(seen, b.Color) || LooksLike(seen, city->Look.Window) ? 1 : 0;
            break;
          }
      }
    std::printf("streets: %d of %d pixels; buildings: %d of %d pixels\n", roadSeen, roadRays, buildingSeen,
                buildingRays);
    EXPECT_GT(roadSeen, 30) << "asphalt in view";
    EXPECT_GT(buildingSeen, 150) << "facades in view";
    EXPECT_GT(roadSeen, roadRays / 2);
    EXPECT_GT(buildingSeen, buildingRays / 2);

    // 3. The HUD: the joystick's bright handle, and text on the hint and the fire button.
    auto screenOf = [&](const char* name, eng::UiRect& out) {
      for (const auto& item : ui.DrawList())
        if (item.object && item.object->Name() == name && item.layout) {
          out = item.layout->screenBounds;
          return true;
        }
      return false;
    };
    eng::UiRect stick, hint, fire;
    ASSERT_TRUE(screenOf("Joystick", stick));
    ASSERT_TRUE(screenOf("Dica", hint));
    ASSERT_TRUE(screenOf("Atirar", fire));
    const eng::Vec2 sc = stick.Center();
    EXPECT_GT(Luma(pic.At(sc.x, kHeight - 1 - sc.y, 3)), 0.8f) << "the stick's handle";
    auto glyphs = [&](const eng::UiRect& r) {
      int n = 0;
      for (int yy = static_cast<int>(r.y + 4); yy < r.y + r.height - 4; ++yy)
        for (int xx = static_cast<int>(r.x + 4); xx < r.x + r.width - 4; ++xx)
          if (Luma(pic.At(static_cast<float>(xx), static_cast<float>(kHeight - 1 - yy), 0)) > 0.75f) ++n;
      return n;
    };
    const int hintGlyphs = glyphs(hint);
    EXPECT_GT(hintGlyphs, 300) << "the walking hint's letters";
    EXPECT_LT(hintGlyphs, hint.width * hint.height * 0.5f) << "letters, not a filled box";
    EXPECT_GT(glyphs(fire), 40) << "the fire button's label";
  };

  EXPECT_EQ(gameapp::RunGame(o, hooks), 0);
  EXPECT_TRUE(checked) << "the script reached its screenshot";
  EXPECT_TRUE(std::filesystem::exists(shot));
}

// The minimap in the HUD's corner: the city's picture around the player, turned with the
// view, the player's arrow in the middle and the icon of a vehicle of the player's a little
// way off. The picture is checked where the layout has streets: every lane a few metres
// apart within the frame must show asphalt there.
TEST_F(GameScreenshot, TheMinimapShowsTheStreetsAroundThePlayerTurnedWithTheViewAndMarksItsVehicle) {
  const std::string shot = (std::filesystem::current_path() / "minimap_screenshot.png").string();
  std::filesystem::remove(shot);
  const std::filesystem::path script = data / "look.txt";
  std::ofstream(script) << "waitplayer\nwait 1.5\nscreenshot " << shot << "\nquit\n";

  gameapp::GameOptions o;
  o.room = gameapp::RoomChoice::Offline;
  o.consent = "accept";
  o.scriptFile = script.string();
  o.stepSeconds = 1.0 / 30;
  o.width = kWidth;
  o.height = kHeight;
  o.dataFolder = data.string();
  o.navMesh = false;
  o.port = shot::FreeUdpPort();

  constexpr float kYaw = 60;
  eng::Ref<eng::GameObject> vehicle;
  gameapp::GameHooks hooks;
  hooks.AfterFrame = [&](eng::Runtime& rt) {
    eng::Runtime::Scope scope(rt);
    SeenTheIntroductions(rt);
    game::Player* player = game::Player::Owner();
    if (!player) return;
    // The player has turned the view 60 degrees to the right.
    if (game::CameraBrain* camera = game::CameraBrain::Instance()) camera->SetRotation({0, kYaw});
    if (vehicle) return;
    // A vehicle of the player's, parked 25 m north-east: its icon stays on the map.
    vehicle = &rt.CreateObject("Carro");
    vehicle->GetTransform().SetPosition(player->GetTransform().Position() + eng::Vec3(18, 0, 18));
    game::MinimapIcon& icon = vehicle->AddComponent<game::MinimapIcon>();
    icon.icon = std::string(game::kCarIcon);
    icon.willDissapear = false;
  };
  bool checked = false;
  hooks.AfterScreenshot = [&](eng::Runtime& rt, const std::string& path) {
    eng::Runtime::Scope scope(rt);
    checked = true;
    Picture pic;
    ASSERT_TRUE(pic.Load(path));
    std::printf("screenshot: %s\n", path.c_str());
    eng::UiWorld& ui = eng::UiWorld::Of(rt);
    ui.UpdateLayout();
    auto* c = rt.FindObjectOfType<game::MinimapController>();
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(c->map && c->img);
    EXPECT_NEAR(game::MinimapController::rotation(), kYaw, 0.5f) << "the map turns with the view";
    const eng::UiRect frame = c->GetGameObject().GetComponent<eng::RectTransform>()->Layout().screenBounds;
    auto at = [&](eng::Vec2 screen, int r = 1) { return pic.At(screen.x, kHeight - 1 - screen.y, r); };

    // The player's arrow in the middle.
    const eng::Vec2 centre = frame.Center();
    EXPECT_TRUE(LooksLike(at(centre), {1.0f, 0.78f, 0.12f, 1}, 0.08f)) << "the arrow at the centre";
    // The vehicle's badge where its icon is: a blue disc round a white car.
    game::MinimapIcon* icon = vehicle->GetComponent<game::MinimapIcon>();
    ASSERT_EQ(c->Icons().count(icon), 1u);
    eng::RectTransform& badge = *c->Icons().at(icon).icon;
    const eng::Vec2 b = badge.ScreenPosition();
    EXPECT_TRUE(frame.Contains(b));
    const float radius = badge.Layout().screenBounds.width * 0.5f * 0.62f;
    int blue = 0;
    for (eng::Vec2 d : {eng::Vec2(1, 0), eng::Vec2(-1, 0), eng::Vec2(0, 1), eng::Vec2(0, -1)})
      blue += LooksLike(at(b + d * radius, 0), {0.16f, 0.45f, 0.92f, 1}, 0.08f);
    EXPECT_GE(blue, 3) << "the vehicle's badge";
    EXPECT_GT(Luma(at(b, 0)), 0.65f) << "its white car (the blue disc is darker than 0.45)";

    // The streets: world points on the picture through the drawn picture's corners.
    const auto& k = c->map->Layout().corners;
    const float size = c->size;
    auto onScreen = [&](eng::Vec3 w) {
      const float u = (w.x - (c->middlePos.x - size / 2)) / size, v = (w.z - (c->middlePos.y - size / 2)) / size;
      return k[0] + (k[3] - k[0]) * u + (k[1] - k[0]) * v;
    };
    const game::CityLayout* city = game::CityMap::Find(rt);
    ASSERT_NE(city, nullptr);
    const eng::Vec2 arrow = centre, car = b;
    int lanes = 0, asphalt = 0;
    for (const auto& seg : city->Segments) {
      const game::CityRoad& road = city->Roads[static_cast<std::size_t>(seg.Road)];
      const float lane = road.MedianWidth * 0.5f + road.LaneWidth * 0.5f;
      for (float side : {-1.0f, 1.0f})
        for (float t = 0.1f; t < 0.9f; t += 0.05f) {
          const eng::Vec3 w = road.AlongZ ? eng::Vec3(seg.Area.CenterX() + side * lane, 0, seg.Area.MinZ + seg.Area.Depth() * t)
                                          : eng::Vec3(seg.Area.MinX + seg.Area.Width() * t, 0, seg.Area.CenterZ() + side * lane);
          const eng::Vec2 p = onScreen(w);
          if (!frame.Contains(p) || p.x < frame.x + 3 || p.y < frame.y + 3 || p.x > frame.x + frame.width - 3 ||
              p.y > frame.y + frame.height - 3)
            continue;
          if (eng::Vec2::Distance(p, arrow) < 14 || eng::Vec2::Distance(p, car) < 14) continue;
          ++lanes;
          asphalt += LooksLike(at(p, 0), city->Look.Asphalt, 0.05f) ||
                     LooksLike(at(p, 0), city->Look.Asphalt * 0.72f, 0.05f);
        }
    }
    std::printf("minimap: asphalt at %d of %d lane points\n", asphalt, lanes);
    EXPECT_GT(lanes, 20) << "streets round the player on the map";
    EXPECT_GT(asphalt, lanes * 8 / 10);
  };
  EXPECT_EQ(gameapp::RunGame(o, hooks), 0);
  EXPECT_TRUE(checked);
}

// Out in the street the player calls up a car (V opens the spawn menu, the first model's
// button spawns it), walks to its door with F,
// climbs in at the wheel and drives off: the car is in view and the driving screen is open with its pedals and readout.
TEST_F(GameScreenshot, DrivingACarShowsTheCarAndTheDrivingScreen) {
  const std::string shot = (std::filesystem::current_path() / "game_driving_screenshot.png").string();
  std::filesystem::remove(shot);
  const std::filesystem::path script = data / "drive.txt";
  std::ofstream(script) << "waitplayer\nwait 1\nhold W 9\nhold V 0.1\nwait 0.5\nclick Chamar\nwait 2\nhold F 0.1\nwait 5\nhold W 3\nscreenshot " << shot
                        << "\nquit\n";

  gameapp::GameOptions o;
  o.room = gameapp::RoomChoice::Offline;
  o.consent = "decline";
  o.scriptFile = script.string();
  o.stepSeconds = 1.0 / 30;
  o.width = kWidth;
  o.height = kHeight;
  o.dataFolder = data.string();
  o.navMesh = false;
  o.pedestrians = 0;  // the street to ourselves: the car, not the crowd, is what this looks at
  o.port = shot::FreeUdpPort();

  bool checked = false;
  gameapp::GameHooks hooks;
  hooks.AfterFrame = [](eng::Runtime& rt) {
    eng::Runtime::Scope scope(rt);
    SeenTheIntroductions(rt);
  };
  hooks.AfterScreenshot = [&](eng::Runtime& rt, const std::string& path) {
    eng::Runtime::Scope scope(rt);
    checked = true;
    Picture pic;
    ASSERT_TRUE(pic.Load(path));
    std::printf("screenshot: %s\n", path.c_str());
    game::Player* player = game::Player::Owner();
    ASSERT_NE(player, nullptr);
    game::EntityController* me = player->EntityController();
    game::Seat* seat = me->TargetSeat();
    ASSERT_NE(seat, nullptr) << "in the car";
    EXPECT_TRUE(seat->WillGrantOwnership()) << "at the wheel";
    game::Car* car = dynamic_cast<game::Car*>(seat->GetVehicle());
    ASSERT_NE(car, nullptr);
    EXPECT_GT(car->BodyVelocity().Magnitude() * 3.6f, 5.0f) << "it drove off";

    const eng::Camera* cam = eng::Camera::MainOf(rt);
    ASSERT_NE(cam, nullptr);
    eng::UiWorld& ui = eng::UiWorld::Of(rt);
    ui.UpdateLayout();
    // 1. The car: pixels whose rays hit the car show its paint (or its glass and trim).
    eng::PhysicsWorld* physics = eng::PhysicsWorld::Of(rt);
    physics->SyncTransforms();
    const game::CarLookSettings& look = game::VehicleHolder::Instance()->GetVehicleByName(car->catalogueName).car->look;
    int carRays = 0, paintSeen = 0;
    for (int py = 4; py < kHeight; py += 4)
      for (int px = 4; px < kWidth; px += 4) {
        const eng::Vec2 screen(static_cast<float>(px), static_cast<float>(kHeight - 1 - py));
        if (OverControls(ui, screen)) continue;
        const eng::Ray ray = cam->ScreenPointToRay(screen);
        eng::RaycastHit hit;
        if (!physics->Raycast(ray.Origin, ray.Direction, hit, 100)) continue;
        if (!hit.HitCollider || hit.HitCollider->GetComponentInParent<game::Car>() != car) continue;
        ++carRays;
        paintSeen += shot::LooksLikeLit(pic.At(static_cast<float>(px), static_cast<float>(py), 0), look.paint, 0.08f) ? 1 : 0;
      }
    std::printf("car: %d pixels, %d of them its paint\n", carRays, paintSeen);
    EXPECT_GT(carRays, 800) << "the car fills part of the view";
    // Seen from behind and above, glass, lights and trim take most of the car; the lit paint
    // still shows on its roof edge, boot and flanks.
    EXPECT_GT(paintSeen, carRays / 8) << "in its own colour";
    // 2. The driving screen: its pedals in their colours, the speed in letters, no joystick.
    auto screenOf = [&](const char* name, eng::UiRect& out) {
      for (const auto& item : ui.DrawList())
        if (item.object && item.object->Name() == name && item.layout) {
          out = item.layout->screenBounds;
          return true;
        }
      return false;
    };
    eng::UiRect throttle, brake, speed, stick;
    ASSERT_TRUE(screenOf("Acelerador", throttle));
    ASSERT_TRUE(screenOf("Freio", brake));
    ASSERT_TRUE(screenOf("Velocidade", speed));
    EXPECT_FALSE(screenOf("Joystick", stick)) << "the on-foot stick is put away";
    const eng::Vec2 t = throttle.Center(), b = brake.Center();
    const eng::Rgba green = pic.At(t.x, kHeight - 1 - t.y + 40, 3), red = pic.At(b.x, kHeight - 1 - b.y + 30, 3);
    EXPECT_GT(green.g, green.r + 0.1f) << "the throttle pedal";
    EXPECT_GT(red.r, red.g + 0.1f) << "the brake pedal";
    int bright = 0;
    for (int yy = static_cast<int>(speed.y); yy < speed.y + speed.height; ++yy)
      for (int xx = static_cast<int>(speed.x); xx < speed.x + speed.width; ++xx)
        bright += Luma(pic.At(static_cast<float>(xx), static_cast<float>(kHeight - 1 - yy), 0)) > 0.75f;
    EXPECT_GT(bright, 100) << "the speed's digits";
    // 3. Its engine is heard: the load loop playing, pitched up by the revs.
    const game::Engine* engine = car->engine.Get();
    ASSERT_NE(engine, nullptr);
    bool heard = false;
    const float span = engine->MaxRPM - engine->standbyrpm;
    for (const eng::AudioVoice& v : eng::AudioWorld::Of(rt).Voices())
      if (engine->engineSoundUp && v.SourceId == engine->engineSoundUp->SourceId() && v.Gain > 0.05f) {
        heard = true;
        EXPECT_GT(engine->RPM(), engine->standbyrpm) << "in gear and moving, above idle";
        EXPECT_NEAR(v.Pitch, engine->RPM() / span, 0.05f) << "the revs set the pitch";
        EXPECT_GT(v.Pitch, engine->standbyrpm / span);
        EXPECT_TRUE(v.Loop);
      }
    EXPECT_TRUE(heard) << "the engine's load loop";
  };

  EXPECT_EQ(gameapp::RunGame(o, hooks), 0);
  EXPECT_TRUE(checked) << "the script reached its screenshot";
}

}  // namespace
