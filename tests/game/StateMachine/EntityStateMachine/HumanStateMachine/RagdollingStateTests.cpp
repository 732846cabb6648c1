// When a ragdoll gets up: after more than two seconds nearly still (root slower than 1),
// never while it keeps sliding, and never once health is gone.
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/Runtime.h"
#include "game/Entities/EntityController.h"
#include "game/StateMachine/EntityStateMachine/HumanStateMachine/HumanStateObjects.h"

namespace game::test {
namespace {

TEST(RagdollStillness, GetsUpAfterMoreThanTwoStillSeconds) {
  eng::Runtime rt;
  eng::Runtime::Scope scope(rt);
  EntityController& e =
      *rt.Build("Character", [](eng::GameObject& go) { go.AddComponent<EntityController>(); }).GetComponent<EntityController>();
  constexpr float kStep = 0.02f;
  struct Phase {
    float speed;
    float seconds;
  };
  struct Case {
    const char* what;
    std::vector<Phase> phases;
    float health;
    HumanStates outcome;
    float after;  // seconds into the last phase when it leaves (-1: it stays)
  };
  const Case cases[] = {
      {"still from the start", {{0.0f, 3}}, 1, HumanStates::GettingUp, 2.02f},
      {"slower than 1 counts as still", {{0.99f, 3}}, 1, HumanStates::GettingUp, 2.02f},
      {"sliding at exactly 1 never gets up", {{1.0f, 10}}, 1, HumanStates::Ragdolling, -1},
      {"sliding resets the clock", {{0.0f, 1.5f}, {2.0f, 0.5f}, {0.0f, 3}}, 1, HumanStates::GettingUp, 2.02f},
      {"a still body with no health dies", {{0.0f, 3}}, 0, HumanStates::Dead, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RagdollingState state(e);
    HumanStates outcome = HumanStates::Ragdolling;
    float leftAt = -1;
    for (std::size_t i = 0; i < c.phases.size(); ++i) {
      const Phase& p = c.phases[i];
      const int steps = static_cast<int>(p.seconds / kStep + 0.5f);
      for (int s = 0; s < steps && outcome == HumanStates::Ragdolling; ++s) {
        outcome = state.Decide(p.speed, c.health, kStep);
        if (outcome != HumanStates::Ragdolling && i + 1 == c.phases.size()) leftAt = s * kStep;
      }
    }
    EXPECT_EQ(outcome, c.outcome);
    if (c.after >= 0) { EXPECT_NEAR(leftAt, c.after, kStep + 1e-4f); }
  }
}

}  // namespace
}  // namespace game::test
