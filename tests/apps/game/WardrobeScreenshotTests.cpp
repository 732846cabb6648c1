// Talking and dressing up as a player meets them, under a private Xvfb: the player stands on
// the clothing shop's fitting spot, the shop's screen opens with the fixed camera on the
// character, a few arrows are clicked and "Salvar e sair" takes the player out again; and in
// the street the player says something in the chat (a bubble over the head and a line in the
// history) and then dances. The pictures are checked where the world says things are.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include <gtest/gtest.h>

#include "FreePort.h"
#include "ShotPicture.h"
#include "XvfbServer.h"
#include "apps/game/ClientApp.h"
#include "engine/anim/Animator.h"
#include "engine/anim/Skeleton.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/device/Device.h"
#include "engine/render/Camera.h"
#include "engine/ui/UiWorld.h"
#include "game/Canvas/ClothingShopCanvas/ClothingShopCanvas.h"
#include "game/ClothingSystem/ClothingPiece.h"
#include "game/ClothingSystem/ClothingShopBlip.h"
#include "game/ClothingSystem/SkinCustomizationSystem.h"
#include "game/ClothingSystem/WardrobeContent.h"
#include "game/Entities/EntityController.h"
#include "game/Entities/Human/EmoteSystem/EmoteController.h"
#include "game/Entities/Human/Player/Player.h"
#include "game/Misc/CameraBrain.h"
#include "game/Misc/TimedCloseBtn.h"
#include "game/StateMachine/EntityStateMachine/HumanStateMachine/HumanStates.h"
#include "game/TextChat/PopupMessage.h"
#include "game/TextChat/TextChatController.h"
#include "game/Tutorial/TutorialController.h"

namespace {

using shot::Luma;
using shot::LooksLikeLit;
using shot::Picture;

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

  gameapp::GameOptions Options(const std::filesystem::path& script) const {
    gameapp::GameOptions o;
    o.room = gameapp::RoomChoice::Offline;
    o.consent = "accept";
    o.scriptFile = script.string();
    o.stepSeconds = 1.0 / 30;
    o.width = kWidth;
    o.height = kHeight;
    o.dataFolder = data.string();
    o.navMesh = false;
    o.pedestrians = 0;
    o.port = shot::FreeUdpPort();
    return o;
  }
  // Someone who has seen the notice and the tutorials before, in plain clothes of its own (a
  // red shirt, no print where the chest is looked at) rather than a new player's random ones.
  static void ReturningPlayer(eng::Runtime& rt) {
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
          if (textures[t].name == "Vermelha")
            s.SetInt(std::string(game::kClothTextureSetting) + std::to_string(id), static_cast<int>(t));
      }
    }
  }
  static bool Project(const eng::Camera& cam, eng::Vec3 w, float& x, float& y) {
    const eng::Vec3 p = cam.WorldToScreenPoint(w);
    x = p.x;
    y = kHeight - 1 - p.y;
    return p.z > 0 && x >= 0 && x < kWidth && y >= 0 && y < kHeight;
  }
  static const eng::UiLayout* LayoutOf(eng::UiWorld& ui, std::string_view name) {
    for (const auto& item : ui.DrawList())
      if (item.object && item.object->Name() == name && item.layout) return item.layout;
    return nullptr;
  }
  // Pixels brighter (or darker) than `luma` inside a screen rectangle (y up).
  static int Count(const Picture& pic, const eng::UiRect& r, bool bright, float luma) {
    int n = 0;
    for (int yy = static_cast<int>(r.y + 3); yy < r.y + r.height - 3; ++yy)
      for (int xx = static_cast<int>(r.x + 3); xx < r.x + r.width - 3; ++xx) {
        const float l = Luma(pic.At(static_cast<float>(xx), static_cast<float>(kHeight - 1 - yy), 0));
        n += bright ? l > luma : l < luma;
      }
    return n;
  }
  static eng::Rgba Colour(const game::ClothingPiece& p) {
    return p.info->textures[static_cast<std::size_t>(p.TextureSelected())].color;
  }

  frontend::testing::XvfbServer xvfb;
  std::filesystem::path data;
};

TEST_F(WardrobeScreenshot, TheShopDressesTheCharacterInFrontOfItsCamera) {
  const std::string dir = std::filesystem::current_path().string();
  const std::filesystem::path script = data / "shop.txt";
  // Noon: the colour checks below want the customer's front in daylight, whatever hour the
  // room's clock starts at.
  std::ofstream(script) << "waitplayer\ntime 12:00\nwait 1.5\nscreenshot " << dir << "/shop_open.png\n"
                        << "click PecaSeguinteHat\nclick TexturaSeguinteHat\nclick PecaSeguinteShirt\n"
                        << "click PecaSeguinteJacket\nwait 0.5\nscreenshot " << dir << "/shop_dressed.png\n"
                        << "click SalvarESair\nwait 1\nscreenshot " << dir << "/shop_left.png\nquit\n";
  gameapp::GameHooks hooks;
  bool placed = false;
  hooks.AfterFrame = [&](eng::Runtime& rt) {
    eng::Runtime::Scope scope(rt);
    ReturningPlayer(rt);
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
    Picture pic;
    ASSERT_TRUE(pic.Load(path));
    game::Player* player = game::Player::Owner();
    ASSERT_NE(player, nullptr);
    game::EntityController* me = player->EntityController();
    auto* w = player->GetComponent<game::SkinCustomizationSystem>();
    auto* shop = rt.FindObjectOfType<game::ClothingShopBlip>();
    const eng::Camera* cam = eng::Camera::MainOf(rt);
    ASSERT_TRUE(me && w && shop && cam);
    eng::UiWorld& ui = eng::UiWorld::Of(rt);
    ui.UpdateLayout();
    const game::HumanStates state = me->HumanStateMachine()->CurrentState();
    auto* skeleton = player->GetGameObject().GetComponentInChildren<eng::Skeleton>(true);
    float x = 0, y = 0;
    if (shots <= 2) {
      // In the shop: the customer stands on the spot, safe, before the shop's camera; the
      // screen with its selectors is up; the chest shows the shirt worn.
      EXPECT_EQ(state, game::HumanStates::CustomizingClothing);
      EXPECT_TRUE(me->invincible);
      EXPECT_LT(eng::Vec3::Distance(cam->GetTransform().Position(), shop->cameraPosition->Position()), 0.01f);
      const eng::UiLayout* panel = LayoutOf(ui, "Provador");
      ASSERT_NE(panel, nullptr) << "the shop's screen";
      EXPECT_GT(Count(pic, panel->screenBounds, true, 0.8f), 2000) << "its texts";
      EXPECT_EQ(LayoutOf(ui, "ZonaSegura"), nullptr) << "the safe zone's badge steps aside for the panel";
      const game::ClothingPiece* top = w->Worn(game::ClothingCategory::Jacket);
      if (!top) top = w->Worn(game::ClothingCategory::Shirt);
      ASSERT_NE(top, nullptr);
      ASSERT_TRUE(Project(*cam, skeleton->Bone("spine02")->Position() + eng::Vec3(0, 0.1f, 0.1f), x, y));
      const eng::Rgba chest = pic.At(x, y, 2);
      EXPECT_TRUE(LooksLikeLit(chest, Colour(*top), 0.1f)) << top->info->name << " " << chest.r << "," << chest.g << "," << chest.b;
    }
    if (shots == 2) {
      // A red cap on the head: seen at the crown.
      const game::ClothingPiece* hat = w->Worn(game::ClothingCategory::Hat);
      ASSERT_NE(hat, nullptr);
      EXPECT_EQ(hat->info->textures[static_cast<std::size_t>(hat->TextureSelected())].name, "Vermelho");
      ASSERT_TRUE(Project(*cam, skeleton->Bone("HeadT")->Position() + eng::Vec3(0, 0.2f, 0.03f), x, y));
      const eng::Rgba crown = pic.At(x, y, 1);
      EXPECT_TRUE(LooksLikeLit(crown, Colour(*hat), 0.1f)) << crown.r << "," << crown.g << "," << crown.b;
      EXPECT_NE(w->Worn(game::ClothingCategory::Jacket), nullptr);
    }
    if (shots == 3) {
      // Out again: walking, the camera free, the screen gone, and the clothes stored.
      EXPECT_EQ(state, game::HumanStates::Default);
      EXPECT_TRUE(game::CameraBrain::Instance()->Enabled());
      EXPECT_EQ(LayoutOf(ui, "Provador"), nullptr);
      EXPECT_NE(LayoutOf(ui, "ZonaSegura"), nullptr) << "the shop is a safe zone: its badge is back";
      const std::string stored =
          rt.GetSubsystem<eng::Device>()->Settings().GetString(game::kClothesSetting);
      EXPECT_EQ(stored, game::SkinCustomizationSystem::Encode(std::vector<int>(w->NL_ClothesOn.begin(), w->NL_ClothesOn.end())));
      EXPECT_NE(w->Worn(game::ClothingCategory::Hat), nullptr);
    }
  };
  EXPECT_EQ(gameapp::RunGame(Options(script), hooks), 0);
  EXPECT_EQ(shots, 3);
}

TEST_F(WardrobeScreenshot, AChatLineFloatsOverTheHeadAndJoinsTheHistoryThenTheCharacterDances) {
  const std::string dir = std::filesystem::current_path().string();
  const std::filesystem::path script = data / "chat.txt";
  std::ofstream(script) << "waitplayer\nwait 1\nlook 900 0 1\nclick Chat\n"
                        << "type Mensagem Alguém topa uma volta pela orla hoje à noite?\nhold Return 0.1\nwait 0.6\n"
                        << "screenshot " << dir << "/chat_bubble.png\n"
                        << "click Emotes\nwait 0.3\nscreenshot " << dir << "/emote_ring.png\n"
                        << "click Emote0\nwait 1\nscreenshot " << dir << "/emote_dance.png\nquit\n";
  gameapp::GameHooks hooks;
  hooks.AfterFrame = [](eng::Runtime& rt) {
    eng::Runtime::Scope scope(rt);
    ReturningPlayer(rt);
  };
  int shots = 0;
  hooks.AfterScreenshot = [&](eng::Runtime& rt, const std::string& path) {
    eng::Runtime::Scope scope(rt);
    ++shots;
    std::printf("screenshot: %s\n", path.c_str());
    Picture pic;
    ASSERT_TRUE(pic.Load(path));
    game::Player* player = game::Player::Owner();
    ASSERT_NE(player, nullptr);
    game::TextChatController* chat = game::TextChatController::Instance();
    ASSERT_NE(chat, nullptr);
    eng::UiWorld& ui = eng::UiWorld::Of(rt);
    ui.UpdateLayout();
    if (shots == 1) {
      ASSERT_EQ(chat->History().size(), 1u);
      EXPECT_EQ(chat->History()[0].message, "Alguém topa uma volta pela orla hoje à noite?");
      // The history: a dim panel with light letters.
      const eng::UiLayout* history = LayoutOf(ui, "HistoricoDoChat");
      ASSERT_NE(history, nullptr);
      EXPECT_GT(Count(pic, history->screenBounds, true, 0.75f), 300) << "the line's letters";
      // The bubble over the head: a light panel with dark letters, above the character.
      const std::uint64_t me = player->EntityController()->NetworkObjectId();
      ASSERT_TRUE(chat->popups.count(me));
      game::PopupMessage* bubble = chat->popups.at(me).Get();
      ASSERT_NE(bubble, nullptr);
      const eng::Camera* cam = eng::Camera::MainOf(rt);
      float x = 0, y = 0;
      const eng::Vec3 up = bubble->GetTransform().TransformPoint({0, 80, 0});  // inside it, over its bottom
      ASSERT_TRUE(Project(*cam, up, x, y));
      float hx = 0, hy = 0;
      ASSERT_TRUE(Project(*cam, player->GetTransform().Position() + eng::Vec3(0, 1.8f, 0), hx, hy));
      EXPECT_LT(y, hy) << "over the head";
      int light = 0, dark = 0;
      for (int dy = -30; dy <= 30; dy += 3)
        for (int dx = -60; dx <= 60; dx += 3) {
          const float l = Luma(pic.At(x + dx, y + dy, 0));
          light += l > 0.85f;
          dark += l < 0.3f;
        }
      EXPECT_GT(light, 200) << "the bubble's panel";
      EXPECT_GT(dark, 10) << "its letters";
    } else if (shots == 2) {
      // The emote ring open over the history: drawn after it, its buttons in the clear.
      int ringAt = -1, historyAt = -1, i = 0;
      for (const auto& item : ui.DrawList()) {
        if (item.object && item.object->Name() == "RodaDeEmotes") ringAt = i;
        if (item.object && item.object->Name() == "HistoricoDoChat") historyAt = i;
        ++i;
      }
      ASSERT_GE(ringAt, 0) << "the ring is open";
      ASSERT_GE(historyAt, 0) << "the history is up";
      EXPECT_GT(ringAt, historyAt);
    } else {
      auto* emotes = player->GetComponent<game::EmoteController>();
      ASSERT_NE(emotes, nullptr);
      EXPECT_EQ(emotes->SelectedEmote(), 0);
      auto* animator = player->GetComponent<eng::Animator>();
      EXPECT_NEAR(animator->GetLayerWeight(emotes->EmoteLayer), 1, 1e-3f);
    }
  };
  EXPECT_EQ(gameapp::RunGame(Options(script), hooks), 0);
  EXPECT_EQ(shots, 3);
}

}  // namespace
