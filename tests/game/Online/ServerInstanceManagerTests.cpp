// The server instance manager on one peer: offline rooms, creating online rooms, the
// heartbeat, leaving, and every failure with its text.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "engine/core/Log.h"
#include "game/Menu/Version.h"
#include "game/Online/ServerInstanceManager.h"
#include "tests/game/support/RoomPeers.h"

using namespace game;
using namespace game::testing;

namespace {

struct RecordingAds final : AdMediation {
  std::vector<bool> told;
  void SetAdsMediated(bool mediated) override { told.push_back(mediated); }
};

struct RoomManager : ::testing::Test {
  FakeLobbyBackend backend;
  eng::MemoryNetwork network;
  std::unique_ptr<RoomPeer> peer;
  RecordingAds ads;
  int serverCreated = 0;

  void SetUp() override {
    peer = std::make_unique<RoomPeer>(backend, network, RoomPeerOptions::Named("host", "host-player"));
    peer->In([&] {
      AdMediation::SetCurrent(&ads);
      peer->Manager().OnServerCreated.Add([this] { ++serverCreated; });
    });
  }
  ServerInstanceManager& M() { return peer->Manager(); }
  void Step(float seconds) { StepAll({peer.get()}, seconds); }
  bool StepUntil(const std::function<bool()>& done, float seconds = 10) {
    return game::testing::StepUntil({peer.get()}, done, seconds);
  }
  // The only lobby of the backend (the room this peer published).
  const eng::services::Lobby* Published() {
    return backend.lobbies.size() == 1 ? &backend.lobbies.begin()->second.lobby : nullptr;
  }
  int Calls(const std::string& kind) {
    return static_cast<int>(std::count(backend.calls.begin(), backend.calls.end(), kind));
  }
};

}  // namespace

TEST_F(RoomManager, TheFirstManagerIsTheInstanceAndASecondDestroysItself) {
  peer->In([&] {
    EXPECT_EQ(ServerInstanceManager::Instance(), &M());
    EXPECT_FALSE(M().LoadingShown());
    EXPECT_TRUE(peer->Net().RunInBackground);
    BuildServerInstanceManager(peer->Rt());
  });
  Step(0.1f);
  peer->In([&] {
    EXPECT_EQ(ServerInstanceManager::Instance(), &M());
    EXPECT_EQ(peer->Rt().FindObjectsOfType<ServerInstanceManager>().size(), 1u);
  });
  // It survives scene loads with its screens.
  peer->Rt().Scenes().Load(kWorldScene);
  Step(0.1f);
  peer->In([&] { EXPECT_EQ(ServerInstanceManager::Instance(), &M()); });
  EXPECT_TRUE(M().loadingScreen.Valid());
}

TEST_F(RoomManager, OfflineRoomHostsOnLoopbackAndGoesBackToTheMenuWhenTheHostStops) {
  peer->In([&] { M().CreateServerLocal(GameMode::RoleplayMode); });
  EXPECT_TRUE(M().LoadingShown());
  EXPECT_EQ(ads.told, std::vector<bool>{true});
  EXPECT_EQ(M().config.GameType, GameType::Singleplayer);
  EXPECT_EQ(M().config.GameMode, GameMode::RoleplayMode);

  ASSERT_TRUE(StepUntil([&] { return serverCreated == 1; }));
  EXPECT_EQ(peer->Scene(), kWorldScene);
  EXPECT_TRUE(peer->Net().IsHost());
  EXPECT_FALSE(M().LoadingShown());
  ASSERT_EQ(peer->Transports().made.size(), 1u);
  EXPECT_EQ(peer->Transports().made[0].kind, "local");
  EXPECT_EQ(peer->Transports().made[0].address, "127.0.0.1");
  EXPECT_EQ(peer->Transports().made[0].port, 27015);
  EXPECT_TRUE(backend.calls.empty());  // no lobby, no relay

  // The host stopping under the room (not through the exit button) returns to the menu.
  peer->In([&] { peer->Net().Shutdown(); });
  Step(0.1f);
  EXPECT_EQ(peer->Scene(), kMenuScene);
}

TEST_F(RoomManager, RoomHandlersDoNotPileUpOverSeveralRooms) {
  for (int room = 0; room < 3; ++room) {
    peer->In([&] { M().CreateServerLocal(GameMode::FreeMode); });
    ASSERT_TRUE(StepUntil([&] { return serverCreated == room + 1; }));
    // One room's listeners at most, whatever ran before.
    EXPECT_LE(peer->Net().OnServerStopped.Count(), 1u);
    EXPECT_LE(peer->Net().OnClientStopped.Count(), 1u);
    peer->InStep([&] { M().ExitServer(); });
    Step(0.1f);
    EXPECT_EQ(peer->Scene(), kMenuScene);
    EXPECT_FALSE(peer->Net().IsListening());
    EXPECT_EQ(peer->Net().OnServerStopped.Count(), 0u);
    EXPECT_EQ(peer->Net().OnClientStopped.Count(), 0u);
  }
  EXPECT_EQ(serverCreated, 3);
}

TEST_F(RoomManager, OfflineRoomOnABusyPortShowsAnErrorInsteadOfCreatingTheRoom) {
  ASSERT_TRUE(network.Bind(kLocalRoomPort));  // another copy of the game holds it
  peer->In([&] { M().CreateServerLocal(GameMode::FreeMode); });
  ASSERT_TRUE(StepUntil([&] { return M().ErrorShown(); }));
  Step(0.1f);
  EXPECT_EQ(serverCreated, 0);
  EXPECT_FALSE(peer->Net().IsListening());
  EXPECT_EQ(peer->Scene(), kMenuScene);
  EXPECT_FALSE(M().LoadingShown());
  EXPECT_FALSE(M().Busy());
  EXPECT_EQ(M().ErrorText->GetText(), room_text::kLocalRoomFailed);
  EXPECT_EQ(peer->StoredError(), room_text::kLocalRoomFailed);

  // Once the port is free the same button works.
  network.Unbind(kLocalRoomPort);
  M().HideError();
  peer->In([&] { M().CreateServerLocal(GameMode::FreeMode); });
  EXPECT_TRUE(StepUntil([&] { return serverCreated == 1; }));
}

TEST_F(RoomManager, OfflineRoomOverRealUdpReportsABusyPort) {
  // A UDP socket on loopback holds a port, as a second copy of the game would hold 27015.
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  socklen_t len = sizeof addr;
  ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len), 0);

  M().SetTransports(std::make_shared<RealRoomTransports>());
  M().LocalRoomPort = ntohs(addr.sin_port);
  peer->In([&] { M().CreateServerLocal(GameMode::FreeMode); });
  EXPECT_TRUE(StepUntil([&] { return M().ErrorShown(); }));
  EXPECT_EQ(serverCreated, 0);
  EXPECT_FALSE(peer->Net().IsListening());
  EXPECT_EQ(peer->StoredError(), room_text::kLocalRoomFailed);
  ::close(fd);
}

class OnlineModes : public RoomManager, public ::testing::WithParamInterface<std::pair<int, const char*>> {};

TEST_P(OnlineModes, CreatingPublishesTheLobbyWithItsDataAndHostsThroughTheRelay) {
  const int mode = GetParam().first;
  const std::string published = GetParam().second;
  peer->In([&] { M().CreateServer("Sala_1\xE2\x80\x8B", 8, true, mode); });
  EXPECT_TRUE(M().LoadingShown());
  EXPECT_EQ(ads.told, std::vector<bool>{false});
  EXPECT_EQ(M().config.GameType, GameType::Multiplayer);
  EXPECT_EQ(M().config.GameMode, mode == 0 ? GameMode::FreeMode : GameMode::RoleplayMode);

  ASSERT_TRUE(StepUntil([&] { return serverCreated == 1; }));
  EXPECT_EQ(peer->Scene(), kWorldScene);
  EXPECT_TRUE(peer->Net().IsHost());
  EXPECT_FALSE(M().LoadingShown());

  const eng::services::Lobby* lobby = Published();
  ASSERT_NE(lobby, nullptr);
  EXPECT_EQ(lobby->name, "Sala_1\xE2\x80\x8B");
  EXPECT_EQ(lobby->maxPlayers, 8);
  EXPECT_TRUE(lobby->isPrivate);
  ASSERT_EQ(lobby->data.size(), 3u);
  EXPECT_EQ(lobby->data.at("START_KEY").visibility, eng::services::DataVisibility::Member);
  EXPECT_EQ(lobby->data.at("START_KEY").value, backend.allocations.at(0).code);
  EXPECT_EQ(lobby->data.at("VERSION").visibility, eng::services::DataVisibility::Public);
  EXPECT_EQ(lobby->data.at("VERSION").value, std::string(kApplicationVersion));
  EXPECT_EQ(lobby->data.at("GAMEMODE").visibility, eng::services::DataVisibility::Public);
  EXPECT_EQ(lobby->data.at("GAMEMODE").value, published);
  EXPECT_EQ(backend.allocations.at(0).maxConnections, 8);

  ASSERT_EQ(peer->Transports().made.size(), 1u);
  EXPECT_EQ(peer->Transports().made[0].kind, "relay");
  EXPECT_TRUE(peer->Transports().made[0].isHost);
  EXPECT_EQ(peer->Transports().made[0].connectionType, "dtls");
  ASSERT_TRUE(M().lobby.has_value());
  EXPECT_EQ(M().lobby->id, lobby->id);
  EXPECT_TRUE(M().HostingLobby());
  EXPECT_TRUE(M().HeartbeatRunning());
}

INSTANTIATE_TEST_SUITE_P(Modes, OnlineModes,
                         ::testing::Values(std::pair<int, const char*>{0, "FreeMode"},
                                           std::pair<int, const char*>{1, "Roleplay"}));

TEST_F(RoomManager, AFailedStepOfCreatingShowsItsTextWithTheConnectionHintAndPublishesNothing) {
  for (const char* step : {"CreateAllocation", "GetJoinCode", "CreateLobby"}) {
    SCOPED_TRACE(step);
    backend.failNext[step] = std::string("could not ") + step;
    peer->In([&] { M().CreateServer("Sala\xE2\x80\x8B", 4, false, 0); });
    ASSERT_TRUE(StepUntil([&] { return M().ErrorShown(); }));
    Step(0.1f);
    EXPECT_EQ(M().ErrorText->GetText(), std::string("could not ") + step + std::string(room_text::kConnectionHint));
    EXPECT_EQ(peer->Scene(), kMenuScene);
    EXPECT_FALSE(M().LoadingShown());
    EXPECT_FALSE(M().lobby.has_value());
    EXPECT_FALSE(M().HeartbeatRunning());
    EXPECT_TRUE(backend.lobbies.empty());
    EXPECT_FALSE(peer->Net().IsListening());
    EXPECT_EQ(peer->StoredError(), "");  // the panel only
    M().HideError();
  }
  EXPECT_EQ(serverCreated, 0);
}

TEST_F(RoomManager, AHostThatCannotStartTakesItsLobbyDownAndGoesBackToTheMenu) {
  // The relay port of the first allocation is taken, so the host cannot listen.
  ASSERT_TRUE(network.Bind(backend.firstRelayPort + 1));
  eng::LogCapture log;
  peer->In([&] { M().CreateServer("Sala\xE2\x80\x8B", 4, false, 0); });
  ASSERT_TRUE(StepUntil([&] { return M().ErrorShown(); }));
  Step(0.2f);
  EXPECT_EQ(log.Count(eng::LogKind::Error, room_text::kCreateFailed), 2);  // raised, and the failure
  EXPECT_EQ(M().ErrorText->GetText(), std::string(room_text::kCreateFailed) + std::string(room_text::kConnectionHint));
  EXPECT_EQ(serverCreated, 0);
  EXPECT_EQ(peer->Scene(), kMenuScene);
  EXPECT_FALSE(M().LoadingShown());
  EXPECT_TRUE(backend.lobbies.empty());  // deleted
  EXPECT_EQ(Calls("DeleteLobby"), 1);
  EXPECT_FALSE(M().lobby.has_value());
  EXPECT_FALSE(M().HeartbeatRunning());
  const int beats = static_cast<int>(backend.heartbeats.size());
  Step(30);
  EXPECT_EQ(static_cast<int>(backend.heartbeats.size()), beats);
}

TEST_F(RoomManager, HeartbeatAtOnceThenEveryThirteenSecondsUntilTheRoomIsLeft) {
  peer->In([&] { M().CreateServer("Sala\xE2\x80\x8B", 4, false, 0); });
  ASSERT_TRUE(StepUntil([&] { return serverCreated == 1; }));
  ASSERT_FALSE(backend.heartbeats.empty());
  const double first = backend.heartbeats[0].realTime;
  const std::string id = M().lobby->id;
  // The first ping went out with the lobby, before the world had loaded.
  EXPECT_EQ(backend.heartbeats.size(), 1u);

  StepAll({peer.get()}, 40.0f, 0.1f);
  ASSERT_EQ(backend.HeartbeatsFor(id), 4);  // 0, 13, 26, 39
  for (std::size_t i = 1; i < backend.heartbeats.size(); ++i) {
    EXPECT_NEAR(backend.heartbeats[i].realTime - backend.heartbeats[i - 1].realTime, 13.0, 0.11);
    EXPECT_EQ(backend.heartbeats[i].player, "host-player");
  }
  EXPECT_NEAR(backend.heartbeats.back().realTime - first, 39.0, 0.35);

  peer->InStep([&] { M().ExitServer(); });
  StepAll({peer.get()}, 40.0f, 0.1f);
  EXPECT_EQ(backend.HeartbeatsFor(id), 4);
  EXPECT_FALSE(M().HeartbeatRunning());
  EXPECT_EQ(backend.Find(id), nullptr);  // deleted by its host
}

TEST_F(RoomManager, HeartbeatEndsWhenTheServiceNoLongerKnowsTheLobby) {
  peer->In([&] { M().CreateServer("Sala\xE2\x80\x8B", 4, false, 0); });
  ASSERT_TRUE(StepUntil([&] { return serverCreated == 1; }));
  backend.lobbies.clear();  // expired on the service
  StepAll({peer.get()}, 30.0f, 0.1f);
  EXPECT_FALSE(M().HeartbeatRunning());
  const std::size_t calls = Calls("SendHeartbeatPing");
  StepAll({peer.get()}, 30.0f, 0.1f);
  EXPECT_EQ(static_cast<std::size_t>(Calls("SendHeartbeatPing")), calls);
}

TEST_F(RoomManager, ExitClearsTheLobbySoALaterOfflineRoomHasNoStaleCodeAndDeletesNothing) {
  peer->In([&] { M().CreateServer("Sala\xE2\x80\x8B", 4, false, 0); });
  ASSERT_TRUE(StepUntil([&] { return serverCreated == 1; }));
  peer->InStep([&] { M().ExitServer(); });
  Step(0.2f);
  EXPECT_FALSE(M().lobby.has_value());
  EXPECT_FALSE(M().lobbyAllocation.has_value());
  EXPECT_EQ(Calls("DeleteLobby"), 1);

  peer->In([&] { M().CreateServerLocal(GameMode::FreeMode); });
  ASSERT_TRUE(StepUntil([&] { return serverCreated == 2; }));
  EXPECT_FALSE(M().lobby.has_value());
  peer->InStep([&] { M().ExitServer(); });
  Step(0.2f);
  EXPECT_EQ(Calls("DeleteLobby"), 1);
  EXPECT_EQ(peer->Scene(), kMenuScene);
}

TEST_F(RoomManager, ASecondRequestWhileOneRunsIsIgnored) {
  peer->In([&] {
    M().CreateServer("Sala\xE2\x80\x8B", 4, false, 0);
    M().CreateServer("Outra\xE2\x80\x8B", 4, false, 0);
    M().CreateServerLocal(GameMode::FreeMode);
  });
  ASSERT_TRUE(StepUntil([&] { return serverCreated == 1; }));
  Step(1);
  EXPECT_EQ(serverCreated, 1);
  EXPECT_EQ(Calls("CreateAllocation"), 1);
  EXPECT_EQ(backend.lobbies.size(), 1u);
}

TEST_F(RoomManager, LeavingWhileCreatingAbandonsTheRoom) {
  peer->Services().hold = true;  // the allocation request is still running
  peer->In([&] { M().CreateServer("Sala\xE2\x80\x8B", 4, false, 0); });
  Step(0.2f);
  peer->In([&] { M().ExitServer(); });
  peer->Services().hold = false;
  Step(1);
  EXPECT_EQ(serverCreated, 0);
  EXPECT_TRUE(backend.lobbies.empty());
  EXPECT_FALSE(M().Busy());
  EXPECT_FALSE(M().LoadingShown());
  EXPECT_EQ(peer->Scene(), kMenuScene);
}

// Leaving an offline room while its world still loads ends in the menu with no room, and a
// new room can be made: the load under way never activates behind the menu.
TEST_F(RoomManager, LeavingAnOfflineRoomWhileItLoadsEndsInTheMenu) {
  peer->In([&] { M().CreateServerLocal(GameMode::FreeMode); });
  Step(1.0f / 30);  // the world's loading stages are under way
  ASSERT_FALSE(peer->Net().IsListening());
  ASSERT_NE(peer->Scene(), kWorldScene);
  peer->InStep([&] { M().ExitServer(); });
  Step(1);
  EXPECT_EQ(peer->Scene(), kMenuScene);
  EXPECT_FALSE(peer->Net().IsListening());
  EXPECT_EQ(serverCreated, 0);
  EXPECT_FALSE(M().Busy());
  EXPECT_FALSE(M().LoadingShown());
  peer->In([&] { M().CreateServerLocal(GameMode::FreeMode); });
  ASSERT_TRUE(StepUntil([&] { return serverCreated == 1; }));
  EXPECT_EQ(peer->Scene(), kWorldScene);
  peer->InStep([&] { M().ExitServer(); });
  Step(0.1f);
  EXPECT_EQ(peer->Scene(), kMenuScene);
}

TEST_F(RoomManager, DebugLogIsSilentUnlessDebugModeIsOn) {
  eng::LogCapture log;
  M().Log("hello");
  EXPECT_FALSE(log.Contains("hello"));
  M().DebugMode = true;
  M().Log("hello");
  EXPECT_TRUE(log.Contains("hello"));
}

TEST(GameModeValues, JoinersTakeFreeModeOnlyForFreeMode) {
  EXPECT_EQ(GameModeFromLobbyValue("FreeMode"), GameMode::FreeMode);
  for (const char* v : {"Roleplay", "", "freemode", "RoleplayMode", "DeathMatch"})
    EXPECT_EQ(GameModeFromLobbyValue(v), GameMode::RoleplayMode) << v;
  EXPECT_EQ(LobbyValueOfGameMode(GameMode::FreeMode), "FreeMode");
  EXPECT_EQ(LobbyValueOfGameMode(GameMode::RoleplayMode), "Roleplay");
  EXPECT_EQ(GameModeName(GameMode::RoleplayMode), "RoleplayMode");
}

TEST(GameConfigWithoutManager, ReadsTheDefault) {
  eng::Runtime rt;
  eng::Runtime::Scope scope(rt);
  EXPECT_EQ(ServerInstanceManager::Instance(), nullptr);
  EXPECT_EQ(ServerInstanceManager::CurrentConfig().GameMode, GameMode::FreeMode);
  EXPECT_EQ(ServerInstanceManager::CurrentConfig().GameType, GameType::Singleplayer);
}
