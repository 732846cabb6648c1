// The online-play screen on the real menu screens: the room list with search and paging,
// room entries, creating a room and joining by code.
#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "engine/ui/UiFactory.h"
#include "engine/ui/UiWorld.h"
#include "game/Menu/MenuScreens.h"
#include "game/Menu/Multiplayer/MultiplayerMenuManager.h"
#include "game/Menu/Multiplayer/ServerCellManager.h"
#include "game/Menu/Version.h"
#include "game/Online/RoomErrorTexts.h"
#include "tests/game/support/RoomPeers.h"

using namespace game;
using namespace game::testing;

namespace {

// The end marker that follows the text shown by an input field, one character in three bytes. A
// room name is sent with it, so the hosting test expects it after "Sala_1".
const std::string kMarker = "\xE2\x80\x8B";

// Runs one peer on the real menu with the online screen still closed, so a test can prepare the
// backend before Open. The peer is declared last and therefore destroyed before the backend and
// network it uses.
struct OnlineScreen : ::testing::Test {
  FakeLobbyBackend backend;
  eng::MemoryNetwork network;
  MenuScreens screens;
  std::unique_ptr<RoomPeer> peer;

  void SetUp() override {
    auto o = RoomPeerOptions::Named("menu", "me");
    o.menuScene = [this](eng::Runtime& rt) { screens = BuildMenuScene(rt); };
    peer = std::make_unique<RoomPeer>(backend, network, o);
  }
  // Rooms published by others, oldest first.
  void Publish(const std::vector<std::string>& names, const std::string& version = std::string(kApplicationVersion)) {
    for (const auto& n : names) {
      eng::services::CreateLobbyOptions o;
      // Version and mode are public, so the list can show them. The start key is visible to
      // members only, which lets a test check that a query does not hand it out.
      o.data["VERSION"] = {eng::services::DataVisibility::Public, version};
      o.data["GAMEMODE"] = {eng::services::DataVisibility::Public, "FreeMode"};
      o.data["START_KEY"] = {eng::services::DataVisibility::Member, "secret"};
      eng::services::Lobby l;
      // Each room gets its own host, who counts as its first player. A failed assertion here
      // leaves only this helper; the calling test goes on.
      ASSERT_TRUE(backend.Create("someone-" + n, n, 10, o, l).Ok());
    }
  }
  // Showing the screen is what starts the first query, so rooms meant for the first list must be
  // published earlier.
  void Open() {
    peer->In([&] { screens.multiplayerScreen->SetActive(true); });
  }
  void Step(float s) { StepAll({peer.get()}, s); }
  MultiplayerMenuManager& M() { return *screens.multiplayer; }
  std::vector<std::string> Names() {
    std::vector<std::string> out;
    for (eng::GameObject* e : M().Entries()) out.push_back(e->GetComponent<ServerCellManager>()->lobby.name);
    return out;
  }
  // Counts since the fixture was created, including the query made by opening the screen. A
  // request whose answer is held back is counted too.
  int Queries() { return static_cast<int>(std::count(backend.calls.begin(), backend.calls.end(), "QueryLobbies")); }
};

}  // namespace

TEST_F(OnlineScreen, ShowingItListsEveryRoomNewestFirstWithItsEntryTexts) {
  Publish({"velha", "meio", "nova"});
  Open();
  EXPECT_TRUE(M().loadingScreen->ActiveSelf());
  Step(0.2f);
  EXPECT_FALSE(M().loadingScreen->ActiveSelf());
  // The rooms were published oldest first, so the list is in the reverse order.
  EXPECT_EQ(Names(), (std::vector<std::string>{"nova", "meio", "velha"}));
  auto* cell = M().Entries()[0]->GetComponent<ServerCellManager>();
  EXPECT_EQ(cell->serverName->GetText(), "nova");
  EXPECT_EQ(cell->playerCount->GetText(), "1/10");
  EXPECT_EQ(cell->serverMode->GetText(), "Modo: Livre");
  EXPECT_EQ(cell->lobby.data.count("START_KEY"), 0u);
  ASSERT_EQ(M().queryOptions.filters.size(), 1u);
  // The filter asks for more than -1 free slots. A full room has 0, which still passes, so full
  // rooms are listed as well.
  EXPECT_EQ(M().queryOptions.filters[0].field, eng::services::QueryFilter::Field::AvailableSlots);
  EXPECT_EQ(M().queryOptions.filters[0].op, eng::services::QueryFilter::Op::GT);
  EXPECT_EQ(M().queryOptions.filters[0].value, "-1");
}

TEST_F(OnlineScreen, SearchListsOnlyRoomsWhoseNameContainsTheText) {
  Publish({"abc", "zzz", "xab", "AB"});
  Open();
  Step(0.2f);
  // The capture starts after the first list has arrived, so the logged filter can only come from
  // the search.
  eng::LogCapture log;
  peer->In([&] {
    screens.searchBar->SetText("ab");
    screens.searchButton->Press();
  });
  Step(0.2f);
  // The match is case-sensitive: "ab" is found in "xab" and "abc" but not in "AB".
  EXPECT_EQ(Names(), (std::vector<std::string>{"xab", "abc"}));
  EXPECT_TRUE(log.Contains("Added Filter"));
  peer->In([&] {
    screens.searchBar->SetText("");
    M().Refresh();
  });
  Step(0.2f);
  EXPECT_EQ(Names(), (std::vector<std::string>{"AB", "xab", "zzz", "abc"}));
}

// Seven rooms in pages of three arrive as 3, 3 and 1, which takes three queries in all. A scroll
// position of 0.1 counts as the bottom and 0.5 does not.
TEST_F(OnlineScreen, ScrollingToTheBottomAsksForTheNextPageOnceAtATime) {
  backend.defaultPageSize = 3;
  Publish({"s1", "s2", "s3", "s4", "s5", "s6", "s7"});
  Open();
  Step(0.2f);
  ASSERT_EQ(Names(), (std::vector<std::string>{"s7", "s6", "s5"}));
  ASSERT_EQ(Queries(), 1);

  peer->In([&] { M().Continue(0.5f); });  // not at the bottom
  // Two seconds is longer than the wait before a page request, so a page started by mistake would
  // show up in the count.
  Step(2);
  EXPECT_EQ(Queries(), 1);

  peer->In([&] { M().Continue(0.1f); });
  EXPECT_TRUE(M().refreshing);
  Step(1.0f);
  EXPECT_EQ(Queries(), 1);  // it waits 1.2 s first
  peer->In([&] { M().Continue(0.0f); });  // scrolling again while it runs
  peer->Services().hold = true;          // and the request takes a while
  // With the second already passed this makes 1.5 s, beyond the 1.2 s wait, so the request goes
  // out now and its answer is held back.
  Step(0.5f);
  EXPECT_EQ(Queries(), 2);
  peer->In([&] { M().Continue(0.0f); });
  // Long enough for another full wait: a second request queued by the scroll above would have been
  // sent by now.
  Step(1.5f);
  EXPECT_EQ(Queries(), 2);
  peer->Services().hold = false;
  Step(0.2f);
  EXPECT_FALSE(M().refreshing);
  // The new page is added below the entries already shown; the list is not rebuilt from the top.
  EXPECT_EQ(Names(), (std::vector<std::string>{"s7", "s6", "s5", "s4", "s3", "s2"}));

  peer->In([&] { M().Continue(0.05f); });
  Step(1.5f);
  EXPECT_EQ(Names(), (std::vector<std::string>{"s7", "s6", "s5", "s4", "s3", "s2", "s1"}));
  // The last page: nothing further is asked for (and nothing repeated).
  peer->In([&] { M().Continue(0.0f); });
  Step(2);
  // The opening query and two further pages. The last scroll added none.
  EXPECT_EQ(Queries(), 3);
  EXPECT_EQ(Names().size(), 7u);
}

TEST_F(OnlineScreen, AFailedPageCanBeAskedForAgain) {
  backend.defaultPageSize = 2;
  Publish({"s1", "s2", "s3"});
  Open();
  Step(0.2f);
  // Only the next query fails; the one after it succeeds again.
  backend.failNext["QueryLobbies"] = "offline";
  peer->In([&] { M().Continue(0.0f); });
  Step(1.5f);
  // The flag must be cleared after a failure too, because scrolling is ignored while it is set and
  // the list could never go on.
  EXPECT_FALSE(M().refreshing);
  EXPECT_EQ(Names().size(), 2u);
  peer->In([&] { M().Continue(0.0f); });
  Step(1.5f);
  EXPECT_EQ(Names().size(), 3u);
}

// Continue is not called by the test here: moving the scroll view itself has to lead to the next
// page.
TEST_F(OnlineScreen, TheScrollViewAtTheBottomDrivesPaging) {
  backend.defaultPageSize = 12;  // more than the viewport holds
  std::vector<std::string> names;
  for (int i = 0; i < 20; ++i) names.push_back("sala" + std::to_string(i));
  Publish(names);
  Open();
  peer->In([&] { eng::UiWorld::Of(peer->Rt()).SetScreenSize({1920, 1080}); });
  Step(0.2f);
  // The layout gives the entries and the viewport their sizes. With 12 entries overflowing it and
  // the view still at the top, no further page may be requested.
  peer->In([&] { eng::UiWorld::Of(peer->Rt()).UpdateLayout(); });
  ASSERT_EQ(Names().size(), 12u);
  EXPECT_EQ(Queries(), 1);
  peer->In([&] {
    screens.roomList->SetVerticalNormalizedPosition(0);
    eng::UiWorld::Of(peer->Rt()).UpdateLayout();
  });
  // Covers the wait before a page request; the remaining 8 of the 20 rooms then join the first 12.
  Step(1.5f);
  EXPECT_EQ(Names().size(), 20u);
}

TEST_F(OnlineScreen, ARoomOfAnotherVersionIsDimmedAndCannotBeJoinedFromTheList) {
  Publish({"antiga"}, "0");
  // Published second, so this room is newer and becomes entry 0, with the outdated one at entry 1.
  Publish({"atual"});
  Open();
  Step(0.2f);
  auto entries = M().Entries();
  ASSERT_EQ(entries.size(), 2u);
  auto* current = entries[0]->GetComponent<ServerCellManager>();
  auto* old = entries[1]->GetComponent<ServerCellManager>();
  ASSERT_EQ(old->lobby.name, "antiga");
  const eng::Rgba normal = current->serverName->Color;
  for (eng::Text* t : {old->serverName.Get(), old->playerCount.Get(), old->serverMode.Get()}) {
    // Both the colour and its opacity are halved, measured against the entry of the current
    // version.
    EXPECT_FLOAT_EQ(t->Color.r, normal.r * 0.5f);
    EXPECT_FLOAT_EQ(t->Color.a, normal.a * 0.5f);
  }
  peer->In([&] { entries[1]->GetComponent<eng::Button>()->Press(); });
  Step(0.5f);
  EXPECT_EQ(std::count(backend.calls.begin(), backend.calls.end(), "JoinLobbyById"), 0);
  // The same press on the current room sends a join at once, which shows that the zero above comes
  // from the version and not from a dead button.
  peer->In([&] { entries[0]->GetComponent<eng::Button>()->Press(); });
  EXPECT_EQ(std::count(backend.calls.begin(), backend.calls.end(), "JoinLobbyById"), 1);
}

TEST_F(OnlineScreen, AnInvalidRoomNameOnlyShowsTheWarning) {
  Open();
  Step(0.2f);
  for (const char* bad : {"", "Sala 1", "Sala!"}) {
    peer->In([&] {
      screens.roomName->SetText(bad);
      screens.hostButton->Press();
    });
    EXPECT_TRUE(M().warning->ActiveSelf()) << bad;
  }
  // Gives a request started by mistake time to reach the backend before the count is checked.
  Step(0.5f);
  EXPECT_EQ(std::count(backend.calls.begin(), backend.calls.end(), "CreateAllocation"), 0);
  EXPECT_FALSE(peer->Manager().LoadingShown());
}

TEST_F(OnlineScreen, HostCreatesTheRoomFromTheForm) {
  Open();
  Step(0.2f);
  peer->In([&] {
    screens.roomName->SetText("Sala_1");
    screens.privateRoom->SetIsOn(true);
    screens.roleplay->SetIsOn(true);
    // Whole numbers are switched off so the slider can hold 7.9. The room is then created for 7
    // players: the fraction is dropped, not rounded.
    screens.capacity->SetWholeNumbers(false);
    screens.capacity->SetValue(7.9f);
    screens.hostButton->Press();
  });
  EXPECT_FALSE(M().warning->ActiveSelf());
  ASSERT_TRUE(StepUntil({peer.get()}, [&] { return peer->Net().IsHost(); }));
  ASSERT_EQ(backend.lobbies.size(), 1u);
  const auto& l = backend.lobbies.begin()->second.lobby;
  EXPECT_EQ(l.name, "Sala_1" + kMarker);  // sent as the field shows it
  EXPECT_EQ(l.maxPlayers, 7);
  EXPECT_TRUE(l.isPrivate);
  EXPECT_EQ(l.data.at("GAMEMODE").value, "Roleplay");
}

TEST_F(OnlineScreen, AJoinCodeTypedInCapitalsIsSentInLowerCase) {
  eng::services::Lobby l;
  eng::services::CreateLobbyOptions o;
  o.data["VERSION"] = {eng::services::DataVisibility::Public, std::string(kApplicationVersion)};
  ASSERT_TRUE(backend.Create("someone", "sala", 4, o, l).Ok());
  Open();
  Step(0.2f);
  peer->Manager().DebugMode = true;
  eng::LogCapture log;
  peer->In([&] {
    screens.joinCode->SetText("CODE1");
    screens.joinButton->Press();
  });
  ASSERT_TRUE(StepUntil({peer.get()}, [&] { return !backend.joinCodes.empty(); }));
  // The code arrives in lower case and without the field's end marker.
  EXPECT_EQ(backend.joinCodes, std::vector<std::string>{"code1"});
  EXPECT_TRUE(log.Contains("joining lobby: code1"));
}

TEST_F(OnlineScreen, AtStartItLeavesLobbiesLeftOverFromAnEarlierRun) {
  Publish({"x", "y"});
  // The peer becomes a guest in two rooms of others and then host of its own, three memberships in
  // all, before the screen is first shown.
  for (auto& [id, s] : backend.lobbies) {
    eng::services::Lobby out;
    ASSERT_TRUE(backend.JoinById("me", id, out).Ok());
  }
  eng::services::Lobby mine;
  ASSERT_TRUE(backend.Create("me", "minha", 4, {}, mine).Ok());
  ASSERT_EQ(backend.Joined("me").size(), 3u);
  Open();
  Step(0.5f);
  EXPECT_TRUE(backend.Joined("me").empty());
  EXPECT_EQ(backend.Find(mine.id), nullptr);  // a host leaving ends its lobby
  // The two rooms of others remain, since their hosts are still in them; only the peer's
  // membership has ended.
  EXPECT_EQ(backend.lobbies.size(), 2u);
}

TEST_F(OnlineScreen, TheListSaysWhereItStandsAndSignsInAgainWhenRoomdComesBack) {
  Publish({"x"});
  // Both conditions are set before the screen opens, so its very first attempt already has to sign
  // in and fails.
  peer->Services().SetSignedIn(false);  // roomd was down when the game started
  backend.unreachable = true;
  Open();
  EXPECT_EQ(screens.roomListStatus->GetText(), room_list_text::kSigningIn);
  Step(0.5f);
  EXPECT_TRUE(Names().empty());
  // Listing needs a sign-in first, so no query is sent when that fails.
  EXPECT_EQ(Queries(), 0);
  EXPECT_TRUE(M().loadingScreen->ActiveSelf()) << "never a silent 'loading' for ever";
  EXPECT_EQ(screens.roomListStatus->GetText(), RoomFailureText(RoomAction::ListRooms, RoomFailure::Unreachable));

  // roomd is back: "Atualizar" signs in and lists.
  backend.unreachable = false;
  peer->In([&] { M().Refresh(); });
  Step(0.5f);
  EXPECT_TRUE(peer->Services().IsSignedIn());
  EXPECT_EQ(Names(), std::vector<std::string>{"x"});
  EXPECT_FALSE(M().loadingScreen->ActiveSelf());

  // A failed query says so too.
  backend.failNext["QueryLobbies"] = "boom";
  // The backend answers this time but with an error, so the text is the general one and not the
  // one for an unreachable service.
  peer->In([&] { M().Refresh(); });
  Step(0.5f);
  EXPECT_EQ(screens.roomListStatus->GetText(), RoomFailureText(RoomAction::ListRooms, RoomFailure::Other));
  EXPECT_TRUE(M().loadingScreen->ActiveSelf());
}

TEST_F(OnlineScreen, AnEmptyListSaysNoRoomWasFound) {
  Open();
  Step(0.5f);
  EXPECT_TRUE(Names().empty());
  EXPECT_TRUE(M().loadingScreen->ActiveSelf());
  // Searching backwards from position 0 can only match at the start, so this checks the first line
  // and leaves the rest of the text open.
  EXPECT_EQ(screens.roomListStatus->GetText().rfind("Nenhuma sala encontrada\n", 0), 0u)
      << screens.roomListStatus->GetText();
  Publish({"Praia"});
  peer->In([&] { screens.searchBar->SetText("ab"); });
  // Refresh uses the text now in the search bar. "Praia" does not contain "ab", so the list stays
  // empty and the message quotes the search.
  peer->In([&] { M().Refresh(); });
  Step(0.5f);
  EXPECT_EQ(screens.roomListStatus->GetText().rfind("Nenhuma sala encontrada com \"ab\"", 0), 0u)
      << screens.roomListStatus->GetText();
}

TEST_F(OnlineScreen, EnteringWithNoCodeAsksForTheCode) {
  Open();
  peer->In([&] { screens.joinButton->Press(); });
  EXPECT_TRUE(M().codeWarning->ActiveSelf());
  // The press stops at the warning: no join is under way.
  EXPECT_FALSE(peer->Manager().Busy());
  peer->In([&] { screens.joinCode->SetText("abc"); });
  peer->In([&] { screens.joinButton->Press(); });
  EXPECT_FALSE(M().codeWarning->ActiveSelf());
}
