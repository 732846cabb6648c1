// The main menu on its real screens: the name field, the play-mode switch and the play
// button, the offline panel, and the menu panels.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/anim/AnimationLibrary.h"
#include "engine/anim/Animator.h"

#include "game/Menu/GameModeManager.h"
#include "game/Menu/MenuAnimatorToggle.h"
#include "game/Menu/MenuController.h"
#include "game/Menu/MenuScreens.h"
#include "game/Menu/MenuStyle.h"
#include "game/Menu/PlayManager.h"
#include "game/Menu/SetUsername.h"
#include "tests/game/support/RoomPeers.h"

using namespace game;
using namespace game::testing;

namespace {

struct FakeLanguage final : MenuLanguage {
  int language = kLanguagePortuguese;
  eng::Event<int> changed;
  int Language() const override { return language; }
  eng::Event<int>& LanguageChanged() override { return changed; }
  void Set(int l) {
    language = l;
    changed.Raise(l);
  }
};

// Runs one peer on the real menu scene. The peer is declared last and so destroyed first, while
// the backend, network, language and screens it works with still exist. The scene builder refills
// screens on each build, so pointers copied out of it before a reload belong to the old menu.
struct MainMenu : ::testing::Test {
  FakeLobbyBackend backend;
  eng::MemoryNetwork network;
  MenuScreens screens;
  FakeLanguage language;
  std::unique_ptr<RoomPeer> peer;

  // The settings can only be reached once the peer exists. To imitate an earlier run, they are
  // written then and the menu scene is loaded a second time; screens refers to that second menu
  // afterwards.
  void Start(std::function<void(eng::StoredSettings&)> stored = {}) {
    auto o = RoomPeerOptions::Named("menu", "me");
    o.menuScene = [this](eng::Runtime& rt) { screens = BuildMenuScene(rt); };
    // Settings of an earlier run are in place before the menu is built.
    o.worldScene = nullptr;
    peer = std::make_unique<RoomPeer>(backend, network, o);
    peer->In([&] { MenuLanguage::SetCurrent(&language); });
    if (stored) {
      stored(peer->Device().Settings());
      peer->Rt().Scenes().Load(kMenuScene);  // the menu again, reading them
    }
    Step(0.1f);
  }
  void Step(float s) { StepAll({peer.get()}, s); }
  eng::StoredSettings& Settings() { return peer->Device().Settings(); }
  std::string Label() { return screens.gameMode->text.at(0)->GetText(); }
};

}  // namespace

// An emptied field stores "Convidado" at once but stays empty on screen, so the player can clear
// it and type a new name. The fallback is written into the field only when editing ends.
TEST_F(MainMenu, TheNameFieldStoresEveryChangeAndFallsBackToConvidado) {
  Start();
  eng::InputField& field = *screens.username->input;
  EXPECT_EQ(field.GetText(), "Convidado");
  peer->In([&] { field.SetText("Ana"); });
  EXPECT_EQ(Settings().GetString("username"), "Ana");
  peer->In([&] { field.SetText(""); });
  EXPECT_EQ(Settings().GetString("username"), "Convidado");
  EXPECT_EQ(field.GetText(), "");
  peer->In([&] {
    field.ActivateInputField();
    field.DeactivateInputField();  // editing ends
  });
  EXPECT_EQ(field.GetText(), "Convidado");

  // Never longer than the character's replicated name holds, and never cut inside a letter.
  peer->In([&] { screens.username->OnNameChanged("Jo\xC3\xA3o da Silva Sauro Santos Lima"); });
  // The name passed in is 32 bytes of UTF-8, with two for "ã". Cut at 29 bytes it is "João da
  // Silva Sauro Santos L".
  const std::string stored = Settings().GetString("username");
  EXPECT_LE(stored.size(), 29u);
  // Comparing with a prefix of the same length shows that the name is only shortened, not altered.
  EXPECT_EQ(stored, std::string("Jo\xC3\xA3o da Silva Sauro Santos Lima").substr(0, stored.size()));
  EXPECT_EQ(stored.size(), 29u);
}

TEST_F(MainMenu, TheNameFieldShowsTheStoredName) {
  Start([](eng::StoredSettings& s) { s.SetString("username", "Bia"); });
  EXPECT_EQ(screens.username->input->GetText(), "Bia");
}

// Mode 1 is online play and mode 0 is offline play. The stored number decides the bright button,
// the label and the screen that Play opens.
TEST_F(MainMenu, ThePlayModeSwitchIsRememberedAndDecidesWhatPlayOpens) {
  Start([](eng::StoredSettings& s) { s.SetInt("GameModeMenu", 1); });
  EXPECT_EQ(screens.gameMode->mode, 1);
  EXPECT_TRUE(screens.gameMode->toggle);
  EXPECT_EQ(Label(), "Com outros jogadores, pela internet");
  // The choice reads as one: the chosen side is the bright one.
  EXPECT_EQ(screens.onlineChoice->GetComponent<eng::Image>()->Color, menu_style::kAccent);
  EXPECT_EQ(screens.offlineChoice->GetComponent<eng::Image>()->Color, menu_style::kSecondary);

  peer->In([&] { screens.play->Play(); });
  EXPECT_TRUE(screens.multiplayerScreen->ActiveSelf());
  EXPECT_FALSE(screens.offlinePanel->ActiveSelf());
  // The online screen is closed by hand here. Otherwise it would still be open when the test later
  // checks that Play in offline mode leaves it closed.
  peer->In([&] { screens.multiplayerScreen->SetActive(false); });

  // Pressing the chosen side changes nothing; the other side switches.
  peer->In([&] { screens.onlineChoice->Press(); });
  EXPECT_EQ(screens.gameMode->mode, 1);
  peer->In([&] { screens.offlineChoice->Press(); });
  // The press itself stores the new mode; no later save step is needed.
  EXPECT_EQ(Settings().GetInt("GameModeMenu"), 0);
  EXPECT_EQ(screens.gameMode->mode, 0);
  EXPECT_EQ(Label(), "Sozinho, neste aparelho, sem precisar de internet");
  EXPECT_EQ(screens.offlineChoice->GetComponent<eng::Image>()->Color, menu_style::kAccent);
  EXPECT_EQ(screens.onlineChoice->GetComponent<eng::Image>()->Color, menu_style::kSecondary);
  peer->In([&] { screens.play->Play(); });
  EXPECT_TRUE(screens.offlinePanel->ActiveSelf());
  EXPECT_FALSE(screens.multiplayerScreen->ActiveSelf());

  // A language change picks the labels again; unknown languages fall back to English.
  peer->In([&] { language.Set(kLanguageEnglish); });
  EXPECT_EQ(Label(), "On your own, on this device, no internet needed");
  peer->In([&] { language.Set(14); });
  EXPECT_EQ(Label(), "On your own, on this device, no internet needed");
}

// The event lives in the fixture and outlasts each menu. A listener that stayed subscribed would
// be called after its component was gone.
TEST_F(MainMenu, TheSwitchStopsListeningWhenDestroyed) {
  Start();
  // The switch and the menu's translated texts listen.
  const auto listening = language.changed.Count();
  // Without listeners at the start, the equal counts below would prove nothing. With them, a menu
  // that failed to let go would raise the count after the reload.
  ASSERT_GE(listening, 2u);
  peer->Rt().Scenes().Load(kMenuScene);
  Step(0.1f);
  EXPECT_EQ(language.changed.Count(), listening);  // the old menu's switch and texts let go
}

TEST_F(MainMenu, TheOfflinePanelStartsAnOfflineRoomInTheChosenMode) {
  Start();
  peer->In([&] { screens.offlinePanel->SetActive(true); });
  peer->In([&] { screens.offlineRoleplay->Press(); });
  // Single player also runs as a host, and starting it takes some frames, so the test steps until
  // the peer reports being one.
  ASSERT_TRUE(StepUntil({peer.get()}, [&] { return peer->Net().IsHost(); }));
  EXPECT_EQ(peer->Manager().config.GameMode, GameMode::RoleplayMode);
  EXPECT_EQ(peer->Manager().config.GameType, GameType::Singleplayer);
}

TEST(MenuPanel, ShowingItShowsItsObjectsAndHidesTheBannerAndHidingItDoesTheOpposite) {
  eng::Runtime rt;
  eng::Runtime::Scope scope(rt);
  eng::GameObject& banner = rt.CreateObject("banner");
  eng::GameObject& first = rt.CreateObject("first");
  eng::GameObject& on = rt.CreateObject("on");
  eng::GameObject& off = rt.CreateObject("off");
  first.SetActive(false);
  on.SetActive(false);
  eng::GameObject& panel = rt.CreateObject("panel");
  // The panel is inactive while the component is added and its fields are filled in, so its first
  // activation already finds them set.
  panel.SetActive(false);
  auto& mc = panel.AddComponent<MenuController>();
  mc.banner = &banner;
  mc.firstOption = &first;
  mc.Enable = {&on};
  // Objects in Disable are switched off when the panel closes, not when it opens: this one is
  // active while the panel is shown and inactive afterwards.
  mc.Disable = {&off};
  panel.SetActive(true);
  EXPECT_FALSE(banner.ActiveSelf());
  EXPECT_TRUE(first.ActiveSelf());
  EXPECT_TRUE(on.ActiveSelf());
  EXPECT_TRUE(off.ActiveSelf());
  panel.SetActive(false);
  EXPECT_TRUE(banner.ActiveSelf());
  EXPECT_FALSE(off.ActiveSelf());
}

TEST(MenuAnimatorToggleTest, OpensClosedAndFlipsBetweenItsTwoStates) {
  // The process id keeps test processes running at the same time out of each other's files.
  const auto dir = std::filesystem::temp_directory_path() / ("menu-anim-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  {
    // Each stream is a temporary that closes its file at the end of the statement, so the contents
    // are complete before the library reads them.
    std::ofstream(dir / "clips.json") << R"({"clips": [{"name": "Slide", "length": 0.5}]})";
    std::ofstream(dir / "controller.json") << R"({"name": "Panel", "parameters": [], "layers": [{"name": "Base",
        "defaultState": "Fechar", "states": [{"name": "Fechar", "clip": "Slide"}, {"name": "Abrir", "clip": "Slide"}]}]})";
  }
  eng::AnimationLibrary lib;
  lib.LoadClipsFile((dir / "clips.json").string());
  lib.LoadControllerFile((dir / "controller.json").string());
  std::filesystem::remove_all(dir);

  eng::Runtime rt;
  eng::Runtime::Scope scope(rt);
  eng::GameObject& go = rt.CreateObject("Painel");
  go.SetActive(false);
  auto& animator = go.AddComponent<eng::Animator>();
  animator.SetRuntimeAnimatorController(lib.Controller("Panel"));
  auto& t = go.AddComponent<MenuAnimatorToggle>();
  t.state1 = "Fechar";
  t.state2 = "Abrir";
  // Starting from true shows that activation resets the flag, since it is expected to be false
  // right after.
  t.toggle = true;
  go.SetActive(true);
  EXPECT_FALSE(t.toggle);
  auto info = animator.GetCurrentAnimatorStateInfo(0);
  EXPECT_TRUE(info.IsName("Fechar"));
  // A normalized time of 1 is the end of the closing clip: the panel appears already closed
  // instead of playing the slide when it is shown.
  EXPECT_FLOAT_EQ(info.normalizedTime, 1.0f);
  // No frame is stepped between the toggles and the checks, so each toggle must change the
  // animator's state at once.
  t.Toggle();
  EXPECT_TRUE(t.toggle);
  EXPECT_TRUE(animator.GetCurrentAnimatorStateInfo(0).IsName("Abrir"));
  t.Toggle();
  EXPECT_FALSE(t.toggle);
  EXPECT_TRUE(animator.GetCurrentAnimatorStateInfo(0).IsName("Fechar"));
}
