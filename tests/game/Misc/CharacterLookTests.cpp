// A character's look (its wardrobe) on a peer that draws and on one that draws nothing.
#include <gtest/gtest.h>

#include "engine/anim/Animator.h"
#include "engine/core/Runtime.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/render/Renderer.h"
#include "game/BASE/NamePlate/NamePlateConfig.h"
#include "game/ClothingSystem/SkinCustomizationSystem.h"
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
    EXPECT_EQ(!go->GetComponentsInChildren<eng::Renderer>(true).empty(), draws);
    // The wardrobe's parts and pieces stay either way: the worn list's rules read them.
    const auto* clothes = go->GetComponent<SkinCustomizationSystem>();
    ASSERT_NE(clothes, nullptr);
    EXPECT_FALSE(clothes->pieces.empty());
    EXPECT_EQ(go->GetComponent<NamePlateConfig>()->namePlateTemplate.empty(), !draws);
    // States and root motion go on; the bones are posed on demand only.
    EXPECT_EQ(go->GetComponent<eng::Animator>()->IsVisible(), draws);
  }
}

}  // namespace
}  // namespace game
