// Runs of field changes on the wire (re-coded per peer, some against the last change sent):
// every receiver applies exactly the bytes the writer had, in the writer's order, through
// hides and shows, for the host's objects and for clients' objects forwarded by the host.
#include <cstring>
#include <map>
#include <random>

#include "ReplicationFixture.h"

namespace eng::test {
namespace {

struct Wide {
  std::uint64_t a = 0, b = 0, c = 0, d = 0;  // 32 bytes
  template <typename S>
  void Serialize(S& s) {
    s(a);
    s(b);
    s(c);
    s(d);
  }
  bool operator==(const Wide&) const = default;
};

// Two coded fields and a plain one, each recording what it was set to, in order.
class Runner : public NetworkBehaviour {
 public:
  Runner() {
    Pose.SetDeltaCoded(true);
    Big.SetDeltaCoded(true);
  }
  NetworkVariable<PoseRecord> Pose{this, {}, NetworkReadPermission::Everyone, NetworkWritePermission::Owner,
                                   NetworkSendMode::LatestPerTick};
  NetworkVariable<Wide> Big{this, {}, NetworkReadPermission::Everyone, NetworkWritePermission::Owner};
  NetworkVariable<std::int32_t> Steps{this, 0, NetworkReadPermission::Everyone, NetworkWritePermission::Owner};
  std::vector<PoseRecord> poses;
  std::vector<Wide> bigs;
  std::vector<std::int32_t> steps;
  void OnNetworkSpawn() override {
    Pose.OnValueChanged.Add([this](const PoseRecord&, const PoseRecord& now) { poses.push_back(now); });
    Big.OnValueChanged.Add([this](const Wide&, const Wide& now) { bigs.push_back(now); });
    Steps.OnValueChanged.Add([this](std::int32_t, std::int32_t now) { steps.push_back(now); });
  }
};

bool SameBytes(const PoseRecord& a, const PoseRecord& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

class FieldRunTest : public ReplicationTest {
 protected:
  int PeerCount() const { return static_cast<int>(peers_.size()); }
  void Register() {
    for (int i = 0; i < PeerCount(); ++i)
      RegisterNetworkTemplate(Client(i).rt->Templates(), "Runner", [](GameObject& g) { g.AddComponent<Runner>(); });
  }
};

TEST_F(FieldRunTest, EveryReceiverAppliesTheWritersBytesInOrder) {
  StartRoom(3);
  Register();
  // Four host objects and one of each client's, all seen by everyone.
  std::vector<std::uint64_t> ids;
  for (int k = 0; k < 7; ++k) {
    Runtime::Scope s(*Host().rt);
    NetworkObject* no = Host().rt->Instantiate("Runner")->GetComponent<NetworkObject>();
    ASSERT_TRUE(k < 4 ? no->Spawn() : no->SpawnWithOwnership(static_cast<ClientId>(k - 3)));
    ids.push_back(no->NetworkObjectId());
  }
  Step(10);
  auto writerOf = [&](std::size_t k) -> PeerRt& { return k < 4 ? Host() : Client(static_cast<int>(k - 3)); };
  auto runnerOn = [&](PeerRt& p, std::size_t k) -> Runner* {
    NetworkObject* no = p.net->GetSpawnedObject(ids[k]);
    return no ? no->GetComponent<Runner>() : nullptr;
  };
  std::mt19937 rng(1515);
  std::uniform_real_distribution<float> step(-0.2f, 0.2f);
  std::vector<PoseRecord> pose(ids.size());
  // What each writer set, tick by tick (the last value of a tick is what goes out).
  std::vector<std::vector<PoseRecord>> wrote(ids.size());
  std::vector<std::vector<Wide>> wroteBig(ids.size());
  for (int tick = 0; tick < 120; ++tick) {
    for (std::size_t k = 0; k < ids.size(); ++k) {
      PeerRt& w = writerOf(k);
      Runtime::Scope s(*w.rt);
      Runner* r = runnerOn(w, k);
      ASSERT_NE(r, nullptr);
      // Walking mostly; now and then standing still, turning on the spot or jumping far.
      const int mode = static_cast<int>(rng() % 10);
      if (mode < 6) {
        pose[k].position.x += step(rng);
        pose[k].position.z += step(rng);
      } else if (mode == 6) {
        pose[k].rotation = static_cast<float>(rng() % 360);
      } else if (mode == 7) {
        pose[k].position = {static_cast<float>(rng() % 900) - 450, 3, static_cast<float>(rng() % 900) - 450};
      }
      r->Pose = pose[k];
      if (wrote[k].empty() || !SameBytes(wrote[k].back(), pose[k])) wrote[k].push_back(pose[k]);
      if (tick % 7 == static_cast<int>(k % 7)) {
        Wide b = r->Big.Value();
        b.c ^= 1ull << (rng() % 64);
        r->Big = b;
        wroteBig[k].push_back(b);
      }
      if (tick % 11 == 0) r->Steps = tick;
    }
    // Now and then the host hides an object from a client and shows it again later.
    if (tick == 30 || tick == 80) {
      Runtime::Scope s(*Host().rt);
      Host().net->GetSpawnedObject(ids[1])->NetworkHide(2);
    }
    if (tick == 50 || tick == 95) {
      Runtime::Scope s(*Host().rt);
      Host().net->GetSpawnedObject(ids[1])->NetworkShow(2);
    }
    // One value per network tick.
    Step(2);
  }
  Step(20);
  for (int p = 0; p < PeerCount(); ++p) {
    for (std::size_t k = 0; k < ids.size(); ++k) {
      if (&Client(p) == &writerOf(k)) continue;
      SCOPED_TRACE(::testing::Message() << "peer " << p << " object " << k);
      Runner* r = runnerOn(Client(p), k);
      ASSERT_NE(r, nullptr);
      // The last state, to the byte.
      EXPECT_TRUE(SameBytes(r->Pose.Value(), pose[k]));
      EXPECT_EQ(r->Big.Value(), wroteBig[k].empty() ? Wide{} : wroteBig[k].back());
      // Every change a receiver saw is one the writer made, in the writer's order.
      const std::vector<PoseRecord>& seen = r->poses;
      std::size_t at = 0;
      for (const PoseRecord& v : seen) {
        while (at < wrote[k].size() && !SameBytes(wrote[k][at], v)) ++at;
        ASSERT_LT(at, wrote[k].size()) << "a pose nobody wrote";
      }
      if (k != 1 || p != 2) {  // the hidden one skips what it missed
        EXPECT_EQ(r->bigs.size(), wroteBig[k].size());
        EXPECT_GE(seen.size(), wrote[k].size() / 2);
      }
    }
  }
  for (int p = 0; p < PeerCount(); ++p) EXPECT_EQ(Client(p).net->GetStats().malformed, 0u);
}

// Coded against the last change a peer got, a walking crowd costs a fraction of its records.
TEST_F(FieldRunTest, CodedPosesCostLessThanTheirRecords) {
  StartRoom(1);
  Register();
  std::vector<std::uint64_t> ids;
  for (int k = 0; k < 20; ++k) {
    Runtime::Scope s(*Host().rt);
    NetworkObject* no = Host().rt->Instantiate("Runner")->GetComponent<NetworkObject>();
    ASSERT_TRUE(no->Spawn());
    ids.push_back(no->NetworkObjectId());
  }
  Step(10);
  const std::uint64_t before = Host().net->BytesSentTo(1);
  const int ticks = 60;
  for (int tick = 0; tick < ticks; ++tick) {
    Runtime::Scope s(*Host().rt);
    for (std::size_t k = 0; k < ids.size(); ++k) {
      Runner* r = Host().net->GetSpawnedObject(ids[k])->GetComponent<Runner>();
      PoseRecord p = r->Pose.Value();
      p.position.x += 0.05f;  // walking east
      p.position.y = 0.15f;
      r->Pose = p;
    }
    Step(2);
  }
  const double perRecord = static_cast<double>(Host().net->BytesSentTo(1) - before) / (ticks * ids.size());
  EXPECT_LT(perRecord, 10.0);  // of 16 bytes
  Runner* seen = Client(1).net->GetSpawnedObject(ids[7])->GetComponent<Runner>();
  EXPECT_TRUE(SameBytes(seen->Pose.Value(), Host().net->GetSpawnedObject(ids[7])->GetComponent<Runner>()->Pose.Value()));
}

}  // namespace
}  // namespace eng::test
