// The game's services client against a live roomd (lobby, relay and sign-in) on loopback.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sodium.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "apps/roomd/LobbyService.h"
#include "apps/roomd/Roomd.h"
#include "engine/core/Runtime.h"
#include "engine/services/OnlineServices.h"
#include "engine/services/SignInToken.h"

using namespace eng;
using namespace eng::services;

namespace {

// roomd in this process, on loopback ports of the system's choosing.
struct Roomd {
  std::unique_ptr<roomd::Roomd> service;
  int port = 0;
  // Uses EXPECT because the fatal ASSERT macros return from the function, which a constructor does
  // not allow.
  Roomd() {
    roomd::Options o;
    o.httpPort = 0;
    o.relayPort = 0;
    std::string error;
    EXPECT_TRUE(roomd::ParseOptions({"--http-port", "0", "--relay-port", "0"}, o, error)) << error;
    service = std::make_unique<roomd::Roomd>(o, std::vector<unsigned char>(32, 9));
    EXPECT_TRUE(service->StartInBackground(error)) << error;
    // Port 0 was asked for, so the real number is known only once the service has started.
    port = service->HttpPort();
  }
};

// Steps the runtime until the call is done (bounded).
template <typename T>
bool Await(Runtime& rt, const std::shared_ptr<Call<T>>& call) {
  // Each turn advances the runtime by 0.01 s and sleeps for at least 1 ms, which gives the
  // service's threads time to answer. After 2000 turns, two real seconds or more, it gives up.
  for (int i = 0; i < 2000 && !call->IsDone(); ++i) {
    rt.Step(0.01f);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // True means finished, not successful: callers still have to look at Ok().
  return call->IsDone();
}

// Each test gets its own roomd, started while the fixture is constructed and so already listening
// when SetUp runs, and a scratch directory for token files.
struct Services : ::testing::Test {
  Roomd roomd;
  std::filesystem::path dir;
  void SetUp() override {
    ASSERT_GE(sodium_init(), 0);
    // The process id keeps test processes running side by side out of each other's token files.
    dir = std::filesystem::temp_directory_path() / ("services-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  // The file name stands for a player's identity: two configs with the same name share a token,
  // different names give different players.
  OnlineServices::Config Cfg(const std::string& token) {
    OnlineServices::Config c;
    c.port = roomd.port;
    c.timeoutSeconds = 5;
    c.tokenFile = (dir / token).string();
    return c;
  }
};

}  // namespace

TEST_F(Services, SignInKeepsTheSamePlayerAcrossRunsAndStoresTheTokenPrivately) {
  std::string first;
  // Each run has a new runtime and client, so the token file is all that links them. The second
  // run must present the stored token to get the same player id.
  for (int run = 0; run < 2; ++run) {
    Runtime rt;
    auto& s = rt.AddSubsystem<OnlineServices>(Cfg("token"));
    auto call = s.SignInAnonymously();
    ASSERT_TRUE(Await(rt, call));
    ASSERT_TRUE(call->Ok()) << call->Error();
    if (run == 0) first = call->Result();
    EXPECT_EQ(call->Result(), first);
    EXPECT_EQ(s.PlayerId(), first);
  }
  struct stat st{};
  ASSERT_EQ(::stat((dir / "token").c_str(), &st), 0);
  // The mask drops the file type bits; 0600 lets the owner read and write and gives the group and
  // others nothing.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(Services, HostCreatesAndGuestsFindAndJoinThroughTheClient) {
  // Two runtimes act as two separate programs. Await steps just the one it is given, so each call
  // is awaited on the runtime that made it.
  Runtime hostRt({"host", 1, 0.02f}), guestRt({"guest", 2, 0.02f});
  auto& host = hostRt.AddSubsystem<OnlineServices>(Cfg("host"));
  auto& guest = guestRt.AddSubsystem<OnlineServices>(Cfg("guest"));
  ASSERT_TRUE(Await(hostRt, host.SignInAnonymously()));
  ASSERT_TRUE(Await(guestRt, guest.SignInAnonymously()));

  auto alloc = host.CreateAllocation(4);
  ASSERT_TRUE(Await(hostRt, alloc));
  ASSERT_TRUE(alloc->Ok()) << alloc->Error();
  EXPECT_EQ(alloc->Result().serverData.connection, 0);
  // The steps depend on each other: the allocation yields the join code, and the lobby then
  // carries that code to the guests as data.
  auto code = host.GetJoinCode(alloc->Result().allocationId);
  ASSERT_TRUE(Await(hostRt, code));
  ASSERT_TRUE(code->Ok());

  CreateLobbyOptions opts;
  opts.isPrivate = true;
  // Member data is for those inside the lobby, so the guest reads the relay code after joining.
  opts.data["START_KEY"] = {DataVisibility::Member, code->Result()};
  opts.data["VERSION"] = {DataVisibility::Public, "1.0"};
  auto lobby = host.CreateLobby("Sala\u200b", 4, opts);
  ASSERT_TRUE(Await(hostRt, lobby));
  ASSERT_TRUE(lobby->Ok()) << lobby->Error();

  auto list = guest.QueryLobbies({});
  ASSERT_TRUE(Await(guestRt, list));
  ASSERT_TRUE(list->Ok());
  EXPECT_TRUE(list->Result().results.empty());  // private

  // Two codes are in play: the lobby code lets the guest into the private lobby, and the START_KEY
  // found inside opens the relay allocation.
  auto joined = guest.JoinLobbyByCode(lobby->Result().lobbyCode);
  ASSERT_TRUE(Await(guestRt, joined));
  ASSERT_TRUE(joined->Ok()) << joined->Error();
  const std::string startKey = joined->Result().data.at("START_KEY").value;
  EXPECT_EQ(startKey, code->Result());
  auto relayJoin = guest.JoinAllocation(startKey);
  ASSERT_TRUE(Await(guestRt, relayJoin));
  ASSERT_TRUE(relayJoin->Ok());
  // The host holds connection 0, so the first guest gets 1.
  EXPECT_EQ(relayJoin->Result().serverData.connection, 1);
  EXPECT_EQ(relayJoin->Result().serverData.connectionType, "dtls");

  // A guest may not delete the host's lobby. The refusal must also leave it in place, or the
  // host's own delete below would fail.
  auto refused = guest.DeleteLobby(lobby->Result().id);
  ASSERT_TRUE(Await(guestRt, refused));
  EXPECT_FALSE(refused->Ok());
  EXPECT_EQ(refused->StatusCode(), 403);
  auto gone = host.DeleteLobby(lobby->Result().id);
  ASSERT_TRUE(Await(hostRt, gone));
  EXPECT_TRUE(gone->Ok());
}

TEST_F(Services, UnreachableServiceAndUnsignedCallsFailWithAText) {
  Runtime rt;
  OnlineServices::Config c = Cfg("t");
  c.port = 1;  // nothing listens there
  c.timeoutSeconds = 1;
  auto& s = rt.AddSubsystem<OnlineServices>(c);
  auto unsigned_ = s.QueryLobbies({});
  ASSERT_TRUE(Await(rt, unsigned_));
  EXPECT_FALSE(unsigned_->Ok());
  // This text, rather than the one about reaching the service, shows that the missing sign-in is
  // what stopped the call.
  EXPECT_EQ(unsigned_->Error(), "not signed in");
  auto sign = s.SignInAnonymously();
  ASSERT_TRUE(Await(rt, sign));
  EXPECT_FALSE(sign->Ok());
  // Status 0 means no HTTP answer came at all, unlike a refusal, which carries a code such as 403.
  EXPECT_EQ(sign->StatusCode(), 0);
  EXPECT_NE(sign->Error().find("could not reach"), std::string::npos);
}

TEST_F(Services, ADamagedTokenFileIsReplacedAndOnlinePlayGoesOn) {
  // Four kinds of damage: bytes that are not UTF-8, text that is no token, a file far too long,
  // and an empty one.
  const std::vector<std::string> damaged = {"\xc3\x28\xff invalid UTF-8", "garbage\n", std::string(5000, 'x'), ""};
  for (const std::string& bytes : damaged) {
    const auto path = dir / "damaged";
    std::filesystem::remove(path);
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before the client reads it.
    std::ofstream(path, std::ios::binary) << bytes;
    Runtime rt;
    auto& s = rt.AddSubsystem<OnlineServices>(Cfg("damaged"));
    auto call = s.SignInAnonymously();
    ASSERT_TRUE(Await(rt, call));
    ASSERT_TRUE(call->Ok()) << call->Error();
    std::string stored;
    EXPECT_EQ(ReadTokenFile(path.string(), stored), TokenFileState::Read);
    // The new token holds: the next start signs in as the same player.
    Runtime again;
    auto& s2 = again.AddSubsystem<OnlineServices>(Cfg("damaged"));
    auto second = s2.SignInAnonymously();
    ASSERT_TRUE(Await(again, second));
    EXPECT_EQ(second->Result(), call->Result());
  }
}

TEST_F(Services, ATokenTheServiceRefusesIsReplacedAtOnce) {
  // A stand-in for a service that no longer takes this token: 401 for it, a new one without.
  httplib::Server stub;
  const std::string fresh = "v1." + std::string(64, 'b');
  stub.Post("/v1/auth/anonymous", [&](const httplib::Request& req, httplib::Response& res) {
    // The body decides the answer, so sign-in can succeed only if the client tries again without
    // its old token after the 401.
    if (req.body.find("token") != std::string::npos) {
      res.status = 401;
      res.set_content(R"({"error":"invalid token","code":"unauthorized"})", "application/json");
    } else {
      res.set_content(R"({"playerId":"p2","token":")" + fresh + R"("})", "application/json");
    }
  });
  // Bound on this thread so that the port is known before the client is configured; listening then
  // blocks the other thread, and the loop waits until it is running.
  const int port = stub.bind_to_any_port("127.0.0.1");
  std::thread t([&] { stub.listen_after_bind(); });
  while (!stub.is_running()) std::this_thread::yield();
  std::ofstream(dir / "old") << "v1." << std::string(64, 'a') << "\n";
  {
    // The inner scope ends the client before the stub is stopped and the token file is read.
    Runtime rt;
    OnlineServices::Config c = Cfg("old");
    c.port = port;
    auto& s = rt.AddSubsystem<OnlineServices>(c);
    auto call = s.SignInAnonymously();
    ASSERT_TRUE(Await(rt, call));
    EXPECT_TRUE(call->Ok()) << call->Error();
    EXPECT_EQ(s.PlayerId(), "p2");
  }
  std::string stored;
  EXPECT_EQ(ReadTokenFile((dir / "old").string(), stored), TokenFileState::Read);
  EXPECT_EQ(stored, fresh);
  // Stop comes before join, because the thread stays in its listening loop until told to stop.
  stub.stop();
  t.join();
}

TEST_F(Services, ALeaveMadeJustBeforeExitReachesTheService) {
  Runtime hostRt({"host", 1, 0.02f});
  auto& host = hostRt.AddSubsystem<OnlineServices>(Cfg("host"));
  ASSERT_TRUE(Await(hostRt, host.SignInAnonymously()));
  auto lobby = host.CreateLobby("Sala", 4, {});
  ASSERT_TRUE(Await(hostRt, lobby));
  ASSERT_TRUE(lobby->Ok());
  host.DeleteLobby(lobby->Result().id);  // fired, never pumped: the program is closing
  // Carries the delete through without any Step of the runtime, waiting at most 2 seconds.
  EXPECT_TRUE(host.FinishPendingCalls(2.0));
  // The service runs in the background, so its lobby list is read under its own lock.
  std::lock_guard g(roomd.service->LobbyLock());
  EXPECT_EQ(roomd.service->Lobbies().Count(), 0u);
}
