// The ragdoll assembled from the game's skeleton with the physics layer.
#include <gtest/gtest.h>

#include "AnimTestUtil.h"
#include "engine/anim/ragdoll/RagdollBuilder.h"
#include "engine/core/Runtime.h"
#include "engine/physics/PhysicsWorld.h"

namespace eng {
namespace {

// Members are initialised in the order they are declared: rt must come first, and character before
// the skeleton built on it.
struct RagdollScene : ::testing::Test {
  Runtime rt;
  PhysicsWorld& world = rt.AddSubsystem<PhysicsWorld>();
  GameObject& character = rt.CreateObject("Character");
  Skeleton& skeleton = Skeleton::Build(character, animtest::Humanoid());
  // Gives null for a bone that has no body, but the bone itself must exist, since the lookup is
  // dereferenced unchecked.
  Rigidbody* Body(const char* bone) { return skeleton.Bone(bone)->GetGameObject().GetComponent<Rigidbody>(); }
};

TEST_F(RagdollScene, BodiesCollidersAndJointsFollowTheDescription) {
  const RagdollParts parts = BuildRagdoll(skeleton);
  ASSERT_EQ(parts.bodies.size(), 11u);
  ASSERT_EQ(parts.colliders.size(), 11u);
  // One joint fewer than bodies: the hip, first in the list, is the root and hangs from nothing.
  ASSERT_EQ(parts.joints.size(), 10u);
  EXPECT_EQ(parts.bodies[0], Body("Hip"));
  float mass = 0;
  for (Rigidbody* b : parts.bodies) {
    mass += b->Mass();
    // Default options leave the bodies kinematic; the falling test below has to switch that off.
    EXPECT_TRUE(b->IsKinematic());
  }
  EXPECT_NEAR(mass, 70.0f, 1e-3f);
  EXPECT_FALSE(Body("spine01"));  // bones without a body stay plain

  auto* thigh = skeleton.Bone("LeftUpLeg")->GetGameObject().GetComponent<CapsuleCollider>();
  ASSERT_TRUE(thigh);
  EXPECT_NEAR(thigh->Height(), 0.44f, 1e-4f);
  EXPECT_EQ(thigh->Direction(), 1);
  auto* knee = skeleton.Bone("LeftLeg")->GetGameObject().GetComponent<ConfigurableJoint>();
  ASSERT_TRUE(knee);
  // A joint sits on the lower bone's object and names the body above it, so the knee is found on
  // LeftLeg and connects to LeftUpLeg.
  EXPECT_EQ(knee->ConnectedBody(), Body("LeftUpLeg"));
  EXPECT_EQ(knee->XMotion(), ConfigurableJointMotion::Locked);
  EXPECT_EQ(knee->AngularXMotion(), ConfigurableJointMotion::Limited);
  // The knee bends one way only: its X angle runs from -80 to 0, and its Y turn is locked.
  EXPECT_FLOAT_EQ(knee->LowAngularXLimit().Limit, -80.0f);
  EXPECT_FLOAT_EQ(knee->HighAngularXLimit().Limit, 0.0f);
  EXPECT_EQ(knee->AngularYMotion(), ConfigurableJointMotion::Locked);
  auto* shoulder = skeleton.Bone("LeftArm")->GetGameObject().GetComponent<ConfigurableJoint>();
  EXPECT_EQ(shoulder->ConnectedBody(), Body("spine02"));
  EXPECT_FLOAT_EQ(shoulder->AngularYLimit().Limit, 50.0f);

  // Building again reuses what is there.
  const RagdollParts again = BuildRagdoll(skeleton);
  // The lists hold pointers, so equality means the very same components and not fresh ones with
  // equal settings.
  EXPECT_EQ(again.bodies, parts.bodies);
  EXPECT_EQ(skeleton.Bone("Hip")->GetGameObject().GetComponents<Rigidbody>().size(), 1u);
}

TEST_F(RagdollScene, ASimulatedRagdollFallsAndHoldsTogether) {
  GameObject& ground = rt.CreateObject("Ground");
  ground.GetTransform().SetPosition({0, -0.5f, 0});
  // One unit thick and centred at y = -0.5, the box has its top face at y = 0, the level the hip's
  // bounds are measured from.
  ground.AddComponent<BoxCollider>().SetSize({50, 1, 50});
  RagdollBuildOptions options;
  options.kinematic = false;
  const RagdollParts parts = BuildRagdoll(skeleton, options);
  // 150 steps of 0.02 make three seconds, time enough to drop and come to rest near the ground.
  rt.StepFrames(150, 0.02f);
  const Vec3 hip = skeleton.Bone("Hip")->Position();
  EXPECT_LT(hip.y, 0.6f);   // it fell
  EXPECT_GT(hip.y, -0.1f);  // onto the ground, not through it
  // Joints keep the limbs on the body.
  EXPECT_NEAR(Vec3::Distance(skeleton.Bone("LeftUpLeg")->Position(), skeleton.Bone("LeftLeg")->Position()), 0.44f, 0.03f);
  EXPECT_NEAR(Vec3::Distance(skeleton.Bone("RightArm")->Position(), skeleton.Bone("RightForeArm")->Position()), 0.28f, 0.03f);
}

}  // namespace
}  // namespace eng
