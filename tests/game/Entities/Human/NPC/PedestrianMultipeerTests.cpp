// Pedestrians in a room: the host spawns them on their loops, they walk node after node,
// sleep (glide without a body) far from every player and wake when one comes near, and a
// client receives only those near its character.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/anim/Animator.h"
#include "engine/content/Content.h"
#include "engine/core/Transform.h"
#include "engine/net/NetworkObject.h"
#include "engine/physics/Rigidbody.h"
#include "game/Entities/EntityController.h"
#include "game/Entities/Human/MovementController.h"
#include "game/Entities/Human/NPC/AI/Navigation/Pedestrian/NPCPedestrian.h"
#include "game/Entities/Human/NPC/AI/Navigation/Pedestrian/PedestrianNavigationSystem.h"
#include "game/Entities/Human/NPC/AI/Navigation/Pedestrian/PedestrianSpawner.h"
#include "game/Entities/Human/NPC/NPCLook.h"
#include "game/Entities/Human/NPC/NPCTemplates.h"
#include "game/Entities/Rig/RagdollController.h"
#include "game/SpawnManager/SpawnManager.h"
#include "game/StateMachine/EntityStateMachine/HumanStateMachine/HumanStateMachine.h"
#include "tests/game/support/CharacterRoom.h"

namespace game::test {
namespace {

// Loaded on the first call and then kept for the whole test program; the peers share it, which
// works because it is const.
std::shared_ptr<const NPCContent> SharedNpcContent() {
  static const auto content = std::make_shared<const NPCContent>(LoadNPCContent(eng::Content()));
  return content;
}

// Horizontal distance from p to the closed polyline.
float DistanceToLoop(eng::Vec3 p, const std::vector<eng::Vec3>& loop) {
  // Stays the result for a loop without nodes, so an empty loop reads as very far away and not as
  // a distance of 0.
  float best = 1e9f;
  for (std::size_t i = 0; i < loop.size(); ++i) {
    const eng::Vec3 a = loop[i], b = loop[(i + 1) % loop.size()];
    const eng::Vec2 ab(b.x - a.x, b.z - a.z), ap(p.x - a.x, p.z - a.z);
    // Projects p onto the stretch and clamps to its ends. For p = (3, 0, 2) and the stretch from
    // (0, 0, 0) to (0, 0, 6), t is 12 / 36 = 1/3, the nearest point is 2 m along and the distance
    // 3. The lower bound keeps a stretch of no length from dividing by zero.
    const float t = eng::Clamp01(eng::Vec2::Dot(ap, ab) / std::max(1e-6f, ab.SqrMagnitude()));
    best = std::min(best, eng::Vec2::Distance(ap, ab * t));
  }
  return best;
}

class PedestrianRoom : public CharacterRoom {
 protected:
  void SetUp() override {
    CharacterRoom::SetUp();
    // The base fixture's hook is copied before the member is replaced. Calling onPeerCreated
    // itself from the new hook would call that hook again without end.
    auto prepare = onPeerCreated;
    onPeerCreated = [prepare](Peer& p) {
      prepare(p);
      RegisterNPCTemplates(*p.rt, SharedNpcContent());
    };
  }

  // A square loop of side 12 m with a node every 6 m, and a spawner of one pedestrian on it.
  void AddLoop() {
    On(Host(), [&] {
      Host().rt->Build("Paths", [&](eng::GameObject& root) {
        loop_ = &root.AddComponent<PedestrianNavigationSystem>();
        for (eng::Vec3 p : corners_) loop_->allNodes.push_back(std::make_shared<NavNode>(p));
        spawner_ = &root.AddComponent<PedestrianSpawner>();
        spawner_->count = 1;
        spawner_->loops = {loop_};
      });
    });
  }
  // Null until the spawner has made its pedestrian, so the tests wait for it with StepUntil first.
  NPCPedestrian* Walker() {
    return spawner_ && !spawner_->Pedestrians().empty() ? spawner_->Pedestrians()[0].Get() : nullptr;
  }
  // Dereferences Walker() unchecked and may be called only once that is not null.
  std::uint64_t WalkerId() { return Walker()->GetComponent<eng::NetworkObject>()->NetworkObjectId(); }
  // Runs the host's culling pass by hand after each frame; the tests that use it check which
  // objects a client has been given.
  void StepCulling(int frames) {
    for (int f = 0; f < frames; ++f) {
      Step();
      On(Host(), [&] { Host().spawnManager->CullNetworkObjects(); });
    }
  }

  // Eight nodes 6 m apart, 48 m round. The order matters: each node is joined to the next and the
  // last to the first.
  std::vector<eng::Vec3> corners_ = {{0, 0, 0}, {0, 0, 6}, {0, 0, 12}, {6, 0, 12}, {12, 0, 12},
                                     {12, 0, 6}, {12, 0, 0}, {6, 0, 0}};
  PedestrianNavigationSystem* loop_ = nullptr;
  PedestrianSpawner* spawner_ = nullptr;
};

TEST_F(PedestrianRoom, WalksItsLoopNodeAfterNodeInItsOwnColours) {
  StartRoom(0);
  const std::uint64_t me = SpawnWalker(eng::kServerClientId, {6, 0, -6});
  ASSERT_TRUE(WaitReady(me));
  AddLoop();
  ASSERT_TRUE(StepUntil([&] { return Walker() != nullptr; }));
  ASSERT_TRUE(WaitReady(WalkerId()));
  NPCPedestrian& walker = *Walker();
  EXPECT_FALSE(walker.Sleeping());
  float farthest = 0;
  const int n = static_cast<int>(corners_.size());
  int lastNode = walker.node;
  for (int s = 0; s < 40; ++s) {  // 20 s
    // Thirty frames are half a second, in which a walker covers about 0.65 m. With nodes 6 m apart
    // it cannot pass two between samples, which the check on single steps relies on.
    Step(30);
    farthest = std::max(farthest, DistanceToLoop(walker.GetTransform().Position(), corners_));
    // In its own direction round the loop, one node at a time.
    const int ahead = walker.backwards ? (lastNode - walker.node + n) % n : (walker.node - lastNode + n) % n;
    // Adding n before the modulus keeps the wrap positive: forwards from 7 to 0 is (0 - 7 + 8) % 8
    // = 1. A step the wrong way round would come out as 7 and fail.
    EXPECT_LE(ahead, 1) << "from node " << lastNode << " to " << walker.node;
    lastNode = walker.node;
  }
  // 20 s at 1.3 m/s is 26 m, a little over four stretches, so asking for three leaves room for the
  // start and the turns.
  EXPECT_GE(walker.NodesReached(), 3) << "about 1.3 m/s over 20 s along a 48 m loop";
  EXPECT_LT(farthest, 1.5f) << "it keeps to its loop";
  EXPECT_EQ(SM(Host(), WalkerId())->CurrentState(), HumanStates::Default);
  // Dressed from the palettes by its id, the same on every peer.
  const NPCLook* look = walker.GetComponent<NPCLook>();
  ASSERT_NE(look, nullptr);
  EXPECT_EQ(look->Worn().shirt, SharedNpcContent()->pedestrians.ColorsFor(WalkerId()).shirt);
}

TEST_F(PedestrianRoom, SleepsFarFromEveryPlayerGlidingOnAndWakesWhenOneComes) {
  StartRoom(0);
  // Nearly 240 m from the closest corner of the loop.
  const std::uint64_t me = SpawnWalker(eng::kServerClientId, {180, 0, 180});
  ASSERT_TRUE(WaitReady(me));
  AddLoop();
  ASSERT_TRUE(StepUntil([&] { return Walker() != nullptr; }));
  StepSeconds(1.5f);
  NPCPedestrian& walker = *Walker();
  ASSERT_TRUE(walker.Sleeping());
  EXPECT_FALSE(Anim(Host(), WalkerId())->Enabled());
  EXPECT_FALSE(MC(Host(), WalkerId())->Enabled());
  EXPECT_FALSE(MC(Host(), WalkerId())->HasBody());
  const eng::Vec3 before = walker.GetTransform().Position();
  StepSeconds(5);
  const eng::Vec3 after = walker.GetTransform().Position();
  // This is the straight distance, which a corner shortens: 6.5 m walked half before and half
  // after one still leaves about 4.6 m.
  EXPECT_GT(eng::Vec3::Distance(before, after), 3.0f) << "it glides on at walking pace";
  // Far tighter than the 1.5 m allowed to an awake walker, as a gliding one has to stay on the
  // line between its nodes.
  EXPECT_LT(DistanceToLoop(after, corners_), 0.01f);

  // The player walks up (is put next to the loop): within a second it wakes with its body.
  On(Host(), [&] { T(Host(), me).SetPosition({6, 0, -8}); });
  StepSeconds(1.5f);
  EXPECT_FALSE(walker.Sleeping());
  EXPECT_TRUE(Anim(Host(), WalkerId())->Enabled());
  EXPECT_TRUE(MC(Host(), WalkerId())->HasBody());
  const eng::Vec3 woke = walker.GetTransform().Position();
  StepSeconds(3);
  EXPECT_GT(eng::Vec3::Distance(woke, walker.GetTransform().Position()), 2.0f) << "and walks on";
}

TEST_F(PedestrianRoom, AClientReceivesOnlyPedestriansNearItsCharacter) {
  StartRoom(1);
  const std::uint64_t host = SpawnWalker(eng::kServerClientId, {6, 0, -6});  // keeps it awake
  const std::uint64_t guest = SpawnWalker(1, {150, 0, 150});
  ASSERT_TRUE(WaitReady(host));
  ASSERT_TRUE(WaitReady(guest));
  AddLoop();
  ASSERT_TRUE(StepUntil([&] { return Walker() != nullptr; }));
  StepCulling(30);
  const std::uint64_t id = WalkerId();
  EXPECT_EQ(Client(1).net->GetSpawnedObject(id), nullptr) << "far away: never sent";

  // The client moves its own character, and the host can act on it only after the new position has
  // reached it, hence the 60 frames that follow.
  On(Client(1), [&] { T(Client(1), guest).SetPosition({20, 0, 6}); });
  StepCulling(60);
  ASSERT_NE(Client(1).net->GetSpawnedObject(id), nullptr) << "near: shown";
  StepCulling(120);
  const eng::Vec3 there = T(Host(), id).Position(), here = T(Client(1), id).Position();
  // At walking pace 0.6 m is a little under half a second of delay.
  EXPECT_LT(eng::Vec3::Distance(there, here), 0.6f) << "the client's copy follows the host's";
  EXPECT_FALSE(Client(1).Find<NPCPedestrian>(id)->Walking()) << "only the host steers it";

  On(Client(1), [&] { T(Client(1), guest).SetPosition({150, 0, 150}); });
  StepCulling(60);
  EXPECT_EQ(Client(1).net->GetSpawnedObject(id), nullptr) << "far again: hidden";
}

TEST_F(PedestrianRoom, HitBodiesOnlyNearAPeersOwnPlayerAndWhileThrown) {
  StartRoom(1);
  const std::uint64_t host = SpawnWalker(eng::kServerClientId, {6, 0, -6});
  const std::uint64_t guest = SpawnWalker(1, {150, 0, 150});
  ASSERT_TRUE(WaitReady(host));
  ASSERT_TRUE(WaitReady(guest));
  AddLoop();
  ASSERT_TRUE(StepUntil([&] { return Walker() != nullptr; }));
  const std::uint64_t id = WalkerId();
  On(Client(1), [&] { T(Client(1), guest).SetPosition({50, 0, 6}); });  // sees it, 40-50 m away
  StepCulling(90);
  // The pointer is used until the end of the test, so the guest must not move out of range again,
  // which would take the client's copy away.
  NPCPedestrian* there = Client(1).Find<NPCPedestrian>(id);
  ASSERT_NE(there, nullptr);
  EXPECT_TRUE(Walker()->HitBodies()) << "the host's player is within reach";
  EXPECT_FALSE(there->HitBodies()) << "the client's player is not";
  EXPECT_FALSE(Ragdoll(Client(1), id)->rbs[0]->Enabled());

  // Knocked over: the ragdoll takes over on every peer, with its bodies.
  Request(Host(), id, HumanStates::Ragdolling);
  // Ten frames are enough for the state to reach the client and are well short of getting up
  // again.
  StepCulling(10);
  EXPECT_TRUE(there->HitBodies());
  EXPECT_TRUE(Ragdoll(Client(1), id)->rbs[0]->Enabled());
  EXPECT_TRUE(Ragdoll(Host(), id)->Active());
  ASSERT_TRUE(StepUntil([&] { return State(Host(), id) == HumanStates::Default; }, 900));
  StepCulling(90);
  EXPECT_FALSE(there->HitBodies()) << "on its feet again, far from the client's player";
  // Read only after it is back on its feet, so that nodes reached before the fall do not count.
  // The 600 frames are 10 s or about 13 m, roughly two stretches.
  const int reached = Walker()->NodesReached();
  StepCulling(600);
  EXPECT_GT(Walker()->NodesReached(), reached) << "and it walks on";
}

}  // namespace
}  // namespace game::test
