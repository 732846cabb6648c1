// Reliable replication over a bad network: loss, jitter, duplicates and reordering.
#include "ReplicationFixture.h"

namespace eng::test {
namespace {

MemoryNetworkConfig BadNetwork() {
  MemoryNetworkConfig c;
  // Every peer's link goes through this one configuration, the host's included, so a field change
  // from client 1 to client 2 crosses the bad network twice, once up to the host and once down.
  c.latency = 0.04;
  c.jitter = 0.03;
  c.loss = 0.10;
  c.duplicate = 0.02;
  c.reorder = 0.05;
  c.seed = 7;
  return c;
}

class LossyTest : public ReplicationTest {
 protected:
  LossyTest() : ReplicationTest(BadNetwork()) {}
};

// Two writers run at once: client 1 drives avatar `a`, the host drives avatar `b`. The final state
// must agree everywhere, and the full sequence of flags and calls must survive too.
TEST_F(LossyTest, ReliableDataConvergesInOrderUnderTenPercentLoss) {
  StartRoom(2);
  NetworkObject* mine = SpawnAvatar(1);
  NetworkObject* hosts = SpawnAvatar();
  const std::uint64_t a = mine->NetworkObjectId(), b = hosts->NetworkObjectId();
  // The loop below dereferences client 1's copy of `a`, so it must exist before the first write.
  ASSERT_TRUE(StepUntil([&] { return AvatarOf(Client(2), a) && AvatarOf(Client(2), b) && AvatarOf(Client(1), a); }));

  std::vector<std::string> flagsWritten;
  for (int frame = 0; frame < 300; ++frame) {
    if (frame % 3 == 0) {
      Runtime::Scope s(*Client(1).rt);
      Avatar& o = *AvatarOf(Client(1), a);
      const bool next = !o.Flag.Value();
      flagsWritten.push_back(fmt::format("flag {}->{}", !next, next));
      o.Flag = next;
      o.NV_Health = static_cast<float>(frame) / 300.0f;
      if (frame % 9 == 0) o.NL_Items.Add(frame);
      // Frame 0 adds the first item and removes none because the count is 1. Frames 27, 54 and on
      // to 297 drop the front, so 34 adds less 11 removals leave 23 items.
      if (frame % 27 == 0 && o.NL_Items.Count() > 1) o.NL_Items.RemoveAt(0);
      o.PingServerRpc(frame, Vec3());
    }
    if (frame % 4 == 0) {
      Runtime::Scope s(*Host().rt);
      Avatar& h = *AvatarOf(Host(), b);
      h.Score = frame;
      h.PongClientRpc(frame);
    }
    Step();
  }
  const Avatar& owner = *AvatarOf(Client(1), a);
  auto converged = [&] {
    // Index 0 is the host, so the server's copies are compared as well as both clients'. 75 pongs
    // are expected because frames 0, 4, ... 296 send one each.
    for (int i = 0; i < 3; ++i) {
      const Avatar* x = AvatarOf(Client(i), a);
      const Avatar* y = AvatarOf(Client(i), b);
      if (!x || !y || x->NL_Items.Items() != owner.NL_Items.Items() || x->NV_Health.Value() != owner.NV_Health.Value() ||
          y->Score.Value() != AvatarOf(Host(), b)->Score.Value() || y->pongs.size() != 75)
        return false;
    }
    // Frames 0, 3, ... 297 send one ping each, which makes 100.
    return AvatarOf(Host(), a)->pings.size() == 100;
  };
  ASSERT_TRUE(StepUntil(converged, 3000));
  // Every intermediate value arrived, in order, exactly once.
  std::vector<std::string> seen;
  // The prefix match picks out the flag changes. `Flag` starts false, so the first entry is "flag
  // false->true".
  for (auto& e : AvatarOf(Client(2), a)->events)
    if (e.rfind("flag", 0) == 0) seen.push_back(e);
  EXPECT_EQ(seen, flagsWritten);
  const auto& pings = AvatarOf(Host(), a)->pings;
  // Ping i was sent in frame 3 * i, so the third one (i = 2) must carry 6. A gap, repeat or swap
  // would break the sequence.
  for (std::size_t i = 0; i < pings.size(); ++i) EXPECT_EQ(pings[i].value, static_cast<int>(i) * 3);
  EXPECT_EQ(Host().net->GetStats().malformed, 0u);
  // Proves that datagrams really were lost, since the checks above would also pass on a perfect
  // network.
  EXPECT_GT(network_.GetStats().lost, 0u);
}

TEST_F(LossyTest, LateJoinSpanningManyDatagramsIsAppliedAsOneTick) {
  StartRoom(0);
  std::vector<std::uint64_t> ids;
  for (int i = 0; i < 300; ++i) {
    NetworkObject* o = SpawnAvatar();
    Runtime::Scope s(*Host().rt);
    o->GetComponent<Avatar>()->Score = i;
    ids.push_back(o->NetworkObjectId());
  }
  PeerRt& late = AddPeer("late");
  // Join() is not used here because it steps until the client is connected, which could run past
  // the first frame with objects in it.
  ASSERT_TRUE(late.net->StartClient());
  // The first frame that has any of them has all of them, with their values.
  ASSERT_TRUE(StepUntil([&] { return late.net->SpawnedCount() > 0; }, 3000));
  // StepUntil tests its condition before each step, so it stops right after the frame in which the
  // first object appeared. A join applied piecemeal would show fewer than 300 here.
  EXPECT_EQ(late.net->SpawnedCount(), 300u);
  for (int i = 0; i < 300; ++i) {
    Avatar* a = AvatarOf(late, ids[static_cast<std::size_t>(i)]);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->Score.Value(), i);
  }
}

}  // namespace
}  // namespace eng::test
