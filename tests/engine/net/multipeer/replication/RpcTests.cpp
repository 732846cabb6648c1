// Server and client calls.
#include "ReplicationFixture.h"

namespace eng::test {
namespace {

class RpcTest : public ReplicationTest {
 protected:
  void SetUp() override {
    StartRoom(2);
    id_ = SpawnAvatar(2)->NetworkObjectId();
    Settle();
  }
  Avatar& At(int peer) { return *AvatarOf(Client(peer), id_); }
  std::uint64_t id_ = 0;
};

TEST_F(RpcTest, ServerCallsCarryTheSendersId) {
  for (int peer : {1, 2}) {
    Runtime::Scope s(*Client(peer).rt);
    At(peer).PingServerRpc(peer * 100, Vec3(1, 2, 3));
  }
  {
    Runtime::Scope s(*Host().rt);
    At(0).PingServerRpc(7, Vec3());
    ASSERT_EQ(At(0).pings.size(), 1u) << "on the host a server call runs at once";
    EXPECT_EQ(At(0).pings[0].sender, 0u);
  }
  Settle();
  ASSERT_EQ(At(0).pings.size(), 3u);
  // The two clients' calls may arrive in either order; each carries its own sender.
  for (std::size_t i = 1; i < 3; ++i) {
    EXPECT_EQ(At(0).pings[i].value, static_cast<int>(At(0).pings[i].sender) * 100);
    EXPECT_EQ(At(0).pings[i].where, Vec3(1, 2, 3));
  }
  EXPECT_NE(At(0).pings[1].sender, At(0).pings[2].sender);
  EXPECT_TRUE(At(1).pings.empty());
}

TEST_F(RpcTest, OwnerOnlyServerCallIsRefusedOnTheSendingSide) {
  {
    Runtime::Scope s(*Client(1).rt);
    LogCapture log;
    At(1).LockServerRpc(true);
    EXPECT_EQ(log.Count(LogKind::Error, "only its owner"), 1);
  }
  {
    Runtime::Scope s(*Client(2).rt);
    At(2).LockServerRpc(true);
  }
  Settle();
  EXPECT_EQ(At(0).locks, (std::vector<ClientId>{2}));
}

TEST_F(RpcTest, ClientCallsGoToAllOrToChosenClients) {
  {
    Runtime::Scope s(*Host().rt);
    At(0).PongClientRpc(1);
    EXPECT_EQ(At(0).pongs, (std::vector<int>{1})) << "the host's own client runs it at once";
    At(0).PongClientRpc.Send({2}, 2);
    At(0).PongClientRpc.Send({0, 1}, 3);
  }
  Settle();
  EXPECT_EQ(At(0).pongs, (std::vector<int>{1, 3}));
  EXPECT_EQ(At(1).pongs, (std::vector<int>{1, 3}));
  EXPECT_EQ(At(2).pongs, (std::vector<int>{1, 2}));
  {
    Runtime::Scope s(*Client(1).rt);
    LogCapture log;
    At(1).PongClientRpc(9);
    EXPECT_EQ(log.Count(LogKind::Error, "only the server"), 1);
  }
}

TEST_F(RpcTest, CallsStayInOrderWithVariableChanges) {
  {
    Runtime::Scope s(*Host().rt);
    At(0).Score = 1;
    At(0).PongClientRpc(1);
    At(0).Score = 2;
    At(0).PongClientRpc(2);
  }
  Settle();
  std::vector<std::string> tail(At(1).events.end() - 4, At(1).events.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"score 0->1", "pong 1", "score 1->2", "pong 2"}));
}

TEST_F(RpcTest, HandlerExceptionIsLoggedAndTheRestOfTheTickApplies) {
  {
    Runtime::Scope s(*Client(2).rt);
    At(2).BoomServerRpc(1);
    At(2).PingServerRpc(5, Vec3());
  }
  LogCapture log;
  Settle();
  EXPECT_EQ(log.Count(LogKind::Exception, "boom"), 1);
  ASSERT_EQ(At(0).pings.size(), 1u);
  EXPECT_EQ(At(0).pings[0].value, 5);
}

// ---- Budgets ------------------------------------------------------------------------------

// A client flooding a call in one tick gets its burst served and the rest dropped and counted;
// another client's calls of the same kind still all go through, and the flooder, which did
// not keep at it, stays connected and is served again as its budget refills.
TEST_F(RpcTest, CallsOverTheirBudgetAreDroppedAndCounted) {
  const NetworkManager& host = *Host().net;
  {
    Runtime::Scope s(*Client(1).rt);
    for (int i = 0; i < 100; ++i) At(1).KnockServerRpc(i);
  }
  {
    Runtime::Scope s(*Client(2).rt);
    for (int i = 0; i < 5; ++i) At(2).KnockServerRpc(i);
  }
  Settle();
  EXPECT_EQ(At(0).knocks, static_cast<int>(host.DefaultCallBurst) + 5);
  EXPECT_EQ(host.GetStats().droppedCalls, 100u - static_cast<std::uint64_t>(host.DefaultCallBurst));
  EXPECT_EQ(host.GetStats().floodDisconnects, 0u);
  EXPECT_EQ(host.ConnectedClientIds().size(), 3u);
  // One second later the budget has refilled by the rate.
  Step(60);
  const int before = At(0).knocks;
  {
    Runtime::Scope s(*Client(1).rt);
    for (int i = 0; i < 100; ++i) At(1).KnockServerRpc(i);
  }
  Settle();
  EXPECT_NEAR(At(0).knocks - before, host.DefaultCallRate, 2);
}

// A call that declares its own budget gets that one instead of the default.
TEST_F(RpcTest, ACallMayDeclareItsOwnBudget) {
  {
    Runtime::Scope s(*Client(1).rt);
    for (int i = 0; i < 300; ++i) At(1).PingServerRpc(i, Vec3());
  }
  Settle();
  EXPECT_EQ(At(0).pings.size(), 240u);
  // In order: the first 240 of the burst.
  EXPECT_EQ(At(0).pings.back().value, 239);
}

// A client that keeps flooding is disconnected; the others carry on.
TEST_F(RpcTest, ASustainedFloodDisconnectsTheClient) {
  for (int frame = 0; frame < 120 && Client(1).net->IsConnectedClient(); ++frame) {
    {
      Runtime::Scope s(*Client(1).rt);
      for (int i = 0; i < 50; ++i) At(1).KnockServerRpc(i);
    }
    {
      Runtime::Scope s(*Client(2).rt);
      At(2).PingServerRpc(frame, Vec3());
    }
    Step();
  }
  Settle();
  EXPECT_FALSE(Client(1).net->IsListening());
  EXPECT_EQ(Host().net->GetStats().floodDisconnects, 1u);
  EXPECT_TRUE(Client(2).net->IsConnectedClient());
  ASSERT_FALSE(At(0).pings.empty());
  EXPECT_EQ(At(0).pings.back().sender, 2u);
}

// Every message counts against the client's budget, field writes too: a client that writes a
// value thousands of times a tick has the excess dropped, and keeps the room unbothered.
TEST_F(RpcTest, MessagesOverTheClientsBudgetAreDropped) {
  Host().net->FloodLimit = 1e9;  // this test looks at the dropping alone
  {
    Runtime::Scope s(*Client(2).rt);
    for (int i = 0; i < 6000; ++i) At(2).NV_Health = (i % 2) ? 0.5f : 0.25f;
  }
  Settle();
  const auto& stats = Host().net->GetStats();
  EXPECT_EQ(stats.droppedMessages, 6000u - static_cast<std::uint64_t>(Host().net->MessageBurst));
  EXPECT_TRUE(Client(2).net->IsConnectedClient());
}

}  // namespace
}  // namespace eng::test
