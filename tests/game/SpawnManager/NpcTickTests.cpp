// The world's NPC tick steps one NPC at a time so that each is stepped once a second; an NPC
// whose step fails does not hold up the others, and one that is gone drops out.
#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/core/Runtime.h"
#include "game/Entities/Human/NPC/NPC.h"
#include "game/SpawnManager/SpawnManager.h"

namespace game {
namespace {

class CountingNpc final : public NPC {
 public:
  int steps = 0;
  bool fails = false;
  void UpdateAi() override {
    ++steps;
    if (fails) throw std::runtime_error("lost its way");
  }
};

TEST(NpcTick, EachNpcOnceASecondWhateverTheOthersDo) {
  eng::Runtime rt;
  eng::Runtime::Scope scope(rt);
  SpawnManager* sm = nullptr;
  rt.Build("World", [&](eng::GameObject& go) { sm = &go.AddComponent<SpawnManager>(); });
  std::vector<CountingNpc*> npcs;
  for (int i = 0; i < 4; ++i) {
    rt.Build("Npc", [&](eng::GameObject& go) { npcs.push_back(&go.AddComponent<CountingNpc>()); });
    sm->npcs.emplace_back(npcs.back());
  }
  npcs[1]->fails = true;
  rt.StepSeconds(10.05f, 1.0f / 50);
  for (CountingNpc* n : npcs) EXPECT_NEAR(n->steps, 10, 1);
  EXPECT_NEAR(sm->GetStats().npcSteps, 30, 3) << "the failing one's steps are not counted";

  // One gone: the three left share the second between them.
  rt.Destroy(&npcs[3]->GetGameObject());
  rt.Step(1.0f / 50);
  for (int i = 0; i < 3; ++i) npcs[static_cast<std::size_t>(i)]->steps = 0;
  rt.StepSeconds(6.0f, 1.0f / 50);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(npcs[static_cast<std::size_t>(i)]->steps, 6, 1);
  EXPECT_EQ(sm->npcs.size(), 3u);
}

}  // namespace
}  // namespace game
