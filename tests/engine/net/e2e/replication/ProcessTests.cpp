// A host and two clients as separate processes over ENet on 127.0.0.1. The host runs in the
// test process; each client is this test program run again with a filter that selects
// ReplicationE2EChild.Client and its role in the environment.
//
// The room: the host spawns a board (server-owned) and, as each client connects, that
// client's player avatar. Each client writes its own avatar's health, calls the host, which
// answers that client alone, and waits until it sees the board's score, the other client's
// health and the answer meant for it. The host checks who sent what.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "engine/net/transport/EnetTransport.h"
#include "tests/engine/net/multipeer/replication/ReplicationFixture.h"

namespace eng::test {
namespace {

using Clock = std::chrono::steady_clock;

std::unique_ptr<Runtime> MakePeer(const char* name, std::unique_ptr<Transport> t, NetworkManager*& net) {
  Runtime::Options o;
  o.name = name;
  auto rt = std::make_unique<Runtime>(o);
  RegisterTestTemplates(*rt);
  net = &rt->AddSubsystem<NetworkManager>(*rt);
  net->SetTransport(std::move(t));
  return rt;
}

// Steps `rt` by wall-clock time until `done` or the timeout.
bool RunUntil(Runtime& rt, const std::function<bool()>& done, double seconds) {
  auto last = Clock::now();
  const auto end = last + std::chrono::duration<double>(seconds);
  while (Clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(4));
    auto now = Clock::now();
    rt.Step(std::chrono::duration<float>(now - last).count());
    last = now;
  }
  return done();
}

TEST(ReplicationE2EChild, Client) {
  const char* role = std::getenv("REPL_E2E_ROLE");
  if (!role || std::string(role) != "client") GTEST_SKIP() << "runs only as a child of the e2e test";
  const int index = std::atoi(std::getenv("REPL_E2E_INDEX"));
  EnetTransportConfig cfg;
  cfg.port = static_cast<std::uint16_t>(std::atoi(std::getenv("REPL_E2E_PORT")));
  NetworkManager* net = nullptr;
  auto rt = MakePeer("client", std::make_unique<EnetTransport>(cfg), net);
  ASSERT_TRUE(net->StartClient());
  ASSERT_TRUE(RunUntil(*rt, [&] { return net->LocalPlayerObject() != nullptr; }, 15));
  const float myHealth = 0.5f + 0.1f * static_cast<float>(index);
  {
    Runtime::Scope s(*rt);
    auto* me = net->LocalPlayerObject()->GetComponent<Avatar>();
    me->NV_Health = myHealth;
    me->PingServerRpc(index, Vec3(1, 2, 3));
  }
  const float otherHealth = 0.5f + 0.1f * static_cast<float>(3 - index);
  Avatar* board = nullptr;
  auto done = [&] {
    bool otherSeen = false;
    for (NetworkObject* o : net->SpawnedObjects()) {
      auto* a = o->GetComponent<Avatar>();
      if (!o->IsPlayerObject()) board = a;
      else if (!o->IsOwner() && std::abs(a->NV_Health.Value() - otherHealth) < 1e-6f) otherSeen = true;
    }
    return otherSeen && board && board->Score.Value() == 42 && board->pongs == std::vector<int>{index * 10};
  };
  ASSERT_TRUE(RunUntil(*rt, done, 15)) << "client " << index;
  // Linger so the other client also sees our health before we leave.
  RunUntil(*rt, [] { return false; }, 0.5);
  net->Shutdown();
}

pid_t StartClientProcess(int index, std::uint16_t port) {
  pid_t pid = fork();
  if (pid == 0) {
    setenv("REPL_E2E_ROLE", "client", 1);
    setenv("REPL_E2E_INDEX", std::to_string(index).c_str(), 1);
    setenv("REPL_E2E_PORT", std::to_string(port).c_str(), 1);
    setenv("ENG_LOG_QUIET", "1", 1);
    char self[] = "/proc/self/exe";
    char filter[] = "--gtest_filter=ReplicationE2EChild.Client";
    char* argv[] = {self, filter, nullptr};
    execv(self, argv);
    _exit(127);
  }
  return pid;
}

TEST(ReplicationE2E, HostAndTwoClientProcessesExchangeStateAndCalls) {
  EnetTransportConfig cfg;
  cfg.port = 0;  // any free port
  auto transport = std::make_unique<EnetTransport>(cfg);
  EnetTransport* enet = transport.get();
  NetworkManager* net = nullptr;
  auto host = MakePeer("host", std::move(transport), net);
  ASSERT_TRUE(net->StartHost());
  const std::uint16_t port = enet->BoundPort();
  ASSERT_NE(port, 0);

  Avatar* board = nullptr;
  {
    Runtime::Scope s(*host);
    GameObject* go = host->Instantiate("Avatar");
    ASSERT_TRUE(go->GetComponent<NetworkObject>()->Spawn());
    board = go->GetComponent<Avatar>();
    board->Score = 42;
  }
  net->OnClientConnected.Add([&](ClientId c) {
    if (c == kServerClientId) return;
    host->Instantiate("Avatar")->GetComponent<NetworkObject>()->SpawnAsPlayerObject(c);
  });
  // Every ping is answered to its sender alone, with ten times its value.
  std::size_t answered = 0;
  std::vector<std::pair<ClientId, int>> pings;
  net->OnNetworkTick.Add([&] {
    for (NetworkObject* o : net->SpawnedObjects()) {
      auto* a = o->GetComponent<Avatar>();
      for (auto& p : a->pings) pings.push_back({p.sender, p.value});
      for (auto& p : a->pings) EXPECT_EQ(p.sender, o->OwnerClientId()) << "sent on its own avatar";
      a->pings.clear();
    }
    for (; answered < pings.size(); ++answered)
      board->PongClientRpc.Send({pings[answered].first}, pings[answered].second * 10);
  });

  pid_t children[2] = {StartClientProcess(1, port), StartClientProcess(2, port)};
  int status[2] = {-1, -1};
  int running = 2;
  RunUntil(*host, [&] {
    for (int i = 0; i < 2; ++i)
      if (status[i] == -1) {
        int st = 0;
        if (waitpid(children[i], &st, WNOHANG) == children[i]) {
          status[i] = WIFEXITED(st) ? WEXITSTATUS(st) : 128;
          --running;
        }
      }
    return running == 0;
  }, 40);
  for (int i = 0; i < 2; ++i) {
    if (status[i] == -1) {
      kill(children[i], SIGKILL);
      waitpid(children[i], nullptr, 0);
    }
    EXPECT_EQ(status[i], 0) << "client process " << i + 1;
  }
  ASSERT_EQ(pings.size(), 2u);
  EXPECT_NE(pings[0].first, pings[1].first);
  for (auto& [sender, value] : pings) EXPECT_GE(value, 1);
  net->Shutdown();
}

}  // namespace
}  // namespace eng::test
