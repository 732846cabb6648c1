// The networked state machine across a host and clients: start-up, the owner's per-step
// evaluation, prediction and its one-second reconciliation, and untrusted keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "tests/game/support/RoomFixture.h"

namespace game::test {
namespace {

using Journal = std::vector<std::string>;

// The journal without the owner's per-step updates.
Journal Transitions(const Journal& j) {
  Journal out;
  for (const std::string& e : j)
    if (e.rfind("update", 0) != 0) out.push_back(e);
  return out;
}

class StateMachineTest : public RoomTest {
 protected:
  TestMachine* M(Peer& p) { return p.Find<TestMachine>(id_); }
  // Spawns the machine and lets every peer start it.
  void SpawnMachine(eng::ClientId owner) {
    id_ = Spawn("TestMachine", owner);
    ASSERT_TRUE(StepUntil([&] {
      for (auto& p : peers_)
        if (!M(*p) || !M(*p)->StatesInitialized()) return false;
      return true;
    }));
    for (auto& p : peers_) M(*p)->journal.clear();
  }
  std::uint64_t id_ = 0;
};

TEST_F(StateMachineTest, EveryPeerEntersHomeOnceOnePhysicsStepAfterStart) {
  StartRoom(2);
  id_ = Spawn("TestMachine", eng::kServerClientId);
  // On the host: the frame that runs Start leaves the states for the next physics step.
  ASSERT_TRUE(StepUntil([&] { return M(Host())->Started(); }));
  EXPECT_FALSE(M(Host())->StatesInitialized());
  EXPECT_TRUE(M(Host())->journal.empty());
  const auto stepsAtStart = Host().rt->Time().PhysicsStepCount();
  ASSERT_TRUE(StepUntil([&] { return Host().rt->Time().PhysicsStepCount() > stepsAtStart; }));
  EXPECT_TRUE(M(Host())->StatesInitialized());
  Settle();
  for (auto& p : peers_) {
    ASSERT_NE(M(*p), nullptr) << p->rt->Name();
    EXPECT_EQ(Transitions(M(*p)->journal), (Journal{"enter 0", "changed 0"})) << p->rt->Name();
  }
}

TEST_F(StateMachineTest, LateJoinerEntersTheOwnersStateDirectly) {
  StartRoom(1);
  SpawnMachine(eng::kServerClientId);
  M(Host())->TransitionToState(TestKeys::B);
  Settle();
  Peer& late = Join();
  ASSERT_TRUE(StepUntil([&] { return M(late) && M(late)->StatesInitialized(); }));
  Settle();
  EXPECT_EQ(M(late)->journal, (Journal{"enter 2", "changed 2"}));
}

TEST_F(StateMachineTest, OnlyTheOwnerUpdatesOncePerPhysicsStep) {
  StartRoom(1);
  SpawnMachine(1);  // the client owns it
  const auto before = Client(1).rt->Time().PhysicsStepCount();
  Step(30);
  const auto steps = static_cast<int>(Client(1).rt->Time().PhysicsStepCount() - before);
  ASSERT_GT(steps, 0);
  EXPECT_EQ(M(Client(1))->Count("update 0"), steps);
  EXPECT_EQ(M(Client(1))->journal.size(), static_cast<std::size_t>(steps));  // nothing but updates
  EXPECT_TRUE(M(Host())->journal.empty());
}

TEST_F(StateMachineTest, OwnersAnswerBecomesEveryPeersState) {
  StartRoom(2);
  SpawnMachine(eng::kServerClientId);
  M(Host())->next = [](TestKeys k) { return k == TestKeys::Home ? TestKeys::A : k; };
  Settle();
  for (auto& p : peers_) {
    EXPECT_EQ(M(*p)->Key(), 1) << p->rt->Name();
    EXPECT_EQ(M(*p)->CurrentState(), TestKeys::A) << p->rt->Name();
    EXPECT_EQ(M(*p)->Count("enter 1"), 1) << p->rt->Name();
  }
}

TEST_F(StateMachineTest, PredictionThatTheOwnerDoesNotFollowIsUndoneAfterOneSecond) {
  StartRoom(1);
  SpawnMachine(eng::kServerClientId);
  TestMachine* client = M(Client(1));
  client->TransitionToState(TestKeys::A);
  EXPECT_EQ(client->journal, (Journal{"exit 0", "enter 1", "changed 1"}));  // at once
  StepSeconds(0.9f);
  EXPECT_EQ(client->Key(), 1);
  StepSeconds(0.3f);
  EXPECT_EQ(client->Key(), 0);
  EXPECT_EQ(client->journal, (Journal{"exit 0", "enter 1", "changed 1", "exit 1", "enter 0", "changed 0"}));
  StepSeconds(2.0f);  // the follow-up check agrees: nothing more happens
  EXPECT_EQ(client->journal.size(), 6u);
  EXPECT_TRUE(Transitions(M(Host())->journal).empty());
}

// A peer that predicted a state and then becomes the owner enters the replicated state at
// once: its later check would write the key that is already replicated, which changes
// nothing, and the prediction would stay for good.
TEST_F(StateMachineTest, PredictionMadeJustBeforeGainingOwnershipIsUndone) {
  StartRoom(1);
  SpawnMachine(eng::kServerClientId);
  TestMachine* client = M(Client(1));
  client->TransitionToState(TestKeys::A);
  ASSERT_EQ(client->Key(), 1);
  On(Host(), [&] { ASSERT_TRUE(Host().net->GetSpawnedObject(id_)->ChangeOwnership(1)); });
  Settle();
  EXPECT_EQ(client->Key(), 0);
  EXPECT_EQ(Transitions(client->journal), (Journal{"exit 0", "enter 1", "changed 1", "exit 1", "enter 0", "changed 0"}));
  StepSeconds(2.0f);  // the check from the prediction finds nothing to do
  EXPECT_EQ(client->Key(), 0);
  EXPECT_EQ(Transitions(client->journal).size(), 6u);
  for (auto& p : peers_) EXPECT_EQ(M(*p)->CurrentState(), TestKeys::Home) << p->rt->Name();
}

TEST_F(StateMachineTest, PredictedStateIsEnteredAgainWhenTheOwnerConfirmsIt) {
  StartRoom(1);
  SpawnMachine(eng::kServerClientId);
  TestMachine* client = M(Client(1));
  client->TransitionToState(TestKeys::A);
  M(Host())->TransitionToState(TestKeys::A);
  Settle();
  EXPECT_EQ(client->journal, (Journal{"exit 0", "enter 1", "changed 1", "exit 1", "enter 1", "changed 1"}));
  StepSeconds(2.0f);
  EXPECT_EQ(client->Key(), 1);
  EXPECT_EQ(client->journal.size(), 6u);
}

TEST_F(StateMachineTest, TwoTransitionsInOneStepRunInOrderEverywhere) {
  StartRoom(1);
  SpawnMachine(eng::kServerClientId);
  {
    eng::Runtime::Scope scope(*Host().rt);
    M(Host())->TransitionToState(TestKeys::A);
    M(Host())->TransitionToState(TestKeys::B);
  }
  Settle();
  const Journal expected{"exit 0", "enter 1", "changed 1", "exit 1", "enter 2", "changed 2"};
  EXPECT_EQ(Transitions(M(Host())->journal), expected);
  EXPECT_EQ(M(Client(1))->journal, expected);
}

TEST_F(StateMachineTest, KeyFromAHostileOwnerNeverIndexesTheStates) {
  StartRoom(2);
  SpawnMachine(1);
  eng::LogCapture log;
  // A modified client: it writes a key out of range and does not correct itself.
  M(Client(1))->NV_CurrentState.OnValueChanged.Clear();
  M(Client(1))->NV_CurrentState = 42;
  Settle();
  // The host refuses the key before storing it: nobody else hears of it, and the writer is
  // put back on the host's key.
  EXPECT_EQ(Host().net->GetStats().refusedWrites, 1u);
  for (Peer* p : {&Host(), &Client(2)}) {
    EXPECT_EQ(M(*p)->Key(), 0) << p->rt->Name();
    EXPECT_TRUE(M(*p)->journal.empty()) << p->rt->Name();
  }
  EXPECT_EQ(M(Client(1))->NV_CurrentState.Value(), 0);
  StepSeconds(3.0f);
  for (Peer* p : {&Host(), &Client(2)}) EXPECT_EQ(M(*p)->Key(), 0) << p->rt->Name();
}

TEST_F(StateMachineTest, OwnerThatWritesABadKeyFallsBackHomeEverywhere) {
  StartRoom(1);
  SpawnMachine(eng::kServerClientId);
  M(Host())->TransitionToState(TestKeys::A);
  Settle();
  eng::LogCapture log;
  {
    eng::Runtime::Scope scope(*Host().rt);
    M(Host())->NV_CurrentState = -3;
  }
  Settle();
  for (auto& p : peers_) {
    EXPECT_EQ(M(*p)->CurrentState(), TestKeys::Home) << p->rt->Name();
    EXPECT_EQ(M(*p)->Key(), 0) << p->rt->Name();
  }
  EXPECT_GE(log.Count(eng::LogKind::Error, "synchronisation to -3 failed"), 1);
  // The owner refuses to send such a key through the normal call.
  M(Host())->TransitionToState(static_cast<TestKeys>(7));
  Settle();
  EXPECT_EQ(M(Host())->CurrentState(), TestKeys::Home);
}

TEST_F(StateMachineTest, FailingExitDoesNotKeepTheNextStateOut) {
  StartRoom(1);
  SpawnMachine(eng::kServerClientId);
  for (auto& p : peers_) M(*p)->throwOnExit = {0};
  M(Host())->TransitionToState(TestKeys::A);
  Settle();
  for (auto& p : peers_) EXPECT_EQ(Transitions(M(*p)->journal), (Journal{"exit 0", "enter 1", "changed 1"})) << p->rt->Name();
}

TEST_F(StateMachineTest, FailingPredictionFallsHomeAndStillChecksTheOwner) {
  StartRoom(1);
  SpawnMachine(eng::kServerClientId);
  M(Host())->TransitionToState(TestKeys::B);
  Settle();
  TestMachine* client = M(Client(1));
  client->journal.clear();
  client->throwOnEnter = {1};
  client->TransitionToState(TestKeys::A);
  EXPECT_EQ(client->journal, (Journal{"exit 2", "enter 1", "exit 1", "enter 0", "changed 0"}));
  EXPECT_FALSE(client->IsTransitioningState());
  StepSeconds(1.2f);  // the check follows the owner's key
  EXPECT_EQ(client->Key(), 2);
}

}  // namespace
}  // namespace game::test
