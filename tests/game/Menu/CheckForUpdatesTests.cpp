// The menu's update check against a version page served on 127.0.0.1: once per run, the
// panel only for a newer number, and nothing but a log line for any failure.
#include <gtest/gtest.h>

#include <ostream>

#include <chrono>
#include <thread>

#include "engine/core/Log.h"
#include "engine/ui/Selectable.h"
#include "game/Menu/CheckForUpdates.h"
#include "game/Menu/Version.h"
#include "tests/game/support/BootPeer.h"
#include "tests/game/support/LocalWebServer.h"

using namespace game;
using game::test::BootPeer;
using game::test::LocalWebServer;

namespace {

// A menu scene with the update check, on a device whose version page is `url`.
struct Menu {
  // The empty boot scene keeps the peer idle, so no check starts before Open() loads the menu.
  BootPeer peer{{.bootScene = [](eng::Runtime&) {}}};
  // Filled anew by each load of the menu. Its pointers belong to the scene built last and must not
  // be used once that scene is gone.
  UpdatePanel panel;
  int builds = 0;

  // Addresses and version are set before the scene can be loaded, because the check is built
  // during the load. The scene's builder keeps `this`, so a Menu must stay where it was
  // constructed.
  Menu(const std::string& url, const std::string& version) {
    peer.In([&] {
      WebEndpoints e;
      e.VersionPage = url;
      e.StorePage = "https://loja.example.test/cidade";
      e.WebTimeoutSeconds = 5;
      SetWebEndpoints(e);
      SetApplicationVersion(version);
      peer.Rt().Scenes().Register({kMenuScene, std::string(kMenuSceneName), [this](eng::Runtime& rt) {
                                     ++builds;
                                     panel = BuildUpdateCheck(rt);
                                   }, {}});
    });
  }
  // The step after the request lets the scene be built; `panel` is usable only once this returns.
  void Open() {
    peer.In([&] { peer.Rt().Scenes().Load(kMenuScene); });
    peer.Step();
  }
  // Steps frames until the answer has been handled; the bound only guards against a hang.
  void AwaitAnswer() {
    // The answer comes over a real socket, so each frame also waits a millisecond of real time.
    // 5000 rounds last at least 5 s, as long as the web timeout set above.
    for (int i = 0; i < 5000 && panel.check->Checking(); ++i) {
      peer.Step();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_FALSE(panel.check->Checking());
    peer.Step();
  }
};

// One answer of the version page and what the menu must make of it. The name also ends the test's
// name, so it has to be unique and made of letters and digits.
struct PageCase {
  const char* name;
  std::string version;
  int status;
  std::string body;
  bool shown;
  const char* logged;  // part of the error line, or null for none
};

// GoogleTest finds this by argument lookup, so it must stay in PageCase's namespace. Without it a
// failing case would be printed as raw bytes.
void PrintTo(const PageCase& c, std::ostream* os) { *os << c.name; }

class VersionPage : public ::testing::TestWithParam<PageCase> {};

TEST_P(VersionPage, ShowsThePanelOnlyForANewerNumber) {
  const PageCase& c = GetParam();
  eng::LogCapture log;
  LocalWebServer server;
  // The answer must be in place before Open(), which starts the request.
  server.Answer("/v1/version", c.status, c.body);
  Menu menu(server.Url("/v1/version"), c.version);
  menu.Open();
  // With the answer not yet handled the panel must be hidden, even in the cases that show it
  // later.
  EXPECT_FALSE(menu.panel.panel->ActiveSelf());
  menu.AwaitAnswer();
  EXPECT_EQ(menu.panel.panel->ActiveSelf(), c.shown);
  EXPECT_EQ(log.Count(eng::LogKind::Info, "Checking..."), 1);
  if (c.logged)
    EXPECT_EQ(log.Count(eng::LogKind::Error, c.logged), 1);
  else
    EXPECT_EQ(log.Count(eng::LogKind::Error, "update check"), 0);
  // Exactly one request in every case: a failed answer is not asked for again, and a bad version
  // of our own does not stop the page from being read.
  EXPECT_EQ(server.Hits("/v1/version"), 1);
}

// A line break after the number is accepted, other text is not. "9" against "10" would come out
// the wrong way round if compared as text, and 99999999999 does not fit 32 bits. The 404 and 500
// answers carry a 13 that would show the panel if the status were ignored.
INSTANTIATE_TEST_SUITE_P(
    Menu, VersionPage,
    ::testing::Values(PageCase{"Newer", "12", 200, "13", true, nullptr},
                      PageCase{"NewerWithALineBreak", "12", 200, "13\n", true, nullptr},
                      PageCase{"Same", "12", 200, "12", false, nullptr},
                      PageCase{"Older", "12", 200, "11", false, nullptr},
                      PageCase{"NumbersNotText", "9", 200, "10", true, nullptr},
                      PageCase{"GarbageBody", "12", 200, "versão 13", false, "is not a whole number"},
                      PageCase{"TrailingGarbage", "12", 200, "13abc", false, "is not a whole number"},
                      PageCase{"EmptyBody", "12", 200, "", false, "is not a whole number"},
                      PageCase{"TooLarge", "12", 200, "99999999999", false, "is not a whole number"},
                      PageCase{"NotFound", "12", 404, "13", false, "version page answered 404"},
                      PageCase{"ServerError", "12", 500, "13", false, "version page answered 500"},
                      PageCase{"OurVersionIsNotANumber", "1.2", 200, "13", false,
                               "the application's version '1.2' is not a whole number"}),
    [](const auto& info) { return std::string(info.param.name); });

// No server is started here, so the request ends without any HTTP status, and the error line names
// the version page instead of a number.
TEST(UpdateCheck, NoAnswerIsLoggedAndShowsNothing) {
  eng::LogCapture log;
  Menu menu(game::test::UnusedLocalUrl("/v1/version"), "12");
  menu.Open();
  menu.AwaitAnswer();
  EXPECT_FALSE(menu.panel.panel->ActiveSelf());
  EXPECT_EQ(log.Count(eng::LogKind::Error, "update check: version page: "), 1);
}

// Calls the comparison directly, without menu or server. The empty error tells "usable but not
// newer" apart from "unusable", as `newer` is false for both.
TEST(UpdateCheck, A304AnswerCountsAsUsable) {
  // A cached answer (not modified) carries the body the cache holds.
  EXPECT_TRUE(CompareWithVersionPage("12", {304, "13", {}}).newer);
  EXPECT_FALSE(CompareWithVersionPage("12", {304, "12", {}}).newer);
  EXPECT_TRUE(CompareWithVersionPage("12", {304, "12", {}}).error.empty());
}

TEST(UpdateCheck, RunsOncePerRunEvenWhenTheMenuIsLoadedAgain) {
  LocalWebServer server;
  server.Answer("/v1/version", 200, "13");
  Menu menu(server.Url("/v1/version"), "12");
  menu.Open();
  menu.AwaitAnswer();
  ASSERT_TRUE(menu.panel.panel->ActiveSelf());
  menu.Open();
  menu.peer.StepSeconds(1);
  // Shows that the menu really was built a second time, so the hidden panel checked below is the
  // new one and not the one that was showing.
  EXPECT_EQ(menu.builds, 2);
  EXPECT_FALSE(menu.panel.check->Checking());
  EXPECT_FALSE(menu.panel.panel->ActiveSelf());
  EXPECT_EQ(server.Hits("/v1/version"), 1);
}

TEST(UpdateCheck, TheMenuGoingWhileThePageIsSlowCancelsTheRequest) {
  LocalWebServer server;
  server.Answer("/v1/version", 200, "13");
  // Held before the menu opens, so the request is sure to be still waiting when the scene changes.
  server.Hold(true);
  Menu menu(server.Url("/v1/version"), "12");
  menu.Open();
  menu.peer.Step(5);  // the menu runs on meanwhile
  EXPECT_TRUE(menu.panel.check->Checking());
  menu.peer.In([&] { menu.peer.Rt().Scenes().Load(kBootScene); });  // the check goes with the menu
  menu.peer.Step(2);
  // The answer is let go only after the menu has gone. From here the panel's pointers are stale,
  // so only the active scene is checked.
  server.Hold(false);
  EXPECT_EQ(menu.peer.Rt().Scenes().ActiveIndex(), kBootScene);
}

TEST(UpdateCheck, UpdatingOpensTheStorePageAndQuits) {
  LocalWebServer server;
  server.Answer("/v1/version", 200, "13");
  Menu menu(server.Url("/v1/version"), "12");
  menu.Open();
  menu.AwaitAnswer();
  // The peer records the opened page and the wish to quit, so both can be read after the press.
  menu.peer.In([&] { menu.panel.update->Press(); });
  EXPECT_EQ(menu.peer.opened, std::vector<std::string>{"https://loja.example.test/cidade"});
  EXPECT_TRUE(menu.peer.Device().App().QuitRequested());
}

TEST(UpdateCheck, LaterClosesThePanel) {
  LocalWebServer server;
  server.Answer("/v1/version", 200, "13");
  Menu menu(server.Url("/v1/version"), "12");
  menu.Open();
  menu.AwaitAnswer();
  menu.peer.In([&] { menu.panel.later->Press(); });
  EXPECT_FALSE(menu.panel.panel->ActiveSelf());
  // Tells this button from the updating one: the panel closes and the game runs on.
  EXPECT_FALSE(menu.peer.Device().App().QuitRequested());
}

}  // namespace
