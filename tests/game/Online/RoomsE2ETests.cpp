// Rooms end to end on loopback: the real roomd program, and a host and two clients, each a
// process of its own with the real services client, the real relay transport and the
// replication layer, driven by the test through a line protocol.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/device/Device.h"
#include "engine/net/NetworkManager.h"
#include "engine/services/OnlineServices.h"
#include "engine/services/RelayLink.h"
#include "game/Menu/Multiplayer/RoomNameRules.h"
#include "game/Menu/Version.h"
#include "game/Online/ServerInstanceManager.h"
#include "tests/game/support/RedisProcess.h"
#include "tests/game/support/RoomProcesses.h"

using namespace game;
using namespace game::testing;

namespace {

// Runs the room server and several game peers as separate processes and checks what each peer sees
// while rooms are opened, listed, joined, closed and killed. RunPeer is the body of a peer
// process: it takes one command line, steps its runtime until the wanted state or a deadline is
// reached, and answers with one line. The tests send commands with Ask and compare the replies, so
// the order of the Ask calls is the order of events. Times come from the steady clock, so changes
// to the system time do not disturb deadlines or measured delays.
double Now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// A panel text's first paragraph, on one line of the channel.
std::string FirstParagraph(const std::string& text) {
  // Without a blank line find gives npos, and substr then takes the whole text. Line breaks left
  // inside the paragraph become spaces, because a reply has to fit on one line.
  std::string out = text.substr(0, text.find("\n\n"));
  for (char& c : out)
    if (c == '\n') c = ' ';
  return out;
}

// The real transports, with a room that notices a silent peer after `timeout` seconds.
struct QuickTransports final : RoomTransports {
  double timeout;
  explicit QuickTransports(double t) : timeout(t) {}
  std::unique_ptr<eng::Transport> LocalHost(const std::string& address, std::uint16_t port) override {
    // The local transport is passed on as it is; the shortened timeout applies to relay rooms
    // alone.
    return RealRoomTransports().LocalHost(address, port);
  }
  std::unique_ptr<eng::Transport> Relay(const eng::services::RelayServerData& data, bool isHost) override {
    eng::DatagramTransportConfig config;
    config.timeout = timeout;
    return eng::services::MakeRelayTransport(data, isHost, config);
  }
};

// One game peer: a runtime stepped by the wall clock, answering the test's commands.
int RunPeer(LineChannel& channel, int roomdPort, const std::string& name) {
  // Both the process id and the peer's name go into the folder name, so peers share neither
  // settings nor sign-in token.
  const auto dir = std::filesystem::temp_directory_path() / ("rooms-e2e-" + std::to_string(::getpid()) + "-" + name);
  std::filesystem::create_directories(dir);
  // The block below ends before the folder is removed, so the runtime and the device using it are
  // gone by then. The code becomes 2 on an unknown command, which the tests notice as a non-zero
  // exit status.
  int code = 0;
  {
    eng::Runtime::Options ro;
    ro.name = name;
    eng::Runtime rt(ro);
    eng::Runtime::Scope scope(rt);
    auto& device = rt.AddSubsystem<eng::Device>(eng::Device::Options{dir, true});
    eng::services::OnlineServices::Config sc;
    sc.port = roomdPort;
    sc.timeoutSeconds = 5;
    // Each peer keeps its token in its own folder and so signs in as a separate player.
    sc.tokenFile = (dir / "token").string();
    auto& services = rt.AddSubsystem<eng::services::OnlineServices>(sc);
    auto& net = rt.AddSubsystem<eng::NetworkManager>(rt);
    // The scenes are empty or hold a single root object: joining and leaving need scene indices to
    // switch between, not content.
    rt.Scenes().Register({kBootScene, "Boot", [](eng::Runtime&) {}, {}});
    rt.Scenes().Register({kMenuScene, "Menu", [](eng::Runtime& r) { r.CreateObject("MenuRoot"); }, {}});
    rt.Scenes().Register({kWorldScene, "World", [](eng::Runtime& r) { r.CreateObject("WorldRoot"); }, {}});
    ServerInstanceManager& manager = BuildServerInstanceManager(rt);
    rt.Scenes().Load(kMenuScene);

    double last = Now();
    // Passes real elapsed time on, but at most 0.1 s per step: after a 3 s stall the runtime gets
    // 0.1 s and the other 2.9 s are dropped. The short sleep keeps an idle peer from using a whole
    // core.
    auto step = [&] {
      const double now = Now();
      rt.Step(static_cast<float>(std::min(now - last, 0.1)));
      last = now;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    };
    // Steps until the condition holds or the time is up, then tests it once more, so a condition
    // met by the very last step still counts as success.
    auto until = [&](const std::function<bool()>& done, double seconds) {
      const double deadline = Now() + seconds;
      while (!done() && Now() < deadline) step();
      return done();
    };
    // Tells that an operation has ended, not how; the callers add their own test for success or
    // failure.
    auto settled = [&] { return !manager.Busy() && !manager.LoadingShown(); };

    while (true) {
      // With no command waiting the peer goes on stepping, so its connection stays alive and it
      // can notice a closed room while the test talks to another peer.
      auto line = channel.Poll();
      if (!line) {
        if (channel.Closed()) break;  // the test is gone: so is this peer
        step();
        continue;
      }
      std::istringstream in(*line);
      std::string cmd;
      in >> cmd;
      if (cmd == "signin") {
        auto call = services.SignInAnonymously();
        // The 10 s wait is longer than the 5 s service timeout set above, so a server that does
        // not answer shows up as the call's own error.
        until([&] { return call->IsDone(); }, 10);
        channel.Send(call->Ok() ? "ok" : "error " + call->Error());
      } else if (cmd == "version") {
        std::string v;
        in >> v;
        // Changes the version in this process alone, so one peer can differ from the host.
        SetApplicationVersion(v);
        channel.Send("ok");
      } else if (cmd == "host") {
        int isPrivate = 0, mode = 0;
        in >> isPrivate >> mode;
        // The name ends in the UTF-8 bytes of a zero-width space, an invisible character the room
        // name rules have to cope with. The room has 4 places, the host's included.
        manager.CreateServer("Sala\xE2\x80\x8B", 4, isPrivate != 0, mode);
        until([&] { return settled() && (net.IsHost() || manager.ErrorShown()); }, 15);
        if (net.IsHost() && manager.lobby)
          channel.Send("hosting " + manager.lobby->id + " " + manager.lobby->lobbyCode);
        else
          channel.Send("error " + (manager.ErrorText ? FirstParagraph(manager.ErrorText->GetText()) : std::string("?")));
      } else if (cmd == "list") {
        eng::services::QueryLobbiesOptions q;
        // More than -1 free places also matches 0, so full rooms are listed as well.
        q.filters.push_back({eng::services::QueryFilter::Field::AvailableSlots, "-1", eng::services::QueryFilter::Op::GT});
        auto call = services.QueryLobbies(q);
        until([&] { return call->IsDone(); }, 10);
        std::string reply = "rooms";
        if (call->Ok())
          for (auto& l : call->Result().results) reply += " " + l.id;
        channel.Send(reply);
      } else if (cmd == "join-id" || cmd == "join-code") {
        std::string key;
        in >> key;
        if (cmd == "join-id")
          manager.JoinServer(key);
        else
          manager.JoinServerWithCode(JoinCodeFromField(key + "\xE2\x80\x8B"));
        // Not listening any more is the failed outcome; without it a refused join would wait out
        // the full 15 s.
        until([&] { return settled() && (net.IsConnectedClient() || !net.IsListening()); }, 15);
        if (net.IsConnectedClient())
          channel.Send(std::string("connected ") + std::string(GameModeName(manager.config.GameMode)));
        else
          // The panel's first paragraph: the message itself (what to do next follows it).
          channel.Send("error " + (manager.ErrorShown() ? FirstParagraph(manager.ErrorText->GetText()) : std::string()));
      } else if (cmd == "timeouts") {
        // The 10 stays when the command carries no number.
        double seconds = 10;
        in >> seconds;
        // The timeout is built into each transport when it is made, so this command has to come
        // before "host" or a join.
        manager.SetTransports(std::make_shared<QuickTransports>(seconds));
        channel.Send("ok");
      } else if (cmd == "slots") {
        // The free places of one listed room, as the room list shows them.
        std::string id;
        in >> id;
        auto call = services.QueryLobbies({});
        until([&] { return call->IsDone(); }, 10);
        // The question mark stands for a room that is not listed or a query that failed, so a test
        // that polls for a number simply asks again.
        std::string reply = "slots ?";
        if (call->Ok())
          for (auto& l : call->Result().results)
            if (l.id == id) reply = "slots " + std::to_string(l.availableSlots);
        channel.Send(reply);
      } else if (cmd == "players") {
        // The host counts itself, so a room with two clients answers 3.
        channel.Send("players " + std::to_string(net.ConnectedClientIds().size()));
      } else if (cmd == "exit") {
        manager.ExitServer();
        step();
        channel.Send("left");
      } else if (cmd == "await-menu") {
        // Waits for both the menu scene and the closed connection. The reply then carries the
        // stored "error" text, which is how the tests read the reason for being sent back.
        until([&] { return rt.Scenes().ActiveIndex() == kMenuScene && !net.IsListening(); }, 15);
        channel.Send(rt.Scenes().ActiveIndex() == kMenuScene ? "menu " + device.Settings().GetString("error")
                                                             : "still in the room");
      } else if (cmd == "quit") {
        channel.Send("bye");
        break;
      } else {
        channel.Send("unknown " + cmd);
        code = 2;
      }
    }
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return code;
}

// The port and name are captured by value, so the peer's process has its own copies. EXPECT is
// used because ASSERT cannot return from a function with a result.
std::unique_ptr<PeerProcess> SignedInPeer(int port, const std::string& name) {
  auto p = std::make_unique<PeerProcess>([port, name](LineChannel& c) { return RunPeer(c, port, name); });
  EXPECT_EQ(p->Ask("signin"), "ok") << name;
  return p;
}

struct RoomsOverLoopback : ::testing::Test {
  std::unique_ptr<RoomdProcess> roomd;
  void SetUp() override {
    eng::Log::SetEcho(false);
    // Every test starts its own server, so a room list can be compared as a whole without rooms
    // left from another test.
    roomd = std::make_unique<RoomdProcess>();
    ASSERT_TRUE(roomd->Running()) << roomd->Error();
  }
  // Reads the port at each call, so a peer started after the server was replaced connects to the
  // new one.
  std::unique_ptr<PeerProcess> Peer(const std::string& name) {
    const int port = roomd->HttpPort();
    auto p = std::make_unique<PeerProcess>([port, name](LineChannel& c) { return RunPeer(c, port, name); });
    EXPECT_EQ(p->Ask("signin"), "ok") << name;
    return p;
  }
  // The exit status must be 0 as well as the reply "bye", so a command the peer did not know also
  // fails the test here.
  static void Quit(PeerProcess& p) {
    EXPECT_EQ(p.Ask("quit"), "bye");
    EXPECT_EQ(p.Wait(), 0);
  }
  static std::vector<std::string> Words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
  }
};

}  // namespace

TEST_F(RoomsOverLoopback, APublicRoomIsListedJoinedByIdAndItsHostLeavingSendsEveryoneBack) {
  auto host = Peer("host");
  auto a = Peer("a");
  auto b = Peer("b");
  // The arguments are the private flag and the mode: public, FreeMode. A good reply has three
  // words: "hosting", the room's id and its join code.
  const auto hosting = Words(host->Ask("host 0 0"));
  ASSERT_EQ(hosting.size(), 3u) << hosting[0];
  ASSERT_EQ(hosting[0], "hosting");
  const std::string id = hosting[1];

  EXPECT_EQ(Words(a->Ask("list")), (std::vector<std::string>{"rooms", id}));
  EXPECT_EQ(a->Ask("join-id " + id), "connected FreeMode");
  EXPECT_EQ(b->Ask("join-id " + id), "connected FreeMode");
  EXPECT_EQ(host->Ask("players"), "players 3");

  EXPECT_EQ(host->Ask("exit"), "left");
  EXPECT_EQ(a->Ask("await-menu"), "menu O Dono fechou a Sala.");
  EXPECT_EQ(b->Ask("await-menu"), "menu O Dono fechou a Sala.");
  EXPECT_EQ(a->Ask("list"), "rooms");  // deleted by its host
  for (auto* p : {host.get(), a.get(), b.get()}) Quit(*p);
}

// A host that dies says nothing to anyone: its client is back in the menu within five seconds
// all the same. So is a client whose relay vanishes.
TEST_F(RoomsOverLoopback, AHostOrARelayThatDiesIsNoticedWithinFiveSeconds) {
  // The second round replaces the server before any peer starts, and the first round's peers are
  // gone by then.
  for (const bool relayDies : {false, true}) {
    SCOPED_TRACE(relayDies ? "the relay dies" : "the host dies");
    if (relayDies) {
      roomd = std::make_unique<RoomdProcess>();
      ASSERT_TRUE(roomd->Running()) << roomd->Error();
    }
    auto host = Peer("host");
    auto a = Peer("a");
    const auto hosting = Words(host->Ask("host 0 0"));
    ASSERT_EQ(hosting.size(), 3u) << hosting[0];
    ASSERT_EQ(a->Ask("join-id " + hosting[1]), "connected FreeMode");
    // Taken before the kill, so the measured time includes the kill itself. No "timeouts" command
    // is sent here, so the limit holds for the real transports.
    const double died = Now();
    if (relayDies)
      roomd->Kill();
    else
      host->Kill();
    const std::string back = a->Ask("await-menu");
    const double noticed = Now() - died;
    // Finding "menu " at position 0 is a prefix test; the message after it is left open because
    // either death may be the cause.
    EXPECT_EQ(back.rfind("menu ", 0), 0u) << back;
    EXPECT_LT(noticed, 5.0);
    Quit(*a);
    // A killed host cannot answer "quit"; it is still running only in the round where the relay
    // died.
    if (relayDies) Quit(*host);
  }
}

TEST_F(RoomsOverLoopback, APrivateRoomIsJoinedByItsCodeButNotFromAnotherVersion) {
  auto host = Peer("host");
  auto a = Peer("a");
  auto b = Peer("b");
  // Private and mode 1, which the client below sees as RoleplayMode.
  const auto hosting = Words(host->Ask("host 1 1"));
  ASSERT_EQ(hosting.size(), 3u) << hosting[0];
  const std::string code = hosting[2];

  EXPECT_EQ(a->Ask("list"), "rooms");  // never listed
  std::string typed = code;
  // The code must work however its letters are typed. The cast to unsigned char is needed because
  // toupper is undefined for negative values.
  for (char& c : typed) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(a->Ask("join-code " + typed), "connected RoleplayMode");

  EXPECT_EQ(b->Ask("version 0"), "ok");
  EXPECT_EQ(b->Ask("join-code " + code), "error " + std::string(room_text::kOtherVersion));
  // The host and one client: the peer with the other version was turned away before it took a
  // place.
  EXPECT_EQ(host->Ask("players"), "players 2");
  for (auto* p : {host.get(), a.get(), b.get()}) Quit(*p);
}

TEST_F(RoomsOverLoopback, ACrashedClientsPlaceIsFreedForTheNextPlayer) {
  auto host = Peer("host");
  auto a = Peer("a");
  auto b = Peer("b");
  // Sent before the room is opened, so the host's relay transport is made with the 2 s timeout.
  EXPECT_EQ(host->Ask("timeouts 2"), "ok");
  const auto hosting = Words(host->Ask("host 0 0"));
  ASSERT_EQ(hosting.size(), 3u) << hosting[0];
  const std::string id = hosting[1];
  EXPECT_EQ(a->Ask("join-id " + id), "connected FreeMode");
  // Four places less the host and one client leave 2; the crash has to bring this back to 3.
  EXPECT_EQ(b->Ask("slots " + id), "slots 2");
  a->Kill();  // no leave, no goodbye to the relay

  // The room notices the silence (2 s here) and takes a out of the lobby.
  std::string slots;
  const double deadline = Now() + 10;
  // Asks every 200 ms and keeps the last answer, so a failure shows the count the room got stuck
  // at.
  while ((slots = b->Ask("slots " + id)) != "slots 3" && Now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(slots, "slots 3");
  EXPECT_EQ(host->Ask("players"), "players 1");
  for (auto* p : {host.get(), b.get()}) Quit(*p);
}

// Two roomd instances on one Redis: the host goes through one, its player through the other.
TEST(RoomsOverTwoInstances, AHostAndItsPlayerOnDifferentInstancesPlayAndTheRelaysDeathSendsThePlayerBack) {
  eng::Log::SetEcho(false);
  RedisProcess redis;
  ASSERT_TRUE(redis.Running()) << redis.Error();
  SecretFile secret;
  // Both instances get the same Redis and the same secret file, so a sign-in and a room made
  // through one can be used through the other.
  const std::string flags = "--redis " + redis.Address() + " --secret-file " + secret.Path();
  RoomdProcess a(flags), b(flags);
  ASSERT_TRUE(a.Running()) << a.Error();
  ASSERT_TRUE(b.Running()) << b.Error();

  auto host = SignedInPeer(a.HttpPort(), "host");
  auto player = SignedInPeer(b.HttpPort(), "player");
  // The player's relay transport gives up after 2 s of silence, which leaves room within the 6 s
  // limit below.
  EXPECT_EQ(player->Ask("timeouts 2"), "ok");
  // If hosting failed, the first word is "error" and the check on it stops the test before id and
  // code are used.
  std::istringstream hosting(host->Ask("host 0 0"));
  std::string word, id, code;
  hosting >> word >> id >> code;
  ASSERT_EQ(word, "hosting");
  EXPECT_EQ(player->Ask("list"), "rooms " + id);
  EXPECT_EQ(player->Ask("join-code " + code), "connected FreeMode");
  EXPECT_EQ(host->Ask("players"), "players 2");

  // The instance whose relay holds the room dies: its player is sent back with the
  // closed-room text, and the other instance goes on serving.
  a.Kill();
  const double killed = Now();
  EXPECT_EQ(player->Ask("await-menu"), "menu O Dono fechou a Sala.");
  EXPECT_LT(Now() - killed, 6.0);
  auto late = SignedInPeer(b.HttpPort(), "late");
  EXPECT_EQ(late->Ask("list"), "rooms " + id);  // listed until its heartbeats are missed
  // Once the dead instance's presence has lapsed (3 s), its rooms are gone from the directory.
  std::this_thread::sleep_for(std::chrono::duration<double>(std::max(0.0, killed + 4 - Now())));
  // The surviving instance answers with the closed-room text for a code it could resolve while the
  // other one lived.
  EXPECT_EQ(late->Ask("join-code " + code), "error " + std::string(room_text::kClosedByCode));
  // The host's instance is dead but its own process is not, so it too must still answer and exit
  // with 0.
  for (auto* p : {host.get(), player.get(), late.get()}) {
    EXPECT_EQ(p->Ask("quit"), "bye");
    EXPECT_EQ(p->Wait(), 0);
  }
}
