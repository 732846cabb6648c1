// The version holder and the online services at start-up: one sign-in however many boot
// components ask, failures that never stop the menu, and a holder that is there for the
// rooms even when signing in is slow.
#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "game/Menu/LoadingScreen/LoadingCheckUps.h"
#include "game/Menu/LoadingScreen/MenuLoad.h"
#include "game/Menu/Version.h"
#include "tests/game/support/BootPeer.h"

using namespace game;
using game::test::BootPeer;

namespace {

TEST(BootServices, StartOnceAndSignInOnceForBothBootComponents) {
  BootPeer peer;
  peer.Settings().SetInt("npa", 0);
  peer.Boot();
  peer.StepSeconds(3);
  EXPECT_EQ(peer.services->initializeCalls, 1);
  EXPECT_EQ(peer.services->signInCalls, 1);
  const OnlineServicesStartup state = peer.In([] { return OnlineServicesStartupState(); });
  EXPECT_TRUE(state.initialized);
  EXPECT_TRUE(state.signedIn);
  EXPECT_TRUE(state.error.empty());
  EXPECT_EQ(peer.menuBuilds, 1);
}

TEST(BootServices, FailuresAreLoggedAsInformationAndTheMenuStillLoads) {
  eng::LogCapture log;
  BootPeer peer;
  peer.Settings().SetInt("npa", 1);
  peer.services->initializeOk = false;
  peer.services->signInOk = false;
  peer.Boot();
  peer.StepSeconds(3);
  // Nothing is wrong for an offline player: information, no error.
  EXPECT_EQ(log.Count(eng::LogKind::Info, "online services not started: services unreachable"), 1);
  EXPECT_EQ(log.Count(eng::LogKind::Info, "not signed in to the online services: sign-in refused"), 1);
  EXPECT_EQ(log.Count(eng::LogKind::Error, ""), 0);
  const OnlineServicesStartup state = peer.In([] { return OnlineServicesStartupState(); });
  EXPECT_TRUE(state.finished);
  EXPECT_FALSE(state.signedIn);
  EXPECT_EQ(peer.Rt().Scenes().ActiveIndex(), kMenuScene);
  EXPECT_EQ(peer.menuBuilds, 1);
}

TEST(BootServices, WithoutOnlineServicesTheDefaultFailsBothStepsPlainly) {
  eng::LogCapture log;
  BootPeer peer;
  peer.Settings().SetInt("npa", 0);
  peer.In([] { BootServices::SetCurrent(nullptr); });  // the game's own, over OnlineServices
  peer.Boot();
  peer.StepSeconds(3);
  EXPECT_EQ(log.Count(eng::LogKind::Info, "this runtime has no online services"), 2);
  EXPECT_EQ(peer.menuBuilds, 1);
}

TEST(VersionHolder, IsThereForTheRoomsEvenWhenSigningInIsSlowerThanTheMenu) {
  BootPeer peer;
  peer.Settings().SetInt("npa", 0);
  peer.services->holdSignIn = true;
  peer.Boot();
  LoadingCheckUps* holder = peer.screens.checkUps;
  ASSERT_EQ(peer.In([] { return LoadingCheckUps::Instance(); }), holder);
  peer.StepSeconds(3);
  ASSERT_EQ(peer.menuBuilds, 1);
  EXPECT_FALSE(peer.In([] { return OnlineServicesStartupState().finished; }));
  // The boot scene is gone; the holder is not.
  EXPECT_EQ(peer.In([] { return LoadingCheckUps::Instance(); }), holder);
  EXPECT_TRUE(holder->MenuLoaded());
  peer.In([&] { peer.services->FinishSignIn(); });
  EXPECT_TRUE(peer.In([] { return OnlineServicesStartupState().signedIn; }));
}

TEST(VersionHolder, TheFirstPublishesItsVersionAndALaterBootKeepsIt) {
  int version = 12;
  BootPeer peer({.bootScene = [&version](eng::Runtime& rt) {
    // A boot scene without the consent screen: the holder loads the menu itself.
    rt.Build("LoadingCheckUps", [&](eng::GameObject& go) {
      go.AddComponent<LoadingCheckUps>().Version = std::to_string(version);
    });
  }});
  peer.Boot();
  LoadingCheckUps* first = peer.In([] { return LoadingCheckUps::Instance(); });
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(peer.In([] { return ApplicationVersion(); }), "12");
  peer.StepSeconds(1);
  EXPECT_EQ(peer.menuBuilds, 1);

  version = 13;
  peer.Boot();
  peer.StepSeconds(1);
  EXPECT_EQ(peer.menuBuilds, 2);
  EXPECT_EQ(peer.In([] { return LoadingCheckUps::Instance(); }), first);
  EXPECT_EQ(peer.In([] { return ApplicationVersion(); }), "12");
  EXPECT_EQ(peer.In([] { return MenuLoad::Started(); }), 2);
}

}  // namespace
