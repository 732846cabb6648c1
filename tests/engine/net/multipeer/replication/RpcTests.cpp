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

}  // namespace
}  // namespace eng::test
