// A character's look on a peer that draws and on one that draws nothing.
#include <gtest/gtest.h>

#include "engine/anim/Animator.h"
#include "engine/core/Runtime.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/render/Renderer.h"
#include "game/BASE/NamePlate/NamePlateConfig.h"
#include "game/GameRuntime/GameRuntime.h"
#include "game/Misc/CharacterLook.h"

namespace game {
namespace {

TEST(CharacterLook, APeerThatDrawsNothingKeepsNothingDrawn) {
  for (const bool draws : {true, false}) {
    SCOPED_TRACE(draws);
    eng::Runtime rt;
    eng::Runtime::Scope scope(rt);
    rt.AddSubsystem<eng::PhysicsWorld>();
    RegisterGameTemplates(rt, draws);
    eng::GameObject* go = rt.Instantiate(CharacterTemplateNames().front());
    ASSERT_NE(go, nullptr);
    EXPECT_EQ(!go->GetComponentsInChildren<eng::MeshRenderer>(true).empty(), draws);
    EXPECT_EQ(go->GetComponent<CharacterLook>() != nullptr, draws);
    EXPECT_EQ(go->GetComponent<NamePlateConfig>()->namePlateTemplate.empty(), !draws);
    // States and root motion go on; the bones are posed on demand only.
    EXPECT_EQ(go->GetComponent<eng::Animator>()->IsVisible(), draws);
  }
}

}  // namespace
}  // namespace game
