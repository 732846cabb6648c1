// The character template assembles a whole character from content.
#include <gtest/gtest.h>

#include "engine/anim/Animator.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/net/NetworkObject.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Layers.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"
#include "game/Combat/Hitbox.h"
#include "game/Entities/EntityController.h"
#include "game/Entities/Human/CharacterTemplate.h"
#include "game/Entities/Human/MovementController.h"
#include "game/Entities/Human/Player/Player.h"
#include "game/Entities/Rig/AnimatorController.h"
#include "game/Entities/Rig/RagdollController.h"
#include "game/Entities/Rig/RiggingController.h"
#include "game/Misc/CameraConfig.h"
#include "game/StateMachine/EntityStateMachine/HumanStateMachine/HumanStateMachine.h"
#include "tests/game/support/CharacterRoom.h"

namespace game::test {
namespace {

TEST(CharacterTemplate, AssemblesTheCharacterFromContent) {
  eng::Runtime rt;
  eng::Runtime::Scope scope(rt);
  // The physics world is added before the character is instantiated, since the character brings
  // colliders and rigidbodies with it.
  rt.AddSubsystem<eng::PhysicsWorld>();
  RegisterCharacterTemplates(rt, SharedCharacterContent());
  eng::GameObject* go = rt.Instantiate("Character", {2, 0, 3});
  ASSERT_NE(go, nullptr);
  EXPECT_EQ(go->GetComponent<eng::NetworkObject>()->TemplateName(), "Character");
  EXPECT_EQ(go->Layer(), eng::Layers::kHuman);
  // The list converts each pointer to the common Component base, so one loop can check them all
  // for null.
  for (auto* needed : std::initializer_list<eng::Component*>{
           go->GetComponent<EntityController>(), go->GetComponent<HumanStateMachine>(), go->GetComponent<Player>(),
           go->GetComponent<MovementController>(), go->GetComponent<RagdollController>(),
           go->GetComponent<RiggingController>(), go->GetComponent<AnimatorController>(), go->GetComponent<eng::Animator>()})
    EXPECT_NE(needed, nullptr);

  // The walking body: a capsule from the step height to the top of the head.
  auto* capsule = go->GetComponent<eng::CapsuleCollider>();
  ASSERT_NE(capsule, nullptr);
  EXPECT_FLOAT_EQ(capsule->Radius(), 0.3f);
  // The capsule leaves out the step height: 1.8 - 0.3 = 1.5.
  EXPECT_FLOAT_EQ(capsule->Height(), 1.5f);
  // Half the capsule above the step height: 0.3 + 1.5 / 2 = 1.05.
  EXPECT_FLOAT_EQ(capsule->Center().y, 1.05f);
  // One frame of 1/60 s runs here, so everything below is checked on a character that has been
  // updated once, while the capsule above is checked as built.
  rt.StepFrames(1, 1.0f / 60.0f);
  auto* body = go->GetComponent<eng::Rigidbody>();
  ASSERT_NE(body, nullptr);
  // Comparing with the whole mask requires every rotation bit to be set, where a plain non-zero
  // test would accept just one. Other constraints may be set too.
  EXPECT_EQ(body->Constraints() & eng::kFreezeRotation, eng::kFreezeRotation);
  // Half of the full 1.8 m height, not the centre of the capsule, which sits higher at 1.05.
  EXPECT_FLOAT_EQ(body->CenterOfMass().y, 0.9f);
  EXPECT_EQ(body->CollisionDetection(), eng::CollisionDetectionMode::ContinuousDynamic);

  // Ragdoll bodies on the bones: kinematic, touching nothing, shot as hitboxes.
  RagdollController& ragdoll = *go->GetComponent<RagdollController>();
  // Fatal on a mismatch, because the loop over the bodies would pass without checking anything if
  // the list were empty.
  ASSERT_EQ(ragdoll.rbs.size(), 11u);
  EXPECT_EQ(ragdoll.root->GetGameObject().Name(), "Hip");
  for (auto& rb : ragdoll.rbs) {
    EXPECT_TRUE(rb->IsKinematic());
    EXPECT_FLOAT_EQ(rb->MaxLinearVelocity(), 50.0f);
    EXPECT_FLOAT_EQ(rb->MaxAngularVelocity(), 5.0f);
    EXPECT_EQ(rb->GetGameObject().Layer(), eng::Layers::kHitbox);
  }
  for (auto& c : ragdoll.colliders) {
    // Excluding every layer keeps the bone colliders from pushing against anything, the
    // character's own capsule included, while the ragdoll is kinematic.
    EXPECT_EQ(c->ExcludeLayers(), eng::Layers::kAll);
    EXPECT_NE(c->GetComponent<Hitbox>(), nullptr);
  }
  // Searches down from the hip, so this also shows that the head bone hangs below the ragdoll's
  // root. The 2.0 is the HeadT entry of hitboxDamage in the shipped settings.
  EXPECT_FLOAT_EQ(ragdoll.root->GetTransform().FindDeep("HeadT")->GetGameObject().GetComponent<Hitbox>()->damageMultiplier,
                  2.0f);

  // The animator plays the character's controller with its layers; the rig has its seven parts.
  eng::Animator& animator = *go->GetComponent<eng::Animator>();
  EXPECT_EQ(animator.GetRuntimeAnimatorController()->Name(), "Character");
  EXPECT_EQ(animator.LayerCount(), 8);  // the seventh (from 0) plays emotes
  EXPECT_EQ(animator.GetLayerName(2), "Phone");
  // Layer 0 must already be in a state tagged Movement after the single frame stepped above, with
  // no input given.
  EXPECT_TRUE(animator.GetCurrentAnimatorStateInfo(0).IsTag("Movement"));
  for (auto& part : go->GetComponent<RiggingController>()->parts) EXPECT_TRUE(part);

  // The camera follows a target 1.5 m above the feet, at the content's distance.
  const CameraBrainData& camera = go->GetComponent<CameraConfig>()->cameraOptions;
  // Fatal, as the next check dereferences the target.
  ASSERT_TRUE(camera.target);
  // Measured relative to the character's own position, so the result does not depend on the height
  // it stands at. The small tolerance allows for rounding in the transforms and the subtraction.
  EXPECT_NEAR(camera.target->Position().y - go->GetTransform().Position().y, 1.5f, 1e-4f);
  EXPECT_FLOAT_EQ(camera.distance, 3.5f);
  EXPECT_FLOAT_EQ(go->GetComponent<EntityController>()->impactResistanceMultiplier, 1.0f);
  EXPECT_FLOAT_EQ(go->GetComponent<Player>()->TimeToZeroThirst, 1440.0f);
}

}  // namespace
}  // namespace game::test
