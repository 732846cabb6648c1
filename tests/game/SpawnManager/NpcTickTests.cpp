// The world's NPC tick steps one NPC at a time so that each is stepped once a second,
// whatever their number and the frame rate; an NPC whose step fails does not hold up the
// others, one that is gone drops out, and the last one going (within its own step) leaves
// the tick waiting for the next rather than stuck.
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "engine/core/Runtime.h"
#include "game/Entities/Human/NPC/NPC.h"
#include "game/SpawnManager/SpawnManager.h"

namespace game {
namespace {

class CountingNpc final : public NPC {
 public:
  int steps = 0;
  bool fails = false;
  bool leaves = false;  // destroys itself within its step
  std::vector<double> at;
  void UpdateAi() override {
    ++steps;
    at.push_back(GetRuntime().Time().GameTime());
    if (leaves) GetRuntime().Destroy(&GetGameObject());
    if (fails) throw std::runtime_error("lost its way");
  }
};

struct TickWorld {
  eng::Runtime rt;
  eng::Runtime::Scope scope{rt};
  SpawnManager* sm = nullptr;
  TickWorld() {
    rt.Build("World", [&](eng::GameObject& go) { sm = &go.AddComponent<SpawnManager>(); });
  }
  std::vector<CountingNpc*> Add(int n) {
    std::vector<CountingNpc*> out;
    for (int i = 0; i < n; ++i)
      rt.Build("Npc", [&](eng::GameObject& go) { out.push_back(&go.AddComponent<CountingNpc>()); });
    return out;
  }
};

TEST(NpcTick, EachNpcOnceASecondWhateverTheOthersDo) {
  TickWorld w;
  std::vector<CountingNpc*> npcs = w.Add(4);
  npcs[1]->fails = true;
  w.rt.StepSeconds(10.05f, 1.0f / 50);
  for (CountingNpc* n : npcs) EXPECT_NEAR(n->steps, 10, 1);
  EXPECT_NEAR(w.sm->GetStats().npcSteps, 30, 3) << "the failing one's steps are not counted";
  // Four NPCs: one step every quarter second, in turn.
  const double gap = npcs[1]->at[3] - npcs[0]->at[3];
  EXPECT_NEAR(gap, 0.25, 0.03);

  // One gone: the three left share the second between them.
  w.rt.Destroy(&npcs[3]->GetGameObject());
  w.rt.Step(1.0f / 50);
  for (int i = 0; i < 3; ++i) npcs[static_cast<std::size_t>(i)]->steps = 0;
  w.rt.StepSeconds(6.0f, 1.0f / 50);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(npcs[static_cast<std::size_t>(i)]->steps, 6, 1);
  EXPECT_EQ(NPC::allNpcs().size(), 3u);
}

TEST(NpcTick, ManyNpcsAtAFrameRateSlowerThanTheirIntervalAreEachSteppedOnceASecond) {
  TickWorld w;
  std::vector<CountingNpc*> npcs = w.Add(200);
  w.rt.StepSeconds(5.02f, 1.0f / 60);  // 5 ms per NPC, 16.7 ms per frame
  int fewest = 1000, most = 0;
  for (CountingNpc* n : npcs) {
    fewest = std::min(fewest, n->steps);
    most = std::max(most, n->steps);
  }
  EXPECT_GE(fewest, 4);
  EXPECT_LE(most, 6);
  // A long stall (a 3 s frame) is caught up by one round at most, not by three.
  for (CountingNpc* n : npcs) n->steps = 0;
  w.rt.Step(3.0f);
  for (CountingNpc* n : npcs) EXPECT_LE(n->steps, 1);
}

TEST(NpcTick, TheLastNpcLeavingWithinItsStepDoesNotStopTheTick) {
  TickWorld w;
  std::vector<CountingNpc*> first = w.Add(1);
  first[0]->leaves = true;
  w.rt.StepSeconds(2.0f, 1.0f / 50);
  EXPECT_TRUE(NPC::allNpcs().empty());
  // Later NPCs are stepped as before.
  std::vector<CountingNpc*> later = w.Add(2);
  w.rt.StepSeconds(3.01f, 1.0f / 50);
  for (CountingNpc* n : later) EXPECT_NEAR(n->steps, 3, 1);
}

}  // namespace
}  // namespace game
