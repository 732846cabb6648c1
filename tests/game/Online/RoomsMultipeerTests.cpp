// A host and two clients, each its own runtime, making and joining online rooms through the
// lobby and relay services (in memory) with the replication layer running between them.
#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "engine/net/transport/MemoryTransport.h"
#include "game/Menu/Version.h"
#include "engine/net/NetworkObject.h"
#include "game/Online/RoomNotices.h"
#include "game/Online/ServerInstanceManager.h"
#include "tests/game/support/RoomPeers.h"

using namespace game;
using namespace game::testing;

namespace {

// A transport that cannot be opened (no socket, refused by the relay).
struct DeadTransport final : eng::Transport {
  bool StartServer() override { return false; }
  bool StartClient() override { return false; }
  void Shutdown() override {}
  bool Send(eng::ClientId, eng::Channel, std::span<const std::uint8_t>) override { return false; }
  void DisconnectPeer(eng::ClientId) override {}
  bool Poll(double, eng::TransportEvent&) override { return false; }
  void Flush(double) override {}
  std::size_t MaxMessageSize(eng::Channel) const override { return 1200; }
  std::size_t DatagramPayload() const override { return 1200; }
  Stats GetStats() const override { return {}; }
  std::string Describe() const override { return "dead"; }
};
struct DeadTransports final : RoomTransports {
  std::unique_ptr<eng::Transport> LocalHost(const std::string&, std::uint16_t) override {
    return std::make_unique<DeadTransport>();
  }
  std::unique_ptr<eng::Transport> Relay(const eng::services::RelayServerData&, bool) override {
    return std::make_unique<DeadTransport>();
  }
};

// A peer whose world carries the host's room notices, as the game's world does.
RoomPeerOptions WithNotices(std::string name, std::string playerId) {
  RoomPeerOptions o = RoomPeerOptions::Named(std::move(name), std::move(playerId));
  o.worldScene = [](eng::Runtime& rt) {
    eng::GameObject& go = rt.CreateObject("RoomNotices");
    go.AddComponent<eng::NetworkObject>().SetSceneKey("RoomNotices");
    go.AddComponent<RoomNotices>();
  };
  return o;
}

struct OnlineRoom : ::testing::Test {
  FakeLobbyBackend backend;
  eng::MemoryNetwork network{eng::MemoryNetworkConfig{0.01, 0.005, 0, 0, 0, 7, 1200}};
  RoomPeer host{backend, network, WithNotices("host", "player-host")};
  RoomPeer a{backend, network, WithNotices("a", "player-a")};
  RoomPeer b{backend, network, WithNotices("b", "player-b")};
  std::vector<RoomPeer*> all{&host, &a, &b};

  bool Until(const std::function<bool()>& done, float seconds = 10) { return StepUntil(all, done, seconds); }
  void Step(float seconds) { StepAll(all, seconds); }

  // The host publishes a room and is hosting it.
  std::string HostRoom(bool isPrivate, int mode = 0) {
    host.In([&] { host.Manager().CreateServer("Sala\xE2\x80\x8B", 4, isPrivate, mode); });
    EXPECT_TRUE(Until([&] { return host.Net().IsHost() && !host.Manager().Busy(); }));
    return host.Manager().lobby ? host.Manager().lobby->id : std::string();
  }
  bool Connected(RoomPeer& p) { return p.Net().IsConnectedClient() && !p.Net().IsHost(); }
  const eng::services::Lobby& Stored(const std::string& id) { return backend.Find(id)->lobby; }
  std::vector<eng::services::Lobby> Listed(RoomPeer& p) {
    eng::services::QueryResponse r;
    backend.Query(p.Services().PlayerId(), {}, r);
    return r.results;
  }
};

}  // namespace

TEST_F(OnlineRoom, APublicRoomIsListedWithoutItsCodeAndJoinedById) {
  const std::string id = HostRoom(false, 1);
  const auto listed = Listed(a);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].id, id);
  EXPECT_EQ(listed[0].data.count("START_KEY"), 0u);  // members only
  EXPECT_EQ(listed[0].data.at("GAMEMODE").value, "Roleplay");

  eng::LogCapture log;
  for (RoomPeer* p : {&a, &b}) {
    p->Manager().DebugMode = true;
    p->In([&] { p->Manager().JoinServer(id); });
    EXPECT_TRUE(p->Manager().LoadingShown());
  }
  ASSERT_TRUE(Until([&] { return Connected(a) && Connected(b); }));
  EXPECT_EQ(host.Net().ConnectedClientIds().size(), 3u);
  for (RoomPeer* p : {&a, &b}) {
    EXPECT_EQ(p->Scene(), kWorldScene);
    EXPECT_FALSE(p->Manager().LoadingShown());
    EXPECT_EQ(p->Manager().config.GameType, GameType::Multiplayer);
    EXPECT_EQ(p->Manager().config.GameMode, GameMode::RoleplayMode);
    EXPECT_FALSE(p->Manager().HostingLobby());
    EXPECT_FALSE(p->Manager().HeartbeatRunning());
    EXPECT_EQ(p->Transports().made.back().connectionType, "dtls");
    EXPECT_FALSE(p->Transports().made.back().isHost);
  }
  EXPECT_EQ(Stored(id).players.size(), 3u);
  EXPECT_TRUE(log.Contains("joining lobby: " + id));
  EXPECT_TRUE(log.Contains("Joined lobby"));
  EXPECT_TRUE(log.Contains("joining relay server"));
  // The relay code never reaches the log.
  const std::string code = Stored(id).data.at("START_KEY").value;
  for (const auto& line : log.Lines()) EXPECT_EQ(line.text.find(code), std::string::npos) << line.text;
}

TEST_F(OnlineRoom, APrivateRoomIsNotListedButIsJoinedByItsCode) {
  const std::string id = HostRoom(true);
  EXPECT_TRUE(Listed(a).empty());
  // Not by id either: only its code finds it.
  a.In([&] { a.Manager().JoinServer(id); });
  Step(1);
  EXPECT_FALSE(Connected(a));
  EXPECT_EQ(a.Scene(), kMenuScene);
  // As the list would have it: that room is gone.
  EXPECT_TRUE(a.Manager().ErrorShown());
  EXPECT_EQ(a.Manager().ErrorText->GetText(), WithNextStep(room_text::kClosedById, room_text::kAfterClosedInList));
  a.Manager().HideError();

  std::string code = host.Manager().lobby->lobbyCode;
  for (char& c : code) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  a.In([&] { a.Manager().JoinServerWithCode(code); });
  ASSERT_TRUE(Until([&] { return Connected(a); }));
  EXPECT_EQ(a.Manager().config.GameMode, GameMode::FreeMode);
  EXPECT_EQ(a.Scene(), kWorldScene);
  EXPECT_EQ(a.Manager().lobby->id, id);
}

TEST_F(OnlineRoom, JoiningByCodeARoomOfAnotherVersionShowsTheVersionMessageAndLeavesTheLobby) {
  host.In([] { SetApplicationVersion("2"); });
  const std::string id = HostRoom(false);
  a.In([&] { a.Manager().JoinServerWithCode(host.Manager().lobby->lobbyCode); });
  ASSERT_TRUE(Until([&] { return a.Manager().ErrorShown(); }));
  Step(0.5f);
  EXPECT_EQ(a.Manager().ErrorText->GetText(), WithNextStep(room_text::kOtherVersion, room_text::kAfterOtherVersion));
  EXPECT_EQ(a.StoredError(), room_text::kOtherVersion);
  EXPECT_FALSE(a.Manager().ErrorRetry->ActiveSelf()) << "trying the same again cannot help";
  EXPECT_EQ(a.Scene(), kMenuScene);
  EXPECT_FALSE(a.Manager().LoadingShown());
  EXPECT_FALSE(a.Net().IsListening());
  EXPECT_FALSE(a.Manager().lobby.has_value());
  EXPECT_EQ(Stored(id).players.size(), 1u);  // it took no place in the room
  EXPECT_EQ(std::count(backend.calls.begin(), backend.calls.end(), "JoinAllocation"), 0);
}

struct ClosedCase {
  bool byCode;
  std::string_view message;
  std::string_view next;
};

class ClosedRoom : public OnlineRoom, public ::testing::WithParamInterface<ClosedCase> {};

TEST_P(ClosedRoom, JoiningARoomWhoseRelayEndedShowsTheClosedMessage) {
  const std::string id = HostRoom(false);
  const std::string lobbyCode = host.Manager().lobby->lobbyCode;
  // The host went away between the listing and the join: its allocation is gone, its lobby
  // not yet expired.
  backend.CloseAllocation(host.Manager().lobbyAllocation->allocationId);
  a.In([&] { GetParam().byCode ? a.Manager().JoinServerWithCode(lobbyCode) : a.Manager().JoinServer(id); });
  ASSERT_TRUE(Until([&] { return a.Manager().ErrorShown(); }));
  Step(0.5f);
  EXPECT_EQ(a.Manager().ErrorText->GetText(), WithNextStep(GetParam().message, GetParam().next));
  EXPECT_EQ(a.StoredError(), GetParam().message);
  EXPECT_EQ(a.Scene(), kMenuScene);
  EXPECT_FALSE(a.Manager().LoadingShown());
  EXPECT_FALSE(a.Net().IsListening());
  EXPECT_EQ(Stored(id).players.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(ByIdAndByCode, ClosedRoom,
                         ::testing::Values(ClosedCase{false, room_text::kClosedById, room_text::kAfterClosedInList},
                                           ClosedCase{true, room_text::kClosedByCode, room_text::kAfterClosedByCode}),
                         [](const auto& info) { return std::string(info.param.byCode ? "ByCode" : "ById"); });

TEST_F(OnlineRoom, AJoinCodeNobodyHasOrAFullRoomSaysSoBackInTheMenu) {
  const std::string id = HostRoom(false);
  a.In([&] { a.Manager().JoinServerWithCode("nope00"); });
  Step(1.5f);
  EXPECT_EQ(a.Scene(), kMenuScene);
  EXPECT_FALSE(a.Manager().LoadingShown());
  EXPECT_FALSE(a.Manager().Busy());
  ASSERT_TRUE(a.Manager().ErrorShown());
  EXPECT_EQ(a.Manager().ErrorText->GetText(),
            "Nenhuma Sala foi encontrada com o código NOPE00. Confira o código com quem criou a Sala e tente de novo.");
  EXPECT_FALSE(a.Manager().ErrorRetry->ActiveSelf());
  a.Manager().HideError();

  // Every place taken.
  backend.lobbies.at(id).lobby.availableSlots = 0;
  a.In([&] { a.Manager().JoinServer(id); });
  ASSERT_TRUE(Until([&] { return a.Manager().ErrorShown(); }));
  EXPECT_EQ(a.Manager().ErrorText->GetText(), RoomFailureText(RoomAction::JoinById, RoomFailure::Full));
  EXPECT_EQ(a.Manager().ErrorText->GetText(), "A Sala está cheia. Espere alguém sair ou escolha outra Sala.");
  EXPECT_EQ(a.Scene(), kMenuScene);
}

// Leaving ("Sair da Sala") while a join by code loads the world the second time ends in the
// menu with no room running, and the player can join again: the load that was under way never
// finishes behind the menu.
TEST_F(OnlineRoom, LeavingDuringTheSecondWorldLoadOfAJoinEndsInTheMenu) {
  HostRoom(true);
  const std::string code = host.Manager().lobby->lobbyCode;
  a.In([&] { a.Manager().JoinServerWithCode(code); });
  // The relay is joined and the world is loading again (the first load is behind it).
  auto secondLoad = [&] {
    const eng::Text* status = a.Manager().loadingText.Get();
    return std::count(backend.calls.begin(), backend.calls.end(), "JoinAllocation") == 1 &&
           a.Scene() == kWorldScene && status && status->GetText() == room_text::kLoadingCity &&
           !a.Net().IsListening();
  };
  ASSERT_TRUE(Until(secondLoad));
  a.InStep([&] { a.Manager().ExitServer(); });
  Step(2);
  EXPECT_EQ(a.Scene(), kMenuScene);
  EXPECT_FALSE(a.Net().IsListening());
  EXPECT_FALSE(a.Manager().Busy());
  EXPECT_FALSE(a.Manager().LoadingShown());
  EXPECT_FALSE(a.Manager().lobby.has_value());
  // And again, all the way in this time.
  a.In([&] { a.Manager().JoinServerWithCode(code); });
  ASSERT_TRUE(Until([&] { return Connected(a); }));
  EXPECT_EQ(a.Scene(), kWorldScene);
  a.InStep([&] { a.Manager().ExitServer(); });
  Step(1);
  EXPECT_EQ(a.Scene(), kMenuScene);
}

TEST_F(OnlineRoom, TheHostLeavingSendsClientsBackToTheMenuWithTheClosedText) {
  const std::string id = HostRoom(false);
  for (RoomPeer* p : {&a, &b}) p->In([&] { p->Manager().JoinServer(id); });
  ASSERT_TRUE(Until([&] { return Connected(a) && Connected(b); }));

  host.InStep([&] { host.Manager().ExitServer(); });
  ASSERT_TRUE(Until([&] { return a.Scene() == kMenuScene && b.Scene() == kMenuScene; }));
  for (RoomPeer* p : {&a, &b}) {
    EXPECT_EQ(p->StoredError(), room_text::kHostClosed);
    EXPECT_TRUE(p->Manager().ErrorShown()) << "the player reads why they are back";
    EXPECT_EQ(p->Manager().ErrorText->GetText(), WithNextStep(room_text::kHostClosed, room_text::kAfterHostClosed));
    EXPECT_FALSE(p->Net().IsListening());
    EXPECT_FALSE(p->Manager().lobby.has_value());
    EXPECT_EQ(p->Net().OnClientStopped.Count(), 0u);
  }
  EXPECT_EQ(host.Scene(), kMenuScene);
  EXPECT_EQ(backend.Find(id), nullptr);
}

TEST_F(OnlineRoom, AClientLeavingRemovesItselfFromTheLobbyAndTheRoomGoesOn) {
  const std::string id = HostRoom(false);
  for (RoomPeer* p : {&a, &b}) p->In([&] { p->Manager().JoinServer(id); });
  ASSERT_TRUE(Until([&] { return Connected(a) && Connected(b); }));
  ASSERT_EQ(Stored(id).players.size(), 3u);

  a.InStep([&] { a.Manager().ExitServer(); });
  ASSERT_TRUE(Until([&] { return host.Net().ConnectedClientIds().size() == 2; }));
  Step(0.5f);
  EXPECT_EQ(a.Scene(), kMenuScene);
  EXPECT_EQ(a.StoredError(), "");  // leaving on purpose is no error
  EXPECT_FALSE(a.Manager().lobby.has_value());
  ASSERT_NE(backend.Find(id), nullptr);
  EXPECT_EQ(Stored(id).players.size(), 2u);
  EXPECT_TRUE(Connected(b));
  EXPECT_TRUE(host.Net().IsHost());

  // And it can come back.
  a.In([&] { a.Manager().JoinServer(id); });
  EXPECT_TRUE(Until([&] { return Connected(a); }));
}

namespace {
// Relay links to a port where nobody answers: the host is gone without a word.
struct SilentRelay final : RoomTransports {
  eng::MemoryNetwork& network;
  explicit SilentRelay(eng::MemoryNetwork& n) : network(n) {}
  std::unique_ptr<eng::Transport> LocalHost(const std::string&, std::uint16_t) override { return nullptr; }
  std::unique_ptr<eng::Transport> Relay(const eng::services::RelayServerData& data, bool) override {
    eng::MemoryTransportConfig config;
    config.port = static_cast<eng::LinkAddress>(data.port) + 5000;
    return std::make_unique<eng::MemoryTransport>(network, config);
  }
};
}  // namespace

TEST_F(OnlineRoom, AHostThatNeverAnswersIsNotReportedAsHavingClosedTheRoom) {
  const std::string id = HostRoom(false);
  a.Manager().SetTransports(std::make_shared<SilentRelay>(network));
  a.In([&] { a.Manager().JoinServer(id); });
  ASSERT_TRUE(Until([&] { return a.Manager().ErrorShown(); }, 15));
  Step(0.2f);
  EXPECT_EQ(a.Manager().ErrorText->GetText(), room_text::kHostNeverAnswered);
  EXPECT_TRUE(a.Manager().ErrorRetry->ActiveSelf());
  EXPECT_NE(a.StoredError(), room_text::kHostClosed);
  EXPECT_EQ(a.Scene(), kMenuScene);
  EXPECT_FALSE(a.Manager().LoadingShown());
  EXPECT_EQ(Stored(id).players.size(), 1u) << "out of the lobby again";
}

TEST_F(OnlineRoom, AClientThatCannotStartGoesBackToTheMenuOutOfTheLobby) {
  const std::string id = HostRoom(false);
  eng::LogCapture log;
  // The client's own end cannot be opened: the world loads, the client start fails.
  a.Manager().SetTransports(std::make_shared<DeadTransports>());
  a.In([&] { a.Manager().JoinServer(id); });
  ASSERT_TRUE(Until([&] { return a.Manager().ErrorShown(); }));
  Step(0.5f);
  EXPECT_EQ(log.Count(eng::LogKind::Error, room_text::kJoinFailed), 1);
  EXPECT_EQ(a.Manager().ErrorText->GetText(), room_text::kClientNotStarted);
  EXPECT_EQ(a.Scene(), kMenuScene);
  EXPECT_EQ(Stored(id).players.size(), 1u);
  EXPECT_FALSE(a.Manager().Busy());
}

namespace {
bool Lists(const eng::services::Lobby& l, const std::string& player) {
  for (const auto& p : l.players)
    if (p.id == player) return true;
  return false;
}
}  // namespace

TEST_F(OnlineRoom, TheLobbyListsOnlyWhoIsInTheRoom) {
  const std::string id = HostRoom(false);
  a.In([&] { a.Manager().JoinServer(id); });
  ASSERT_TRUE(Until([&] { return Connected(a); }));
  // b takes a place in the lobby and never comes to the room (a squatter, or a game that
  // died on the way); so does an identity made up on the spot.
  eng::services::Lobby seen;
  ASSERT_TRUE(backend.JoinById("player-b", id, seen).Ok());
  ASSERT_TRUE(backend.JoinById("made-up", id, seen).Ok());
  EXPECT_EQ(Stored(id).availableSlots, 0);
  Step(kMemberArrivalSeconds + 14.0f);  // the grace, then a heartbeat's answer
  EXPECT_TRUE(Lists(Stored(id), "player-a"));
  EXPECT_FALSE(Lists(Stored(id), "player-b"));
  EXPECT_FALSE(Lists(Stored(id), "made-up"));
  EXPECT_EQ(Stored(id).availableSlots, 2);
  ASSERT_NE(host.Manager().Members(), nullptr);
  EXPECT_EQ(host.Manager().Members()->ConnectedPlayers(), std::set<std::string>{"player-a"});

  // b now comes for real and stays; then a's game dies without a word: its place is freed
  // once the room notices it is gone.
  b.In([&] { b.Manager().JoinServer(id); });
  ASSERT_TRUE(Until([&] { return Connected(b); }));
  StepAll({&host, &b}, 14.0f);  // a is frozen: nothing from it, ever again
  EXPECT_FALSE(Lists(Stored(id), "player-a"));
  EXPECT_TRUE(Lists(Stored(id), "player-b"));
  EXPECT_EQ(host.Net().ConnectedClientIds().size(), 2u);
}

TEST_F(OnlineRoom, PlayersAreToldTheirRoomLeftTheListAndJoinItsNewLobbyWhenItIsListedAgain) {
  const std::string id = HostRoom(false);
  a.In([&] { a.Manager().JoinServer(id); });
  ASSERT_TRUE(Until([&] { return Connected(a); }));
  backend.lobbies.clear();  // the lobby expired; the relay still carries the room
  ASSERT_TRUE(Until([&] { return a.Manager().NoticeShown(); }, 30));
  EXPECT_TRUE(host.Manager().RelistShown());
  EXPECT_EQ(a.Manager().NoticeText->GetText(), room_text::kLobbyLostPlayer);
  EXPECT_FALSE(a.Manager().ErrorShown());  // news, not an error: the game goes on
  EXPECT_TRUE(Connected(a));
  EXPECT_FALSE(b.Manager().NoticeShown());

  host.InStep([&] { host.Manager().RelistRoom(); });
  ASSERT_TRUE(Until([&] { return !host.Manager().Busy() && backend.lobbies.size() == 1; }));
  const std::string again = backend.lobbies.begin()->first;
  ASSERT_TRUE(Until([&] { return Lists(Stored(again), "player-a"); }));
  EXPECT_FALSE(a.Manager().NoticeShown());
  EXPECT_EQ(a.Manager().lobby->id, again);
  EXPECT_EQ(Stored(again).availableSlots, 2);
  EXPECT_EQ(Listed(b).size(), 1u);
  // The room goes on as one: the new lobby's members are its players.
  Step(30);
  EXPECT_TRUE(Lists(Stored(again), "player-a"));
  EXPECT_TRUE(Connected(a));
}
