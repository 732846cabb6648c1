// A modified client writing nonsense into every value of its own character that it may write:
// the host refuses each one before storing it, nobody else hears of it, the writer is put back
// on the host's value, and the host's culling keeps serving everyone else meanwhile.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "engine/core/Transform.h"
#include "engine/net/AnimatorSync.h"
#include "engine/net/NetworkManager.h"
#include "game/BASE/OwnerNetworkAnimator.h"
#include "game/BASE/PositionSync.h"
#include "game/Enviroment/City/CitySettings.h"
#include "game/Entities/EntityController.h"
#include "game/Entities/Human/MovementController.h"
#include "game/GameRuntime/GameRuntime.h"
#include "game/SpawnManager/SpawnManager.h"
#include "game/StateMachine/EntityStateMachine/HumanStateMachine/HumanStateMachine.h"
#include "tests/game/support/CharacterRoom.h"

namespace game::test {
namespace {

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Every value of a character as one peer holds it, to compare peers and moments.
struct Snapshot {
  TransformSync transform;
  float health = 0, x = 0, y = 0;
  std::int32_t state = 0;
  std::string name;
  eng::AnimatorParameters parameters;
  eng::AnimatorLayers layers;
};

class HostileWrites : public CharacterRoom {
 protected:
  void Begin() {
    StartRoom(3);
    for (auto& p : peers_) {
      // The host checks positions against the world of the content, as every program does.
      p->net->WorldMin = SharedCitySettings().WorldMin();
      p->net->WorldMax = SharedCitySettings().WorldMax();
    }
    hostile = SpawnWalker(1, {0, 0, 0});
    honest = SpawnWalker(2, {4, 0, 0});
    walker = SpawnWalker(3, {150, 0, 0});
    ASSERT_TRUE(WaitReady(hostile) && WaitReady(honest) && WaitReady(walker));
    // The host's visibility pass, as the world's spawn manager runs it every network tick.
    Host().net->OnNetworkTick.Add([this] { Host().spawnManager->CullNetworkObjects(); });
    Settle();
  }
  static Snapshot Take(Peer& p, std::uint64_t id) {
    Snapshot s;
    s.transform = p.Find<PositionSync>(id)->NV_Transform.Value();
    s.health = E(p, id)->NV_Health.Value();
    s.name = E(p, id)->Name.Value().ToString();
    s.state = SM(p, id)->NV_CurrentState.Value();
    s.x = MC(p, id)->NV_XVelocity.Value();
    s.y = MC(p, id)->NV_YVelocity.Value();
    auto* anim = p.Find<eng::OwnerNetworkAnimator>(id);
    s.parameters = anim->NV_Parameters.Value();
    s.layers = anim->NV_Layers.Value();
    return s;
  }
  static void ExpectSame(const Snapshot& a, const Snapshot& b, const std::string& where) {
    // The standing character's own small moves (settling, idle root motion) go on meanwhile.
    EXPECT_LT(eng::Vec3::Distance(a.transform.position, b.transform.position), 0.25f) << where;
    EXPECT_LT(std::fabs(eng::DeltaAngle(a.transform.rotation, b.transform.rotation)), 2.0f) << where;
    EXPECT_EQ(a.health, b.health) << where;
    EXPECT_EQ(a.name, b.name) << where;
    EXPECT_EQ(a.state, b.state) << where;
    EXPECT_EQ(a.x, b.x) << where;
    EXPECT_EQ(a.y, b.y) << where;
    EXPECT_EQ(a.parameters, b.parameters) << where;
    EXPECT_EQ(a.layers, b.layers) << where;
  }
  // Runs `write` on the hostile client after its own components sampled this tick, so the
  // nonsense is what goes out.
  void WriteOnce(const std::function<void()>& write) {
    bool done = false;
    const eng::ListenerId l = Client(1).net->OnNetworkTick.Add([&] {
      if (done) return;
      done = true;
      On(Client(1), write);
    });
    Settle();
    Client(1).net->OnNetworkTick.Remove(l);
  }

  std::uint64_t hostile = 0, honest = 0, walker = 0;
};

TEST_F(HostileWrites, EveryValueOfACharacterRefusesNonsense) {
  Begin();
  Peer& h = Client(1);
  auto sync = [&] { return &h.Find<PositionSync>(hostile)->NV_Transform; };
  auto e = [&] { return E(h, hostile); };
  auto mc = [&] { return MC(h, hostile); };
  auto anim = [&] { return h.Find<eng::OwnerNetworkAnimator>(hostile); };
  const eng::Vec3 at = sync()->Value().position;
  auto withFloat = [&](int index, float v) {
    eng::AnimatorParameters p = anim()->NV_Parameters.Value();
    p.values.at(static_cast<std::size_t>(index)) = std::bit_cast<std::uint32_t>(v);
    return p;
  };
  auto withLayer = [&](std::int32_t hash, float time, float weight) {
    eng::AnimatorLayers l = anim()->NV_Layers.Value();
    l.layers.at(0) = {hash, time, weight};
    return l;
  };
  struct Case {
    const char* what;
    std::function<void()> write;
  };
  const std::vector<Case> cases = {
      {"position NaN", [&] { *sync() = TransformSync({kNan, 0, 0}, 0); }},
      {"position +infinity", [&] { *sync() = TransformSync({kInf, 0, 0}, 0); }},
      {"position -infinity", [&] { *sync() = TransformSync({0, -kInf, 0}, 0); }},
      {"position 1e30", [&] { *sync() = TransformSync({1e30f, 0, 1e30f}, 0); }},
      {"position past the world's edge", [&] { *sync() = TransformSync({at.x + 5000, at.y, at.z}, 0); }},
      {"position below the world", [&] { *sync() = TransformSync({at.x, -1000, at.z}, 0); }},
      {"heading NaN", [&] { *sync() = TransformSync(at, kNan); }},
      {"heading 400", [&] { *sync() = TransformSync(at, 400); }},
      {"heading -10", [&] { *sync() = TransformSync(at, -10); }},
      {"health NaN", [&] { e()->NV_Health = kNan; }},
      {"health +infinity", [&] { e()->NV_Health = kInf; }},
      {"health -infinity", [&] { e()->NV_Health = -kInf; }},
      {"health 1.5", [&] { e()->NV_Health = 1.5f; }},
      {"health -0.5", [&] { e()->NV_Health = -0.5f; }},
      {"name with a line break", [&] { e()->Name = eng::FixedString32("linha\nquebrada"); }},
      {"name with an escape", [&] { e()->Name = eng::FixedString32("\x1b[31mvermelho"); }},
      {"empty name", [&] { e()->Name = eng::FixedString32(""); }},
      {"state 9", [&] { SM(h, hostile)->NV_CurrentState = 9; }},
      {"state -1", [&] { SM(h, hostile)->NV_CurrentState = -1; }},
      {"state 2^31-1", [&] { SM(h, hostile)->NV_CurrentState = std::numeric_limits<std::int32_t>::max(); }},
      {"sideways blend NaN", [&] { mc()->NV_XVelocity = kNan; }},
      {"sideways blend 1e30", [&] { mc()->NV_XVelocity = 1e30f; }},
      {"forward blend -infinity", [&] { mc()->NV_YVelocity = -kInf; }},
      {"forward blend 2.5", [&] { mc()->NV_YVelocity = 2.5f; }},
      {"animator float NaN", [&] { anim()->NV_Parameters = withFloat(0, kNan); }},
      {"animator float 1e30", [&] { anim()->NV_Parameters = withFloat(0, 1e30f); }},
      {"animator parameter past the last", [&] {
         eng::AnimatorParameters p = anim()->NV_Parameters.Value();
         p.values.push_back(0);
         anim()->NV_Parameters = p;
       }},
      {"animator state that does not exist", [&] { anim()->NV_Layers = withLayer(0x5EED, 0, 1); }},
      {"animator layer weight 2", [&] { anim()->NV_Layers = withLayer(anim()->NV_Layers.Value().layers[0].stateHash, 0, 2); }},
      {"animator time infinite", [&] { anim()->NV_Layers = withLayer(anim()->NV_Layers.Value().layers[0].stateHash, kInf, 0.5f); }},
  };
  ASSERT_FALSE(anim()->NV_Parameters.Value().values.empty());
  ASSERT_FALSE(anim()->NV_Layers.Value().layers.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Snapshot before = Take(Host(), hostile);
    const std::uint64_t refused = Host().net->GetStats().refusedWrites;
    WriteOnce(c.write);
    EXPECT_EQ(Host().net->GetStats().refusedWrites, refused + 1);
    ExpectSame(Take(Host(), hostile), before, "host");
    ExpectSame(Take(Client(2), hostile), before, "another client");
    ExpectSame(Take(Client(1), hostile), before, "the writer, put back");
  }
  EXPECT_TRUE(Client(1).net->IsConnectedClient()) << "refused writes alone do not end the connection";
}

// While one client writes nonsense every tick, the host's culling keeps following everyone
// else: a player walking up to another is shown to it, and hidden again when it walks away.
TEST_F(HostileWrites, CullingKeepsWorkingForEveryoneElse) {
  Begin();
  ASSERT_FALSE(Client(2).net->GetSpawnedObject(walker)) << "150 m away: hidden";
  const eng::Vec3 nonsense[] = {{kNan, 0, 0}, {kInf, -kInf, 0}, {1e30f, 0, -1e30f}, {3e38f, 3e38f, 3e38f}};
  int tick = 0;
  const eng::ListenerId l = Client(1).net->OnNetworkTick.Add([&] {
    On(Client(1), [&] {
      Client(1).Find<PositionSync>(hostile)->NV_Transform = TransformSync(nonsense[tick++ % 4], 0);
    });
  });
  const int failures = Host().spawnManager->GetStats().unitFailures;
  for (const eng::Vec3 to : {eng::Vec3(8, 0, 0), eng::Vec3(150, 0, 0), eng::Vec3(6, 0, 3)}) {
    On(Client(3), [&] { T(Client(3), walker).SetPosition(to); });
    const bool near = to.x < 100;
    auto followed = [&] {
      return (Client(2).net->GetSpawnedObject(walker) != nullptr) == near &&
             (Client(3).net->GetSpawnedObject(honest) != nullptr) == near;
    };
    EXPECT_TRUE(StepUntil(followed, 120)) << "walker at " << to.x;
    StepSeconds(0.5f);
    EXPECT_TRUE(followed()) << "walker at " << to.x;
    // The hostile character stays where the host last accepted it, next to the honest one.
    EXPECT_NE(Client(2).net->GetSpawnedObject(hostile), nullptr);
  }
  Client(1).net->OnNetworkTick.Remove(l);
  EXPECT_GT(Host().net->GetStats().refusedWrites, 30u);
  EXPECT_EQ(Host().spawnManager->GetStats().unitFailures, failures);
  const eng::Vec3 p = Host().Find<PositionSync>(hostile)->NV_Transform.Value().position;
  EXPECT_LT(eng::Vec3::Distance(p, {0, 0, 0}), 1.0f);
}

}  // namespace
}  // namespace game::test
