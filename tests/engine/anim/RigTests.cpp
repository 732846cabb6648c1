// Rig layers and constraints solved on the skeleton after the animator.
#include <gtest/gtest.h>

#include "AnimTestUtil.h"
#include "engine/anim/Animator.h"
#include "engine/anim/Skeleton.h"
#include "engine/anim/rig/RigBuilder.h"
#include "engine/anim/rig/RigConstraints.h"
#include "engine/core/Runtime.h"

namespace eng {
namespace {

using animtest::Near;

constexpr float kDt = 0.02f;

struct Rigged : ::testing::Test {
  Runtime rt;
  GameObject* body = nullptr;
  Skeleton* skeleton = nullptr;
  Rig* rig = nullptr;
  TwoBoneIKConstraint* arm = nullptr;
  MultiAimConstraint* head = nullptr;
  MultiParentConstraint* hips = nullptr;
  Transform *handTarget = nullptr, *elbowHint = nullptr, *lookTarget = nullptr, *seat = nullptr;
  RigBuilder* builder = nullptr;

  Transform* Target(const char* name, Vec3 at) {
    Transform& t = rt.CreateObject(name).GetTransform();
    t.SetPosition(at);
    return &t;
  }
  Transform& Bone(const char* name) { return *skeleton->Bone(name); }

  void SetUp() override {
    body = &rt.CreateObject("Character");
    skeleton = &Skeleton::Build(*body, animtest::Humanoid());
    GameObject& rigObject = rt.CreateObject("Rig 1", &body->GetTransform());
    rig = &rigObject.AddComponent<Rig>();
    handTarget = Target("HandTarget", Bone("LeftArm").Position() + Vec3{-0.2f, -0.2f, 0.3f});
    elbowHint = Target("ElbowHint", Bone("LeftArm").Position() + Vec3{-0.3f, -0.5f, -0.4f});
    lookTarget = Target("LookTarget", Bone("HeadT").Position() + Vec3{1, 0.5f, 1});
    seat = Target("SeatHips", {0.05f, 0.97f, 0.03f});  // near the rest pose: the arm still reaches
    seat->SetRotation(Quat::Euler(0, 10, 0));

    // Hips first: constraints solve in hierarchy order, and the limbs hang from the hips.
    hips = &rt.CreateObject("HipsParent", &rigObject.GetTransform()).AddComponent<MultiParentConstraint>();
    hips->ConstrainedObject = &Bone("Hip");
    hips->SetTarget(seat);
    arm = &rt.CreateObject("LeftArmIK", &rigObject.GetTransform()).AddComponent<TwoBoneIKConstraint>();
    arm->Root = &Bone("LeftArm");
    arm->Mid = &Bone("LeftForeArm");
    arm->Tip = &Bone("LeftHand");
    arm->SetTarget(handTarget, elbowHint);
    head = &rt.CreateObject("HeadAim", &rigObject.GetTransform()).AddComponent<MultiAimConstraint>();
    head->ConstrainedObject = &Bone("HeadT");
    head->SetTarget(lookTarget);
    builder = &body->AddComponent<RigBuilder>();
  }
  void Frames(int n) { rt.StepFrames(n, kDt); }
};

TEST_F(Rigged, ConstraintsReachAimAndFollowTheirTargets) {
  Frames(1);
  EXPECT_EQ(builder->LayerCount(), 1);  // found the rig under the character
  EXPECT_TRUE(Near(Bone("Hip").Position(), seat->Position()));
  EXPECT_TRUE(Near(Bone("Hip").Rotation(), seat->Rotation()));
  EXPECT_TRUE(Near(Bone("LeftHand").Position(), handTarget->Position()));
  EXPECT_TRUE(Near(Bone("LeftHand").Rotation(), handTarget->Rotation()));
  // The elbow bends to the hint's side of the shoulder-hand line.
  const Vec3 shoulder = Bone("LeftArm").Position();
  const Vec3 line = (handTarget->Position() - shoulder).Normalized();
  const Vec3 hintSide = Vec3::ProjectOnPlane(elbowHint->Position() - shoulder, line);
  EXPECT_GT(Vec3::Dot(Vec3::ProjectOnPlane(Bone("LeftForeArm").Position() - shoulder, line), hintSide), 0);
  const Vec3 toLook = (lookTarget->Position() - Bone("HeadT").Position()).Normalized();
  EXPECT_TRUE(Near(Bone("HeadT").Forward(), toLook, 1e-3f));
  EXPECT_NEAR(Bone("HeadT").Right().y, 0.0f, 1e-3f);  // no roll

  // Targets move: the rig follows the next frame.
  handTarget->SetPosition(handTarget->Position() + Vec3{0, 0.1f, 0});
  seat->SetPosition(seat->Position() + Vec3{0.05f, 0, 0});
  Frames(1);
  EXPECT_TRUE(Near(Bone("Hip").Position(), seat->Position()));
  EXPECT_TRUE(Near(Bone("LeftHand").Position(), handTarget->Position()));
}

TEST_F(Rigged, TwoBoneIKStretchesTowardsAnUnreachableTarget) {
  hips->SetWeight(0);
  handTarget->SetPosition(Bone("LeftArm").Position() + Vec3{-2, 0.5f, 1});
  Frames(1);
  const Vec3 shoulder = Bone("LeftArm").Position();
  const Vec3 dir = (handTarget->Position() - shoulder).Normalized();
  EXPECT_TRUE(Near(Bone("LeftHand").Position(), shoulder + dir * 0.53f));
  EXPECT_TRUE(Near(Bone("LeftForeArm").Position(), shoulder + dir * 0.28f));
}

TEST_F(Rigged, SwitchedOffLayersAndZeroWeightsLeaveTheAnimatedPose) {
  const Vec3 restHand = Bone("LeftHand").Position();
  const Vec3 restHip = Bone("Hip").Position();
  Frames(1);
  ASSERT_FALSE(Near(Bone("LeftHand").Position(), restHand));
  builder->SetLayerActive(0, false);
  Frames(1);
  EXPECT_TRUE(Near(Bone("LeftHand").Position(), restHand));
  EXPECT_TRUE(Near(Bone("Hip").Position(), restHip));
  EXPECT_TRUE(Near(Bone("HeadT").Rotation(), Quat::Identity()));
  builder->SetLayerActive(0, true);
  rig->SetWeight(0);
  Frames(1);
  EXPECT_TRUE(Near(Bone("LeftHand").Position(), restHand));
  rig->SetWeight(1);
  Frames(1);
  EXPECT_FALSE(Near(Bone("LeftHand").Position(), restHand));
}

// Half a weight holds half way, every frame: constraints start from the animated pose each
// time instead of creeping onto their targets.
TEST_F(Rigged, PartialWeightsDoNotAccumulateAcrossFrames) {
  arm->SetWeight(0);
  head->SetWeight(0);
  hips->SetWeight(0.5f);
  hips->ConstrainRotation = false;
  const Vec3 rest = Bone("Hip").Position();
  for (int i = 0; i < 5; ++i) {
    Frames(1);
    EXPECT_TRUE(Near(Bone("Hip").Position(), Vec3::Lerp(rest, seat->Position(), 0.5f)));
  }
}

TEST_F(Rigged, ClearingATwoBoneTargetClearsItsHintAndStopsIt) {
  arm->SetTarget(nullptr, elbowHint);
  EXPECT_FALSE(arm->Target);
  EXPECT_FALSE(arm->Hint);
  hips->SetTarget(nullptr);
  head->SetTarget(nullptr);
  EXPECT_TRUE(hips->Sources.empty());
  const Vec3 restHand = Bone("LeftHand").Position();
  Frames(1);
  EXPECT_TRUE(Near(Bone("LeftHand").Position(), restHand));
}

TEST_F(Rigged, MaintainedOffsetsAreTakenWhenTheRigIsBuilt) {
  arm->SetWeight(0);
  head->SetWeight(0);
  hips->MaintainPositionOffset = true;
  hips->MaintainRotationOffset = true;
  builder->Build();  // the hip keeps where it sits relative to the seat now
  Frames(1);
  EXPECT_TRUE(Near(Bone("Hip").Position(), {0, 1, 0}));
  seat->SetPosition(seat->Position() + Vec3{1, 0, 0});
  Frames(1);
  EXPECT_TRUE(Near(Bone("Hip").Position(), {1, 1, 0}));
}

// With an animator, the rig lays its constraints over each frame's animated pose.
TEST_F(Rigged, TheRigRunsAfterTheAnimatorOnItsPose) {
  Animator& anim = body->AddComponent<Animator>();
  anim.SetRuntimeAnimatorController(animtest::Human());
  anim.SetLayerWeight(anim.GetLayerIndex("Phone"), 1);  // turns LeftForeArm 90 degrees about Z
  hips->SetWeight(0);
  Frames(2);
  EXPECT_TRUE(Near(Bone("LeftHand").Position(), handTarget->Position()));
  builder->SetLayerActive(0, false);
  Frames(1);
  EXPECT_TRUE(Near(Bone("LeftForeArm").LocalRotation(), Quat::Euler(0, 0, 90), 0.5f));
  EXPECT_TRUE(Near(Bone("LeftArm").LocalRotation(), Quat::Identity()));
}


// A rig with nothing to solve leaves the bones to whoever poses them; switched on again it
// starts from the pose it finds, and switched off puts that pose back.
TEST_F(Rigged, AnIdleRigTouchesNoBoneAndStartsFromThePoseItFinds) {
  Frames(1);  // built: its layers exist
  builder->SetLayerActive(0, false);
  Frames(2);
  Transform& forearm = Bone("LeftForeArm");
  const Quat posed = Quat::Euler(0, 0, 45);
  forearm.SetLocalRotation(posed);
  Frames(3);
  EXPECT_TRUE(Near(forearm.LocalRotation(), posed));
  head->SetWeight(0);
  hips->SetWeight(0);
  builder->SetLayerActive(0, true);
  Frames(1);
  EXPECT_TRUE(Near(Bone("LeftHand").Position(), handTarget->Position()));
  builder->SetLayerActive(0, false);
  Frames(1);
  EXPECT_TRUE(Near(forearm.LocalRotation(), posed));
}

}  // namespace
}  // namespace eng
