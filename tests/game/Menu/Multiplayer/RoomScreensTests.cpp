// The in-room screens: exit, the room's join code and the players present.
#include <gtest/gtest.h>

#include "game/Menu/MenuScreens.h"
#include "game/Menu/Multiplayer/PlayerListController.h"
#include "game/Menu/Multiplayer/RoomPlayers.h"
#include "game/Menu/Multiplayer/SetRoomCodeInText.h"
#include "tests/game/support/RoomPeers.h"

using namespace game;
using namespace game::testing;

namespace {

// Runs the in-room screens on one peer that hosts over an in-memory network and a fake lobby
// backend. The callback given to the peer as its world scene builds the screens and stores them in
// the fixture, so a test starts a server and waits until the peer is host before touching them.
// Player names come from a fake list that the tests replace at will.
struct FakePlayers final : RoomPlayers {
  std::vector<std::string> names;
  std::vector<std::string> AllPlayerNames() const override { return names; }
};

struct InRoom : ::testing::Test {
  FakeLobbyBackend backend;
  eng::MemoryNetwork network;
  RoomScreens screens;
  FakePlayers players;
  // Declared last so that it is destroyed first, while the backend, network and fake players it
  // was given still exist.
  std::unique_ptr<RoomPeer> peer;

  void SetUp() override {
    auto o = RoomPeerOptions::Named("host", "me");
    o.worldScene = [this](eng::Runtime& rt) { screens = BuildRoomScreens(rt); };
    peer = std::make_unique<RoomPeer>(backend, network, o);
    peer->In([&] { RoomPlayers::SetCurrent(&players); });
  }
  void Step(float s) { StepAll({peer.get()}, s); }
  eng::Text& CodeText() { return *screens.roomCode->text; }
};

}  // namespace

TEST_F(InRoom, TheCodeLabelShowsTheRoomsJoinCodeInCapitalsAndNoStaleOneOffline) {
  peer->In([&] { peer->Manager().CreateServer("Sala\xE2\x80\x8B", 4, false, 0); });
  ASSERT_TRUE(StepUntil({peer.get()}, [&] { return peer->Net().IsHost(); }));
  // Set in lower case straight on the lobby before the panel is shown, so the capitals expected
  // below come from the display side.
  peer->Manager().lobby->lobbyCode = "ab12cd";
  peer->In([&] { screens.codePanel->SetActive(true); });
  EXPECT_EQ(CodeText().GetText(), "Código da Sala:\nAB12CD");

  peer->InStep([&] { screens.exitButton->Press(); });
  Step(0.2f);
  EXPECT_EQ(peer->Scene(), kMenuScene);
  peer->In([&] { peer->Manager().CreateServerLocal(GameMode::FreeMode); });
  ASSERT_TRUE(StepUntil({peer.get()}, [&] { return peer->Net().IsHost(); }));
  peer->In([&] { screens.codePanel->SetActive(true); });
  EXPECT_EQ(CodeText().GetText(), "Sala offline:\nnão há código");
}

TEST_F(InRoom, ThePlayerListShowsEveryCharacterWhileShown) {
  peer->In([&] { peer->Manager().CreateServerLocal(GameMode::FreeMode); });
  ASSERT_TRUE(StepUntil({peer.get()}, [&] { return peer->Net().IsHost(); }));
  players.names = {"Ana", "Convidado", "Bia"};
  peer->In([&] { screens.playersPanel->SetActive(true); });
  ASSERT_EQ(screens.players->panels.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i)
    EXPECT_EQ(screens.players->panels[i]->GetComponentInChildren<eng::Text>()->GetText(), players.names[i]);

  peer->In([&] { screens.playersPanel->SetActive(false); });
  // Hiding must clear both the list and the objects under Content; otherwise the next showing
  // would add its one row to the old three.
  Step(0.1f);
  EXPECT_TRUE(screens.players->panels.empty());
  EXPECT_EQ(screens.players->Content->GetTransform().ChildCount(), 0);

  players.names = {"Ana"};
  peer->In([&] { screens.playersPanel->SetActive(true); });
  EXPECT_EQ(screens.players->panels.size(), 1u);
  EXPECT_EQ(screens.players->title->GetText(), "Jogadores (1)");

  // Live while shown: someone comes in, someone renames.
  players.names = {"Ana", "Caio"};
  // The panel stays active, so the new names have to arrive through the step alone. Two children
  // under Content, not three, show that the earlier row was not left behind.
  Step(0.1f);
  ASSERT_EQ(screens.players->panels.size(), 2u);
  EXPECT_EQ(screens.players->panels[1]->GetComponentInChildren<eng::Text>()->GetText(), "Caio");
  EXPECT_EQ(screens.players->title->GetText(), "Jogadores (2)");
  EXPECT_EQ(screens.players->Content->GetTransform().ChildCount(), 2);
}
