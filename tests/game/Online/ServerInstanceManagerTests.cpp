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

// Keeps the reported values in call order, so a test can compare the whole list: {true} holds
// after one call with true and fails if a second call follows.
struct RecordingAds final : AdMediation {
  std::vector<bool> told;
  void SetAdsMediated(bool mediated) override { told.push_back(mediated); }
};

// One peer, "host-player", runs against an in-memory lobby service and network that the test can
// also reach directly to inject failures, drop lobbies or take ports. The peer is built on
// references to backend and network, so it is declared after them and destroyed before them.
struct RoomManager : ::testing::Test {
  FakeLobbyBackend backend;
  eng::MemoryNetwork network;
  std::unique_ptr<RoomPeer> peer;
  RecordingAds ads;
  // Counts raises of OnServerCreated. Most tests wait on it as the sign that the room is up, and
  // it has to stay 0 when creating failed or was given up.
  int serverCreated = 0;

  // The counter is hooked up before a test asks for a room, so the first room is counted as well.
  // The handler captures the fixture, which holds both the counter and the peer.
  void SetUp() override {
    peer = std::make_unique<RoomPeer>(backend, network, RoomPeerOptions::Named("host", "host-player"));
    peer->In([&] {
      AdMediation::SetCurrent(&ads);
      peer->Manager().OnServerCreated.Add([this] { ++serverCreated; });
    });
  }
  ServerInstanceManager& M() { return peer->Manager(); }
  void Step(float seconds) { StepAll({peer.get()}, seconds); }
  // Hides the support function of the same name for this one peer, which is why the call inside is
  // fully qualified: a bare StepUntil would find this member instead. The default of 10 seconds is
  // too short for a lost lobby to be noticed, so those tests pass 20.
  bool StepUntil(const std::function<bool()>& done, float seconds = 10) {
    return game::testing::StepUntil({peer.get()}, done, seconds);
  }
  // The only lobby of the backend (the room this peer published).
  const eng::services::Lobby* Published() {
    // Null both when nothing is published and when there are two or more lobbies, so a duplicate
    // fails the caller's null check. The pointer leads into the backend's map and dies with the
    // entry: copy what is needed before clearing lobbies.
    return backend.lobbies.size() == 1 ? &backend.lobbies.begin()->second.lobby : nullptr;
  }
  int Calls(const std::string& kind) {
    return static_cast<int>(std::count(backend.calls.begin(), backend.calls.end(), kind));
  }
};

}  // namespace

// The second manager is built in the same runtime. Checking the instance alone would miss a
// duplicate that lives on without being the instance, so the managers in the runtime are counted
// too.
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
  // Checked apart from the instance: a manager that survived the load while its loading screen was
  // destroyed would pass the line above and fail here.
  EXPECT_TRUE(M().loadingScreen.Valid());
}

// The loading screen, the ads setting and the config must be in place as soon as the call returns,
// before a frame is stepped. The transport, the world and the host follow over later frames, and
// serverCreated marks their end.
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

// Each room adds its own stop listeners and must take them off again on leaving. If they stayed,
// the second round would find two on an event and the third round three, and one stop would run
// the handlers of rooms already left.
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
    // Zero and not merely one: after leaving, a later stop of the network must not reach a handler
    // of the room that is gone.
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
  // The error must come in place of the created event, not after it: listeners of OnServerCreated
  // may take the room as running.
  EXPECT_EQ(serverCreated, 0);
  EXPECT_FALSE(peer->Net().IsListening());
  EXPECT_EQ(peer->Scene(), kMenuScene);
  EXPECT_FALSE(M().LoadingShown());
  EXPECT_FALSE(M().Busy());
  EXPECT_EQ(M().ErrorText->GetText(), room_text::LocalRoomFailed(kLocalRoomPort));
  EXPECT_NE(M().ErrorText->GetText().find("a porta 27015 já está em uso"), std::string::npos);
  // This failure is stored as well as shown, unlike the failed service steps of an online room,
  // which leave the stored error empty and use the panel alone.
  EXPECT_EQ(peer->StoredError(), room_text::LocalRoomFailed(kLocalRoomPort));

  // Once the port is free the same button works.
  network.Unbind(kLocalRoomPort);
  M().HideError();
  peer->In([&] { M().CreateServerLocal(GameMode::FreeMode); });
  EXPECT_TRUE(StepUntil([&] { return serverCreated == 1; }));
}

// The same failure as on the memory network, but through real sockets. The descriptor stays open
// until the end of the test, because closing it earlier would free the port and let the room
// start.
TEST_F(RoomManager, OfflineRoomOverRealUdpReportsABusyPort) {
  // A UDP socket on loopback holds a port, as a second copy of the game would hold 27015.
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system pick a free port, which getsockname then reads back. The test therefore
  // does not depend on 27015 being free on the machine that runs it.
  addr.sin_port = 0;
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  socklen_t len = sizeof addr;
  ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len), 0);

  // Transports and port are both replaced before the room is asked for. With the peer's usual
  // in-memory transports, the socket bound above would not be in the way.
  M().SetTransports(std::make_shared<RealRoomTransports>());
  // The socket address holds the port in network byte order, so it is turned back to host order
  // before the manager uses it and prints it in the error text.
  M().LocalRoomPort = ntohs(addr.sin_port);
  peer->In([&] { M().CreateServerLocal(GameMode::FreeMode); });
  EXPECT_TRUE(StepUntil([&] { return M().ErrorShown(); }));
  EXPECT_EQ(serverCreated, 0);
  EXPECT_FALSE(peer->Net().IsListening());
  // The text names the port that was tried, not the default one.
  EXPECT_EQ(peer->StoredError(), room_text::LocalRoomFailed(M().LocalRoomPort));
  // The space after the number makes the match exact: searching for "a porta 4567" without it
  // would also be satisfied by a text that names port 45678.
  EXPECT_NE(peer->StoredError().find("a porta " + std::to_string(M().LocalRoomPort) + " "), std::string::npos);
  ::close(fd);
}

// Each pair holds the mode number handed to CreateServer and the GAMEMODE text expected in the
// lobby. For 1 that text is "Roleplay", which differs from the mode's own name, "RoleplayMode".
class OnlineModes : public RoomManager, public ::testing::WithParamInterface<std::pair<int, const char*>> {};

// Follows one online room from request to running host: a relay allocation is made, its join code
// goes into the lobby's data, the world loads, and the host starts over the relay.
TEST_P(OnlineModes, CreatingPublishesTheLobbyWithItsDataAndHostsThroughTheRelay) {
  const int mode = GetParam().first;
  const std::string published = GetParam().second;
  peer->In([&] { M().CreateServer("Sala_1\xE2\x80\x8B", 8, true, mode); });
  EXPECT_TRUE(M().LoadingShown());
  // Online rooms report false where offline rooms report true, and they do it at the request, not
  // once the room is up.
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
  // The join code of the relay is readable by members alone, so a player has to be in the lobby to
  // get it. Version and mode are public and can be read from the listing before joining.
  EXPECT_EQ(lobby->data.at("START_KEY").visibility, eng::services::DataVisibility::Member);
  EXPECT_EQ(lobby->data.at("START_KEY").value, backend.allocations.at(0).code);
  EXPECT_EQ(lobby->data.at("VERSION").visibility, eng::services::DataVisibility::Public);
  EXPECT_EQ(lobby->data.at("VERSION").value, std::string(kApplicationVersion));
  EXPECT_EQ(lobby->data.at("GAMEMODE").visibility, eng::services::DataVisibility::Public);
  EXPECT_EQ(lobby->data.at("GAMEMODE").value, published);
  // The allocation is asked for as many connections as the lobby has places: 8 for 8, with none
  // taken off for the host.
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

// The three requests build on one another, so each round fails one step later than the last. All
// rounds share one manager, which also shows that a failed attempt leaves it ready for the next.
TEST_F(RoomManager, AFailedStepOfCreatingShowsItsTextWithTheConnectionHintAndPublishesNothing) {
  for (const char* step : {"CreateAllocation", "GetJoinCode", "CreateLobby"}) {
    SCOPED_TRACE(step);
    // A planned failure is used up by the first request of that name. The second round depends on
    // this: CreateAllocation has to succeed again for GetJoinCode to be reached and give its own
    // detail text.
    backend.failNext[step] = std::string("could not ") + step;
    peer->In([&] { M().CreateServer("Sala\xE2\x80\x8B", 4, false, 0); });
    ASSERT_TRUE(StepUntil([&] { return M().ErrorShown(); }));
    Step(0.1f);
    // The player's text first, the service's reason last for the screenshot it asks for.
    EXPECT_EQ(M().ErrorText->GetText(), "Não foi possível criar a Sala." + std::string(room_text::kConnectionHint) +
                                            "\n\nDetalhe: could not " + step);
    EXPECT_TRUE(M().ErrorRetry->ActiveSelf());
    EXPECT_EQ(peer->Scene(), kMenuScene);
    EXPECT_FALSE(M().LoadingShown());
    EXPECT_FALSE(M().lobby.has_value());
    EXPECT_FALSE(M().HeartbeatRunning());
    EXPECT_TRUE(backend.lobbies.empty());
    EXPECT_FALSE(peer->Net().IsListening());
    EXPECT_EQ(peer->StoredError(), "");  // the panel only
    // Taken down so that the next round starts with no panel up and its wait for an error is not
    // met by this one.
    M().HideError();
  }
  EXPECT_EQ(serverCreated, 0);
}

// Here the lobby is already published when the failure comes, so showing a text is not enough: the
// lobby must be deleted and its heartbeat stopped, or the list would offer a room without a host.
TEST_F(RoomManager, AHostThatCannotStartTakesItsLobbyDownAndGoesBackToTheMenu) {
  // The relay port of the first allocation is taken, so the host cannot listen.
  ASSERT_TRUE(network.Bind(backend.firstRelayPort + 1));
  eng::LogCapture log;
  peer->In([&] { M().CreateServer("Sala\xE2\x80\x8B", 4, false, 0); });
  ASSERT_TRUE(StepUntil([&] { return M().ErrorShown(); }));
  Step(0.2f);
  EXPECT_EQ(log.Count(eng::LogKind::Error, room_text::kCreateFailed), 2);  // raised, and the failure
  EXPECT_EQ(M().ErrorText->GetText(),
            std::string(room_text::kHostNotStarted) + std::string(room_text::kConnectionHint));
  EXPECT_EQ(serverCreated, 0);
  EXPECT_EQ(peer->Scene(), kMenuScene);
  EXPECT_FALSE(M().LoadingShown());
  EXPECT_TRUE(backend.lobbies.empty());  // deleted
  EXPECT_EQ(Calls("DeleteLobby"), 1);
  EXPECT_FALSE(M().lobby.has_value());
  EXPECT_FALSE(M().HeartbeatRunning());
  // Thirty seconds span two intervals of 13, so a heartbeat still running would raise the count by
  // at least two.
  const int beats = static_cast<int>(backend.heartbeats.size());
  Step(30);
  EXPECT_EQ(static_cast<int>(backend.heartbeats.size()), beats);
}

TEST_F(RoomManager, HeartbeatAtOnceThenEveryThirteenSecondsUntilTheRoomIsLeft) {
  peer->In([&] { M().CreateServer("Sala\xE2\x80\x8B", 4, false, 0); });
  ASSERT_TRUE(StepUntil([&] { return serverCreated == 1; }));
  ASSERT_FALSE(backend.heartbeats.empty());
  const double first = backend.heartbeats[0].realTime;
  // Copied now because the manager drops its lobby on leaving, while the checks after ExitServer
  // still need the id.
  const std::string id = M().lobby->id;
  // The first ping went out with the lobby, before the world had loaded.
  EXPECT_EQ(backend.heartbeats.size(), 1u);

  // Counting starts at the first ping, which came before the world loaded. That wait is capped at
  // 10 seconds, so 40 more end between 40 and 50: past the beat at 39 and short of the one at 52.
  // The count is 4 however long loading took.
  StepAll({peer.get()}, 40.0f, 0.1f);
  ASSERT_EQ(backend.HeartbeatsFor(id), 4);  // 0, 13, 26, 39
  for (std::size_t i = 1; i < backend.heartbeats.size(); ++i) {
    // Time moves in steps of 0.1 s and a beat can fall on the step after it is due, hence 0.11 for
    // one interval. Over three intervals the delays can add up to 0.3, hence 0.35 for the total
    // below.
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

// The steps are placed around the beats, counted from the first: 13 fails, 15 is refused, 17
// succeeds, and the next is due at 30. Each failure must be planned before its beat, so the
// stepping stops between them.
TEST_F(RoomManager, AFailedHeartbeatIsTriedAgainSoonAndKeepsTheLobby) {
  peer->In([&] { M().CreateServer("Sala\xE2\x80\x8B", 4, false, 0); });
  ASSERT_TRUE(StepUntil([&] { return serverCreated == 1; }));
  const std::string id = M().lobby->id;
  // Stops half a second before the second beat, which leaves room to plan its failure. It works as
  // long as the world loads in less than that half second.
  StepAll({peer.get()}, 12.5f, 0.1f);
  ASSERT_EQ(backend.HeartbeatsFor(id), 1);
  // The connection fails once, then the service is busy once: each is tried again in 2 s.
  backend.failNext["SendHeartbeatPing"] = "could not reach the online services";
  backend.failStatus["SendHeartbeatPing"] = 0;
  StepAll({peer.get()}, 1.0f, 0.1f);  // the beat at 13 s failed
  EXPECT_EQ(backend.HeartbeatsFor(id), 1);
  backend.failNext["SendHeartbeatPing"] = "too many requests";
  backend.failStatus["SendHeartbeatPing"] = 429;
  StepAll({peer.get()}, 2.0f, 0.1f);  // the retry at 15 s was refused
  StepAll({peer.get()}, 2.0f, 0.1f);  // the one at 17 s went through
  // Two and not four: pings that failed or were refused do not count among the lobby's heartbeats.
  EXPECT_EQ(backend.HeartbeatsFor(id), 2);
  EXPECT_TRUE(M().HeartbeatRunning());
  EXPECT_FALSE(M().LobbyLost());
  // And back to every 13 s.
  StepAll({peer.get()}, 13.0f, 0.1f);
  EXPECT_EQ(backend.HeartbeatsFor(id), 3);
}

// An unknown lobby is not a connection failure. Retrying cannot bring it back, so after a second
// such answer the heartbeat stops and the host is asked what to do, while the players stay
// connected.
TEST_F(RoomManager, ALobbyTheServiceNoLongerKnowsEndsTheHeartbeatAndOffersToListTheRoomAgain) {
  peer->In([&] { M().CreateServer("Sala\xE2\x80\x8B", 4, true, 1); });
  ASSERT_TRUE(StepUntil([&] { return serverCreated == 1; }));
  // Taken as a copy, since the lobby it is read from is destroyed by the clear that follows.
  const std::string startKey = Published()->data.at("START_KEY").value;
  backend.lobbies.clear();  // the service restarted, or the lobby expired
  StepAll({peer.get()}, 14.0f, 0.1f);
  EXPECT_FALSE(M().LobbyLost());  // one answer is not enough: it is asked again first
  // The beat at 13 s got the first unknown answer and the repeat comes 2 s later, at 15. These 3
  // seconds take the clock to about 17, past that second answer.
  StepAll({peer.get()}, 3.0f, 0.1f);
  EXPECT_TRUE(M().LobbyLost());
  EXPECT_TRUE(M().RelistShown());
  EXPECT_EQ(M().RelistText->GetText(), room_text::kLobbyLostHost);
  EXPECT_FALSE(M().HeartbeatRunning());
  EXPECT_TRUE(peer->Net().IsHost());  // the room itself goes on
  const int pings = Calls("SendHeartbeatPing");
  StepAll({peer.get()}, 30.0f, 0.1f);
  EXPECT_EQ(Calls("SendHeartbeatPing"), pings);

  // Listed again over the same relay allocation: the same room, a new lobby, heartbeats anew.
  peer->InStep([&] { M().RelistRoom(); });
  // Waits for the request to end, not for another created event, because the host never stopped.
  // The single transport checked at the end confirms that nothing was started anew.
  ASSERT_TRUE(StepUntil([&] { return !M().Busy(); }));
  EXPECT_FALSE(M().LobbyLost());
  EXPECT_FALSE(M().RelistShown());
  const eng::services::Lobby* again = Published();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->data.at("START_KEY").value, startKey);
  // The manager must remember what the room was first created with: private, 4 places and Roleplay
  // all return although RelistRoom takes no arguments.
  EXPECT_TRUE(again->isPrivate);
  EXPECT_EQ(again->maxPlayers, 4);
  EXPECT_EQ(again->data.at("GAMEMODE").value, "Roleplay");
  EXPECT_EQ(M().lobby->id, again->id);
  EXPECT_TRUE(M().HeartbeatRunning());
  EXPECT_EQ(peer->Transports().made.size(), 1u);  // the room kept its transport
}

// Listing again needs a live relay allocation. With that closed as well, the old join code is
// worthless, so RelistRoom goes through the whole creation: a second allocation, a new code in the
// lobby and a second created event.
TEST_F(RoomManager, ARoomWhoseRelayIsGoneTooIsListedAgainAsANewRoom) {
  peer->In([&] { M().CreateServer("Sala\xE2\x80\x8B", 4, false, 0); });
  ASSERT_TRUE(StepUntil([&] { return serverCreated == 1; }));
  backend.lobbies.clear();
  backend.CloseAllocation(backend.allocations.at(0).id);
  // Needs more than the default 10 seconds: the first unknown answer comes at 13 s and the one
  // that settles it at about 15.
  ASSERT_TRUE(StepUntil([&] { return M().LobbyLost(); }, 20));
  peer->InStep([&] { M().RelistRoom(); });
  ASSERT_TRUE(StepUntil([&] { return serverCreated == 2; }));
  EXPECT_EQ(backend.allocations.size(), 2u);
  ASSERT_NE(Published(), nullptr);
  EXPECT_EQ(Published()->data.at("START_KEY").value, backend.allocations.at(1).code);
  EXPECT_TRUE(peer->Net().IsHost());
  EXPECT_FALSE(M().LobbyLost());
}

// The other way out of the offer to list again: the host gives the room up. The offer must go away
// with it and not stay over the menu.
TEST_F(RoomManager, ClosingAnUnlistedRoomGoesBackToTheMenu) {
  peer->In([&] { M().CreateServer("Sala\xE2\x80\x8B", 4, false, 0); });
  ASSERT_TRUE(StepUntil([&] { return serverCreated == 1; }));
  backend.lobbies.clear();
  ASSERT_TRUE(StepUntil([&] { return M().LobbyLost(); }, 20));
  peer->InStep([&] { M().CloseUnlistedRoom(); });
  Step(0.2f);
  EXPECT_EQ(peer->Scene(), kMenuScene);
  EXPECT_FALSE(peer->Net().IsListening());
  EXPECT_FALSE(M().RelistShown());
}

// The error code picks the text here. The panel is compared as a whole, so neither the connection
// hint nor the service's English reason may be added to it.
TEST_F(RoomManager, AQuotaRefusalShowsThePlayersOwnText) {
  backend.failNext["CreateLobby"] = "you host 3 lobbies already; close one first";
  backend.failStatus["CreateLobby"] = 429;
  backend.failCode["CreateLobby"] = "quota_lobbies";
  peer->In([&] { M().CreateServer("Sala\xE2\x80\x8B", 4, false, 0); });
  ASSERT_TRUE(StepUntil([&] { return M().ErrorShown(); }));
  EXPECT_EQ(M().ErrorText->GetText(), room_text::kQuotaLobbies);
  EXPECT_TRUE(backend.lobbies.empty());
  EXPECT_EQ(ServiceErrorText("rate_limited"), room_text::kRateLimited);
  // An empty result means that the code has no text of its own here, and the caller has to choose
  // the wording.
  EXPECT_EQ(ServiceErrorText("lobby_full"), "");  // not a quota: the joining screens say it
}

TEST_F(RoomManager, AProgramThatExitsTakesItsRoomOffTheList) {
  peer->In([&] { M().CreateServer("Sala\xE2\x80\x8B", 4, false, 0); });
  ASSERT_TRUE(StepUntil([&] { return serverCreated == 1; }));
  ASSERT_NE(Published(), nullptr);
  // The checks follow without a step in between, so the lobby must be deleted and the network
  // stopped by the time this call returns.
  CloseRoomBeforeExit(peer->Rt(), 1.0);  // no frame runs after this
  EXPECT_TRUE(backend.lobbies.empty());
  EXPECT_FALSE(peer->Net().IsListening());
}

// Two leftovers are ruled out: a lobby still held during the offline room, which would show an old
// code, and a second DeleteLobby when that offline room is left. The count therefore stays at 1 to
// the end.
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

// The three requests come before a single frame has run, so the manager must be marked busy within
// the first call. If that waited for a frame, the second and third would start as well.
TEST_F(RoomManager, ASecondRequestWhileOneRunsIsIgnored) {
  peer->In([&] {
    M().CreateServer("Sala\xE2\x80\x8B", 4, false, 0);
    M().CreateServer("Outra\xE2\x80\x8B", 4, false, 0);
    M().CreateServerLocal(GameMode::FreeMode);
  });
  ASSERT_TRUE(StepUntil([&] { return serverCreated == 1; }));
  // One more second after the room is up, so that a request queued instead of dropped would have
  // time to show as a second room.
  Step(1);
  EXPECT_EQ(serverCreated, 1);
  EXPECT_EQ(Calls("CreateAllocation"), 1);
  EXPECT_EQ(backend.lobbies.size(), 1u);
}

// Leaving does not take back a request already sent. Its answer arrives after hold is lifted and
// must neither continue the creation nor be forgotten, since it carries an allocation that nobody
// would use.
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
  // The allocation handed back after leaving was released at once, not left to expire.
  ASSERT_EQ(backend.allocations.size(), 1u);
  EXPECT_FALSE(backend.allocations[0].open);
}

// Starting signed out puts a sign-in ahead of the request, so the first text on the loading screen
// is about signing in, and cancelling is already possible then.
TEST_F(RoomManager, WithRoomdDownCreatingAndJoiningSaySoInPortugueseAndTryingAgainSignsIn) {
  peer->Services().SetSignedIn(false);  // roomd was down when the game started
  backend.unreachable = true;
  peer->In([&] { M().CreateServer("Sala\xE2\x80\x8B", 4, false, 0); });
  EXPECT_EQ(M().loadingText->GetText(), room_text::kSigningIn);
  EXPECT_TRUE(M().loadingCancel->ActiveSelf());
  ASSERT_TRUE(StepUntil([&] { return M().ErrorShown(); }));
  const std::string text = M().ErrorText->GetText();
  // rfind with position 0 can match only at the start, so this asks whether the text begins with
  // the sentence. Whatever follows it, such as the hint checked next, stays open.
  EXPECT_EQ(text.rfind("Não foi possível criar a Sala: o serviço de salas não respondeu.", 0), 0u) << text;
  EXPECT_NE(text.find(room_text::kConnectionHint), std::string::npos);
  EXPECT_TRUE(M().ErrorRetry->ActiveSelf());
  EXPECT_FALSE(M().LoadingShown());
  EXPECT_FALSE(M().Busy());
  EXPECT_EQ(peer->Scene(), kMenuScene);

  peer->In([&] { M().JoinServerWithCode("abc123"); });
  ASSERT_TRUE(StepUntil([&] { return M().ErrorShown(); }));
  EXPECT_EQ(M().ErrorText->GetText().rfind("Não foi possível entrar na Sala: o serviço de salas não respondeu.", 0), 0u)
      << M().ErrorText->GetText();
  EXPECT_EQ(peer->Scene(), kMenuScene);

  // roomd is back: "Tentar de novo" signs in first and then joins... the last request was the
  // join by code; the create is asked again from the menu.
  backend.unreachable = false;
  peer->In([&] { M().CreateServer("Sala\xE2\x80\x8B", 4, false, 0); });
  // Cut off again before a frame is stepped, so this create fails too. It replaces the join as the
  // last request, and that is what RetryLast repeats below.
  backend.unreachable = true;
  ASSERT_TRUE(StepUntil([&] { return M().ErrorShown(); }));
  backend.unreachable = false;
  peer->In([&] { M().RetryLast(); });
  EXPECT_FALSE(M().ErrorShown());
  ASSERT_TRUE(StepUntil([&] { return serverCreated == 1; }));
  EXPECT_TRUE(peer->Services().IsSignedIn());
  EXPECT_EQ(backend.lobbies.size(), 1u);
  EXPECT_FALSE(M().CanRetry()) << "nothing left to repeat once the room is up";
}

// A 503 without an error code still counts as a limit, not as a lost connection. The allocation
// was made before the lobby was refused, so it has to be given back as part of the failure.
TEST_F(RoomManager, AServiceAtItsLimitAsksToWaitAndTheAllocationIsReleased) {
  backend.failNext["CreateLobby"] = "the service holds too many lobbies; try later";
  backend.failStatus["CreateLobby"] = 503;
  peer->In([&] { M().CreateServer("Sala\xE2\x80\x8B", 4, false, 0); });
  ASSERT_TRUE(StepUntil([&] { return M().ErrorShown(); }));
  EXPECT_EQ(M().ErrorText->GetText(), RoomFailureText(RoomAction::CreateRoom, RoomFailure::Quota));
  EXPECT_EQ(M().ErrorText->GetText().find("conexão"), std::string::npos) << "the connection is fine";
  EXPECT_TRUE(M().ErrorRetry->ActiveSelf());
  ASSERT_EQ(backend.allocations.size(), 1u);
  EXPECT_FALSE(backend.allocations[0].open) << "released at once";
}

// One step later than leaving during the allocation: the service has already made the lobby, but
// the manager has not heard of it. There is nothing to delete when cancelling, so the deletion has
// to happen when the answer comes in.
TEST_F(RoomManager, CancellingWhileTheLobbyIsMadeDeletesItAtOnceAndStaysInTheMenu) {
  peer->In([&] { M().CreateServer("Sala\xE2\x80\x8B", 4, false, 0); });
  // Frame by frame until the lobby request is out, then it is held unanswered.
  ASSERT_TRUE(StepUntil([&] { return Calls("CreateLobby") == 1; }));
  peer->Services().hold = true;
  Step(0.2f);
  peer->InStep([&] { M().CancelOperation(); });
  // The player is free at once, while the answer is still held back. The cleanup runs later
  // without the loading screen and without blocking a new request.
  EXPECT_FALSE(M().LoadingShown());
  EXPECT_FALSE(M().Busy());
  peer->Services().hold = false;
  Step(0.5f);
  EXPECT_EQ(Calls("DeleteLobby"), 1) << "the lobby handed back after cancelling";
  EXPECT_TRUE(backend.lobbies.empty());
  ASSERT_EQ(backend.allocations.size(), 1u);
  EXPECT_FALSE(backend.allocations[0].open);
  EXPECT_EQ(peer->Scene(), kMenuScene);
  EXPECT_FALSE(M().ErrorShown()) << "giving up on purpose is no error";
  EXPECT_EQ(serverCreated, 0);
  EXPECT_FALSE(M().HeartbeatRunning());
}

// The latest of the cancelling points: lobby and allocation are both known to the manager and the
// world is on its way. Both must be released, and the scene load must be stopped before it can
// replace the menu.
TEST_F(RoomManager, CancellingWhileTheWorldLoadsNeverOpensTheWorld) {
  peer->In([&] { M().CreateServer("Sala\xE2\x80\x8B", 4, false, 0); });
  ASSERT_TRUE(StepUntil([&] { return M().lobby.has_value(); }));
  ASSERT_EQ(peer->Scene(), kMenuScene);  // the world is still loading
  peer->InStep([&] { M().CancelOperation(); });
  // Long enough for the load to have finished if cancelling had not stopped it; checking right
  // away would prove nothing.
  Step(1);
  EXPECT_EQ(peer->Scene(), kMenuScene);
  EXPECT_FALSE(peer->Net().IsListening());
  EXPECT_TRUE(backend.lobbies.empty());
  EXPECT_FALSE(backend.allocations.at(0).open);
  EXPECT_EQ(serverCreated, 0);
}

namespace {
// Relay links that take a number of frames to open, as a real relay's answer does.
struct SlowRelay final : RoomTransports {
  // A reference, not owned: the wrapped transports belong to the peer and must outlive this
  // wrapper's use.
  RoomTransports& inner;
  int framesToOpen;
  std::vector<int>* polls;
  SlowRelay(RoomTransports& i, int frames, std::vector<int>* p) : inner(i), framesToOpen(frames), polls(p) {}
  std::unique_ptr<eng::Transport> LocalHost(const std::string& a, std::uint16_t p) override {
    return inner.LocalHost(a, p);
  }
  std::unique_ptr<eng::Transport> Relay(const eng::services::RelayServerData& d, bool host) override {
    return inner.Relay(d, host);
  }
  // The real link is made at once and held back, so the wait depends on the number of polls alone
  // and not on time.
  std::unique_ptr<PendingTransport> OpenRelay(const eng::services::RelayServerData& d, bool host) override {
    struct Pending final : PendingTransport {
      std::unique_ptr<eng::Transport> t;
      int left;
      std::vector<int>* polls;
      State Poll() override {
        // Noted before the countdown, so framesToOpen of 20 records 20, 19, down to 0: twenty
        // pending answers and then the ready one, 21 entries in all.
        polls->push_back(left);
        return left-- > 0 ? State::Pending : State::Ready;
      }
      // Hands over ownership, so a second call would return null.
      std::unique_ptr<eng::Transport> Take() override { return std::move(t); }
    };
    auto p = std::make_unique<Pending>();
    p->t = inner.Relay(d, host);
    p->left = framesToOpen;
    p->polls = polls;
    return p;
  }
};
}  // namespace

TEST_F(RoomManager, TheRelayLinkOpensOverSeveralFramesWithTheLoadingScreenUp) {
  std::vector<int> polls;
  auto slow = std::make_shared<SlowRelay>(peer->Transports(), 20, &polls);
  M().SetTransports(slow);
  peer->In([&] { M().CreateServer("Sala\xE2\x80\x8B", 4, false, 0); });
  // Stops once polling has begun, which puts the loop below inside the waiting phase, where the
  // connecting text is due.
  ASSERT_TRUE(StepUntil([&] { return !polls.empty(); }));
  int frames = 0;
  // The screen is checked before each step, so it must be up for the whole wait. The limit of 100
  // ends the loop if the room never opens, and the count after it then fails.
  while (serverCreated == 0 && frames < 100) {
    EXPECT_TRUE(M().LoadingShown());
    EXPECT_EQ(M().loadingText->GetText(), room_text::kConnecting);
    Step(1.0f / 30);
    ++frames;
  }
  EXPECT_EQ(serverCreated, 1);
  // At least one of the 21 polls was made before the loop, which leaves up to 20 for it. Polling
  // repeatedly within one frame would finish in fewer and fail here.
  EXPECT_GE(frames, 20) << "one poll a frame: the frames went on meanwhile";
  EXPECT_EQ(polls.size(), 21u);
  EXPECT_TRUE(peer->Net().IsHost());
}

// Leaving an offline room while its world still loads ends in the menu with no room, and a
// new room can be made: the load under way never activates behind the menu.
TEST_F(RoomManager, LeavingAnOfflineRoomWhileItLoadsEndsInTheMenu) {
  peer->In([&] { M().CreateServerLocal(GameMode::FreeMode); });
  Step(1.0f / 30);  // the world's loading stages are under way
  ASSERT_FALSE(peer->Net().IsListening());
  // Makes sure the test leaves at the intended moment: had the world opened already, this would be
  // an ordinary exit.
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

// The silent half must come first, because the capture keeps its lines and both halves log the
// same word.
TEST_F(RoomManager, DebugLogIsSilentUnlessDebugModeIsOn) {
  eng::LogCapture log;
  M().Log("hello");
  EXPECT_FALSE(log.Contains("hello"));
  M().DebugMode = true;
  M().Log("hello");
  EXPECT_TRUE(log.Contains("hello"));
}

// Any value but the exact "FreeMode" reads as role play, including an empty one and one in lower
// case, so an unknown mode never stops a join. The way back is not symmetric: the lobby carries
// "Roleplay" while the mode is named "RoleplayMode".
TEST(GameModeValues, JoinersTakeFreeModeOnlyForFreeMode) {
  EXPECT_EQ(GameModeFromLobbyValue("FreeMode"), GameMode::FreeMode);
  for (const char* v : {"Roleplay", "", "freemode", "RoleplayMode", "DeathMatch"})
    EXPECT_EQ(GameModeFromLobbyValue(v), GameMode::RoleplayMode) << v;
  EXPECT_EQ(LobbyValueOfGameMode(GameMode::FreeMode), "FreeMode");
  EXPECT_EQ(LobbyValueOfGameMode(GameMode::RoleplayMode), "Roleplay");
  EXPECT_EQ(GameModeName(GameMode::RoleplayMode), "RoleplayMode");
}

// With no manager built in this runtime, CurrentConfig must fall back to default values and not go
// through the null instance.
TEST(GameConfigWithoutManager, ReadsTheDefault) {
  eng::Runtime rt;
  eng::Runtime::Scope scope(rt);
  EXPECT_EQ(ServerInstanceManager::Instance(), nullptr);
  EXPECT_EQ(ServerInstanceManager::CurrentConfig().GameMode, GameMode::FreeMode);
  EXPECT_EQ(ServerInstanceManager::CurrentConfig().GameType, GameType::Singleplayer);
}
