// The boot scene's consent dialog and loading bar: asked once, the answer stored under
// "npa", and one load of the menu, only after the answer.
#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <set>

#include "engine/core/Log.h"
#include "engine/ui/Selectable.h"
#include "game/Menu/GDPR/GDPRLOADING.h"
#include "game/Menu/LoadingScreen/LoadingCheckUps.h"
#include "game/Menu/LoadingScreen/MenuLoad.h"
#include "game/Misc/LinkPanel.h"
#include "tests/game/support/BootPeer.h"

using namespace game;
using game::test::BootPeer;

namespace {

enum class Press { None, Accept, Decline };

struct ConsentCase {
  const char* name;
  int stored;            // "npa" before the start (-1: nothing stored)
  Press press;           // the button pressed when the dialog is shown
  float answerAfter;     // seconds of waiting before the press
  bool asked;
  int storedAfter;
};

void PrintTo(const ConsentCase& c, std::ostream* os) { *os << c.name; }

class Consent : public ::testing::TestWithParam<ConsentCase> {};

TEST_P(Consent, IsAskedOnceAndTheMenuLoadsOnceAfterTheAnswer) {
  const ConsentCase& c = GetParam();
  BootPeer peer;
  if (c.stored != -1) peer.Settings().SetInt("npa", c.stored);
  peer.Boot();
  peer.Step();
  ASSERT_EQ(peer.Rt().Scenes().ActiveIndex(), kBootScene);
  GDPRLOADING& consent = *peer.screens.consent;
  ASSERT_EQ(consent.DialogOpen(), c.asked);
  EXPECT_EQ(consent.GDPR_Popup->ActiveSelf(), c.asked);

  if (c.asked) {
    EXPECT_EQ(peer.Rt().Time().TimeScale(), 0.0f);
    // However long the player reads, nothing loads under the dialog and the bar stays put
    // (without the dialog the menu would have loaded after one second).
    peer.StepSeconds(c.answerAfter);
    ASSERT_EQ(peer.Rt().Scenes().ActiveIndex(), kBootScene);
    EXPECT_EQ(peer.In([] { return MenuLoad::Started(); }), 0);
    EXPECT_EQ(peer.screens.logo1->FillAmount(), 1.0f);
    EXPECT_EQ(peer.screens.logo2->FillAmount(), 0.0f);
    EXPECT_FALSE(peer.Settings().HasKey("npa"));
    peer.In([&] { (c.press == Press::Accept ? peer.screens.accept : peer.screens.decline)->Press(); });
    EXPECT_FALSE(consent.DialogOpen());
    EXPECT_FALSE(consent.GDPR_Popup->ActiveSelf());
    EXPECT_EQ(peer.Rt().Time().TimeScale(), 1.0f);
  }

  peer.StepSeconds(3);
  EXPECT_EQ(peer.Rt().Scenes().ActiveIndex(), kMenuScene);
  EXPECT_EQ(peer.Settings().GetInt("npa", -1), c.storedAfter);
  peer.StepSeconds(5);  // the version holder must not load it a second time
  EXPECT_EQ(peer.menuBuilds, 1);
  EXPECT_EQ(peer.In([] { return MenuLoad::Started(); }), 1);
  ASSERT_NE(peer.In([] { return LoadingCheckUps::Instance(); }), nullptr);

  // The next start goes straight to loading.
  peer.Boot();
  peer.Step();
  ASSERT_EQ(peer.Rt().Scenes().ActiveIndex(), kBootScene);
  EXPECT_FALSE(peer.screens.consent->DialogOpen());
  peer.StepSeconds(3);
  EXPECT_EQ(peer.menuBuilds, 2);
  EXPECT_EQ(peer.Settings().GetInt("npa", -1), c.storedAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Boot, Consent,
    ::testing::Values(ConsentCase{"AcceptedAtOnce", -1, Press::Accept, 0.0f, true, 0},
                      ConsentCase{"DeclinedAtOnce", -1, Press::Decline, 0.0f, true, 1},
                      ConsentCase{"AcceptedLongAfterTheMenuWouldHaveLoaded", -1, Press::Accept, 10.0f, true, 0},
                      ConsentCase{"DeclinedLongAfterTheMenuWouldHaveLoaded", -1, Press::Decline, 10.0f, true, 1},
                      ConsentCase{"AcceptedEarlier", 0, Press::None, 0.0f, false, 0},
                      ConsentCase{"DeclinedEarlier", 1, Press::None, 0.0f, false, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ConsentDialog, ThePrivacyPolicyOpensItsPageAndLeavesTheDialogOpen) {
  BootPeer peer;
  peer.In([] {
    WebEndpoints e;
    e.PrivacyPolicyPage = "https://example.test/privacidade";
    SetWebEndpoints(e);
  });
  peer.Boot();
  peer.Step();
  ASSERT_EQ(peer.Rt().Scenes().ActiveIndex(), kBootScene);
  peer.In([&] { peer.screens.privacyPolicy->Press(); });
  EXPECT_EQ(peer.opened, std::vector<std::string>{"https://example.test/privacidade"});
  EXPECT_TRUE(peer.screens.consent->DialogOpen());
  EXPECT_FALSE(peer.Settings().HasKey("npa"));
  peer.StepSeconds(3);
  EXPECT_EQ(peer.menuBuilds, 0);
}

TEST(ConsentDialog, WithoutABrowserThePrivacyPolicysAddressIsShownToCopy) {
  BootPeer peer;
  peer.In([&] {
    WebEndpoints e;
    e.PrivacyPolicyPage = "https://example.test/privacidade";
    SetWebEndpoints(e);
    peer.Device().App().SetUrlOpener([](const std::string&) { return false; });  // no xdg-open
  });
  peer.Boot();
  peer.Step();
  peer.In([&] { peer.screens.privacyPolicy->Press(); });
  LinkPanel& panel = *peer.In([&] { return &LinkPanel::Of(peer.Rt()); });
  ASSERT_TRUE(panel.Shown());
  EXPECT_EQ(panel.address->GetText(), "https://example.test/privacidade");
  EXPECT_TRUE(peer.screens.consent->DialogOpen()) << "the dialog waits behind it";

  // Without a clipboard the note says to copy it by hand; with one, it is copied.
  peer.In([&] { panel.Copy(); });
  EXPECT_EQ(panel.note->GetText(), link_text::kCannotCopy);
  std::string clipboard;
  peer.Device().App().SetClipboardWriter([&](std::string_view t) {
    clipboard = std::string(t);
    return true;
  });
  peer.In([&] { panel.Copy(); });
  EXPECT_EQ(clipboard, "https://example.test/privacidade");
  EXPECT_EQ(panel.copyLabel->GetText(), link_text::kCopied);
  peer.In([&] { panel.Close(); });
  EXPECT_FALSE(panel.Shown());
  // Answering the dialog afterwards goes on as usual.
  peer.In([&] { peer.screens.accept->Press(); });
  peer.StepSeconds(3);
  EXPECT_EQ(peer.menuBuilds, 1);
}

TEST(ConsentDialog, ABootSceneReplacedUnderTheOpenDialogLeavesTimeRunningAndLoadsNothingMore) {
  BootPeer peer;
  peer.Boot();
  peer.Step();
  ASSERT_EQ(peer.Rt().Scenes().ActiveIndex(), kBootScene);
  ASSERT_EQ(peer.Rt().Time().TimeScale(), 0.0f);
  peer.In([&] { peer.Rt().Scenes().Load(kMenuScene); });  // someone else moves on
  EXPECT_EQ(peer.Rt().Time().TimeScale(), 1.0f);
  peer.StepSeconds(5);
  EXPECT_EQ(peer.menuBuilds, 1);
  EXPECT_EQ(peer.In([] { return MenuLoad::Started(); }), 0);
}

TEST(LoadingBar, FollowsTheMenuLoadsProgress) {
  game::test::BootPeerOptions options;
  options.menuStages = 4;
  BootPeer peer(options);
  peer.Settings().SetInt("npa", 0);
  peer.Boot();
  std::vector<float> progress{0};  // what the load reported after each frame
  std::vector<float> bar;          // logo2 after each frame
  for (int i = 0; i < 100 && peer.Rt().Scenes().ActiveIndex() == kBootScene; ++i) {
    peer.Step();
    if (peer.Rt().Scenes().ActiveIndex() != kBootScene) break;
    const float fill = peer.screens.logo2->FillAmount();
    EXPECT_FLOAT_EQ(peer.screens.logo1->FillAmount(), 1 - fill);
    bar.push_back(fill);
    if (auto load = peer.screens.consent->Load()) progress.push_back(load->Progress());
  }
  ASSERT_EQ(peer.menuBuilds, 1);
  const std::set<float> reported(progress.begin(), progress.end());
  std::set<float> shown;
  for (std::size_t i = 0; i < bar.size(); ++i) {
    if (i > 0) { EXPECT_GE(bar[i], bar[i - 1]); }
    EXPECT_TRUE(reported.count(bar[i])) << "the bar shows " << bar[i] << ", which the load never reported";
    if (bar[i] > 0 && bar[i] < 1) shown.insert(bar[i]);
  }
  // Four stages: the bar passes through several steps (the last one is replaced by the menu
  // in the frame it is reached).
  EXPECT_GE(shown.size(), 3u);
  EXPECT_GE(*std::max_element(bar.begin(), bar.end()), 0.5f);
}

}  // namespace
