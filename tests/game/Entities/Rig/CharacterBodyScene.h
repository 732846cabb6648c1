#pragma once
// One runtime with a physics world, flat ground and a character body (skeleton, ragdoll,
// animator with the character's controller, layer switches, rig) built from the content,
// without the network.
#include <gtest/gtest.h>

#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "game/Entities/Human/CharacterTemplate.h"
#include "game/Entities/Rig/AnimatorStateBehaviours.h"
#include "tests/game/support/CharacterRoom.h"

namespace game::test {

class CharacterBodyScene : public ::testing::Test {
 protected:
  CharacterBodyScene() {
    eng::Runtime::Scope scope(rt);
    rt.AddSubsystem<eng::PhysicsWorld>();
    RegisterCharacterStateBehaviours(rt);
    rt.Build("Ground", [](eng::GameObject& g) {
      g.GetTransform().SetPosition({0, -0.5f, 0});
      g.AddComponent<eng::BoxCollider>().SetSize({50, 1, 50});
    });
    const auto content = SharedCharacterContent();
    body = &rt.Build("Body", [&](eng::GameObject& root) {
      BuildCharacterBody(root, *content->Find("Character"), *content->animation);
    });
  }
  void Frames(int n) { rt.StepFrames(n, 1.0f / 60.0f); }
  void Seconds(float s) { Frames(static_cast<int>(s * 60.0f + 0.5f)); }

  eng::Runtime rt;
  eng::GameObject* body = nullptr;
};

}  // namespace game::test
