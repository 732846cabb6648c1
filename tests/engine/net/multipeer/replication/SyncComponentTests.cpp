// The owner-driven animator sync and the client-driven transform sync.
#include "ReplicationFixture.h"

namespace eng::test {
namespace {

class SyncTest : public ReplicationTest {
 protected:
  void SetUp() override {
    StartRoom(2);
    Runtime::Scope s(*Host().rt);
    GameObject* go = Host().rt->Instantiate("Animated", {1, 0, 1});
    ASSERT_TRUE(go->GetComponent<NetworkObject>()->SpawnWithOwnership(1));
    id_ = go->GetComponent<NetworkObject>()->NetworkObjectId();
    Settle();
  }
  GameObject& On(int peer) { return Client(peer).net->GetSpawnedObject(id_)->GetGameObject(); }
  FakeAnimator& Anim(int peer) { return *On(peer).GetComponent<FakeAnimator>(); }
  std::uint64_t id_ = 0;
};

TEST_F(SyncTest, OwnerAnimatorDrivesEveryOtherCopy) {
  {
    Runtime::Scope s(*Client(1).rt);
    FakeAnimator& a = Anim(1);
    a.f = 0.5f;
    a.i = 3;
    a.b = true;
    a.layers[1] = {1234, 0.25f, 0.5f};
    auto* sync = On(1).GetComponent<OwnerNetworkAnimator>();
    sync->SetTrigger(3);
    sync->SetTrigger(3);  // twice within one tick: both firings count
  }
  Settle();
  for (int peer : {0, 2}) {
    SCOPED_TRACE(peer);
    FakeAnimator& a = Anim(peer);
    EXPECT_FLOAT_EQ(a.f, 0.5f);
    EXPECT_EQ(a.i, 3);
    EXPECT_TRUE(a.b);
    EXPECT_EQ(a.triggers, 2);
    EXPECT_EQ(a.layers[1].stateHash, 1234);
    EXPECT_FLOAT_EQ(a.layers[1].normalizedTime, 0.25f);
    EXPECT_FLOAT_EQ(a.layers[1].weight, 0.5f);
  }
  // Time running on within the same state is not news.
  const auto sent = Client(1).net->GetStats().messagesSent;
  {
    Runtime::Scope s(*Client(1).rt);
    Anim(1).layers[1].normalizedTime = 0.9f;
  }
  Settle();
  EXPECT_EQ(Client(1).net->GetStats().messagesSent, sent);
  // A non-owner cannot fire triggers of its own.
  {
    Runtime::Scope s(*Client(2).rt);
    LogCapture log;
    On(2).GetComponent<OwnerNetworkAnimator>()->SetTrigger(3);
    EXPECT_EQ(log.Count(LogKind::Error, "only the owner"), 1);
  }
  PeerRt& late = Join();
  Settle();
  FakeAnimator& l = *late.net->GetSpawnedObject(id_)->GetGameObject().GetComponent<FakeAnimator>();
  EXPECT_EQ(l.layers[1].stateHash, 1234);
  EXPECT_EQ(l.i, 3);
  EXPECT_EQ(l.triggers, 0) << "old firings do not replay on a late joiner";
}

TEST_F(SyncTest, OwnerTransformReachesOthersWithoutScale) {
  {
    Runtime::Scope s(*Client(1).rt);
    Transform& t = On(1).GetTransform();
    t.SetPositionAndRotation({5, 2, -3}, Quat::Euler(0, 45, 0));
    t.SetLocalScale({2, 2, 2});
  }
  Settle();
  for (int peer : {0, 2}) {
    SCOPED_TRACE(peer);
    Transform& t = On(peer).GetTransform();
    EXPECT_LT(Vec3::Distance(t.Position(), {5, 2, -3}), 1e-4f);
    EXPECT_LT(Quat::Angle(t.Rotation(), Quat::Euler(0, 45, 0)), 0.01f);
    EXPECT_EQ(t.LocalScale(), Vec3::One());
  }
  // A non-owner moving its copy changes nothing elsewhere; the next owner pose wins.
  {
    Runtime::Scope s(*Client(2).rt);
    On(2).GetTransform().SetPosition({100, 0, 0});
  }
  Settle();
  EXPECT_LT(Vec3::Distance(On(0).GetTransform().Position(), {5, 2, -3}), 1e-4f);
  PeerRt& late = Join();
  Settle();
  EXPECT_LT(Vec3::Distance(late.net->GetSpawnedObject(id_)->GetTransform().Position(), {5, 2, -3}), 1e-4f);
}

}  // namespace
}  // namespace eng::test
