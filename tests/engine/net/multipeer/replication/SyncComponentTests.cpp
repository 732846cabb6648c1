// The owner-driven animator sync and the client-driven transform sync.
#include <bit>
#include <limits>

#include "ReplicationFixture.h"

namespace eng::test {
namespace {

// Each test starts with one "Animated" object at (1, 0, 1) that client 1 owns. Peer 1 is therefore
// the writer, peer 0 the server that passes values on, and peer 2 an onlooker with no rights. A
// test changes the animator or transform of peer 1, lets the room settle and compares the copies
// on the others.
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
  // Looked up anew at each call and dereferenced without a check, so the object must be spawned on
  // that peer when this is called.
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
    // State hash, normalized time and weight of the second layer, in the order in which they are
    // checked on the receivers.
    a.layers[1] = {1234, 0.25f, 0.5f};
    auto* sync = On(1).GetComponent<OwnerNetworkAnimator>();
    sync->SetTrigger(3);
    sync->SetTrigger(3);  // twice within one tick: both firings count
  }
  Settle();
  // Peer 1 is left out because it is the source of the values.
  for (int peer : {0, 2}) {
    SCOPED_TRACE(peer);
    FakeAnimator& a = Anim(peer);
    EXPECT_FLOAT_EQ(a.f, 0.5f);
    EXPECT_EQ(a.i, 3);
    EXPECT_TRUE(a.b);
    // Firings are counted and not merged into one flag, so two calls within the same tick have to
    // give 2.
    EXPECT_EQ(a.triggers, 2);
    EXPECT_EQ(a.layers[1].stateHash, 1234);
    EXPECT_FLOAT_EQ(a.layers[1].normalizedTime, 0.25f);
    EXPECT_FLOAT_EQ(a.layers[1].weight, 0.5f);
  }
  // Time running on within the same state is not news.
  const auto sent = Client(1).net->GetStats().messagesSent;
  {
    Runtime::Scope s(*Client(1).rt);
    // The time moves from 0.25 to 0.9 while the state hash stays 1234, so the layer is still in
    // the same state and the owner has nothing to send.
    Anim(1).layers[1].normalizedTime = 0.9f;
  }
  Settle();
  // An exact match, so a single message of any kind from client 1 during the settling would fail
  // it.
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
  // Lasting state such as the layer and the integer parameter comes with the spawn, whereas a
  // trigger is a momentary event and does not.
  EXPECT_EQ(l.layers[1].stateHash, 1234);
  EXPECT_EQ(l.i, 3);
  EXPECT_EQ(l.triggers, 0) << "old firings do not replay on a late joiner";
}

TEST_F(SyncTest, OwnerTransformReachesOthersWithoutScale) {
  {
    Runtime::Scope s(*Client(1).rt);
    Transform& t = On(1).GetTransform();
    t.SetPositionAndRotation({5, 2, -3}, Quat::Euler(0, 45, 0));
    // The owner's scale is changed as well to show that it stays local: the other copies must
    // still have scale one.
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
  // Client 2's move to x = 100 must not have reached the server. The late joiner below is checked
  // too, because its starting pose comes from what the server holds.
  EXPECT_LT(Vec3::Distance(On(0).GetTransform().Position(), {5, 2, -3}), 1e-4f);
  PeerRt& late = Join();
  Settle();
  EXPECT_LT(Vec3::Distance(late.net->GetSpawnedObject(id_)->GetTransform().Position(), {5, 2, -3}), 1e-4f);
}

// What an owner writes into the syncs is checked on the server: a hostile value reaches
// nobody, and the writer is put back on the server's value.
TEST_F(SyncTest, HostileSyncWritesAreRefused) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Parameters are stored as raw 32-bit words, so a float goes in as its bit pattern.
  auto params = [](std::vector<float> f) {
    AnimatorParameters p;
    for (float v : f) p.values.push_back(std::bit_cast<std::uint32_t>(v));
    return p;
  };
  // Takes the words as they are, for slots that are not floats. The bool case needs the integer 7
  // in its slot; passing 7.0f through params would store 0x40E00000 instead.
  auto bits = [](std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
    return AnimatorParameters{{a, b, c, d}};
  };
  auto layers = [](std::vector<AnimatorLayerState> l) { return AnimatorLayers{std::move(l)}; };
  // A valid layer that fills the other places in the layer cases, so that each of them breaks a
  // single rule.
  const AnimatorLayerState ok{1234, 0.5f, 1};
  struct Case {
    const char* what;
    std::function<void(GameObject&)> write;
  };
  const std::vector<Case> cases = {
      {"NaN float parameter", [&](GameObject& g) { g.GetComponent<OwnerNetworkAnimator>()->NV_Parameters = params({nan, 0, 0, 0}); }},
      {"1e30 float parameter", [&](GameObject& g) { g.GetComponent<OwnerNetworkAnimator>()->NV_Parameters = params({1e30f, 0, 0, 0}); }},
      {"bool of 7", [&](GameObject& g) { g.GetComponent<OwnerNetworkAnimator>()->NV_Parameters = bits(0, 0, 7, 0); }},
      {"more parameters than the animator has",
       [&](GameObject& g) { g.GetComponent<OwnerNetworkAnimator>()->NV_Parameters = params({0, 0, 0, 0, 0}); }},
      {"unknown state", [&](GameObject& g) { g.GetComponent<OwnerNetworkAnimator>()->NV_Layers = layers({ok, {4321, 0, 1}}); }},
      {"weight 2", [&](GameObject& g) { g.GetComponent<OwnerNetworkAnimator>()->NV_Layers = layers({ok, {5678, 0, 2}}); }},
      {"infinite time", [&](GameObject& g) { g.GetComponent<OwnerNetworkAnimator>()->NV_Layers = layers({ok, {5678, inf, 1}}); }},
      {"three layers of two", [&](GameObject& g) { g.GetComponent<OwnerNetworkAnimator>()->NV_Layers = layers({ok, ok, ok}); }},
      {"NaN position", [&](GameObject& g) { g.GetComponent<ClientNetworkTransform>()->NV_Pose = NetworkPose{{nan, 0, 0}, Quat()}; }},
      {"1e30 position", [&](GameObject& g) { g.GetComponent<ClientNetworkTransform>()->NV_Pose = NetworkPose{{0, 0, 1e30f}, Quat()}; }},
      {"position past the world", [&](GameObject& g) { g.GetComponent<ClientNetworkTransform>()->NV_Pose = NetworkPose{{60000, 0, 0}, Quat()}; }},
      {"zero rotation", [&](GameObject& g) { g.GetComponent<ClientNetworkTransform>()->NV_Pose = NetworkPose{{1, 0, 1}, Quat(0, 0, 0, 0)}; }},
      {"rotation of length 3", [&](GameObject& g) { g.GetComponent<ClientNetworkTransform>()->NV_Pose = NetworkPose{{1, 0, 1}, Quat(0, 0, 0, 3)}; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The server's values are read again for each case and serve as the expected result, so a case
    // depends neither on the animator's defaults nor on the cases before it.
    const AnimatorParameters params0 = On(0).GetComponent<OwnerNetworkAnimator>()->NV_Parameters.Value();
    const AnimatorLayers layers0 = On(0).GetComponent<OwnerNetworkAnimator>()->NV_Layers.Value();
    const NetworkPose pose0 = On(0).GetComponent<ClientNetworkTransform>()->NV_Pose.Value();
    const std::uint64_t refused = Host().net->GetStats().refusedWrites;
    // Written after the syncs sampled this tick, so it is what goes out.
    bool written = false;
    const ListenerId l = Client(1).net->OnNetworkTick.Add([&] {
      // Settle runs through many ticks. Without this guard the bad value would be written on each
      // of them, and the refusal count would rise by more than one.
      if (written) return;
      written = true;
      c.write(On(1));
    });
    Settle();
    // The listener captures locals of this loop pass by reference, so it has to be removed before
    // they go out of scope.
    Client(1).net->OnNetworkTick.Remove(l);
    EXPECT_EQ(Host().net->GetStats().refusedWrites, refused + 1);
    // Peer 1 is included because its own copy did take the bad value and must have been set back
    // by the server.
    for (int peer : {0, 1, 2}) {
      SCOPED_TRACE(peer);
      GameObject& g = On(peer);
      EXPECT_EQ(g.GetComponent<OwnerNetworkAnimator>()->NV_Parameters.Value(), params0);
      const AnimatorLayers& l1 = g.GetComponent<OwnerNetworkAnimator>()->NV_Layers.Value();
      // A different number of layers ends the test here, before the contents are compared.
      ASSERT_EQ(l1.layers.size(), layers0.layers.size());
      EXPECT_EQ(l1, layers0);
      EXPECT_EQ(g.GetComponent<ClientNetworkTransform>()->NV_Pose.Value(), pose0);
    }
    // Looks past the replicated variables at the transform and animator they drive, since a bad
    // number could have been applied there even if the variable was later restored.
    EXPECT_TRUE(std::isfinite(On(2).GetTransform().Position().x));
    EXPECT_TRUE(std::isfinite(Anim(2).f));
  }
}

}  // namespace
}  // namespace eng::test
