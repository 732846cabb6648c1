// The seven-constraint rig: targets, weights, ramps, and the seated pose it holds.
#include <gtest/gtest.h>

#include "engine/anim/Animator.h"
#include "engine/anim/rig/RigBuilder.h"
#include "game/Entities/Rig/RiggingController.h"
#include "tests/game/Entities/Rig/CharacterBodyScene.h"

namespace game::test {
namespace {

// Puts a character's body on a set of seat targets and checks how its RiggingController answers.
// The fixture adds a seat with nine child transforms to the base scene; Seat() hands them to the
// controller, then sets the weights to 1. Tests step time with Frames or Seconds and read back
// weights, constraint sources and bone positions.
class Rigging : public CharacterBodyScene {
 protected:
  Rigging() {
    eng::Runtime::Scope scope(rt);
    seat = &rt.Build("Seat", [](eng::GameObject&) {});
    seat->GetTransform().SetPosition({0.3f, 0, 0.2f});
    // Offsets are local to the seat at (0.3, 0, 0.2), so with the seat unturned Head at (0, 1.6,
    // 2) ends up at (0.3, 1.6, 2.2) in the world.
    auto make = [&](const char* name, eng::Vec3 local) -> eng::Transform* {
      eng::GameObject& go = rt.CreateObject(name, &seat->GetTransform());
      go.GetTransform().SetLocalPosition(local);
      return &go.GetTransform();
    };
    head = make("Head", {0, 1.6f, 2});
    chest = make("Chest", {0, 1.35f, 0.05f});
    hips = make("Hips", {0, 0.6f, 0});
    leftLeg = make("LeftLeg", {-0.12f, 0.2f, 0.6f});
    leftKnee = make("LeftKnee", {-0.12f, 0.7f, 0.8f});
    rightLeg = make("RightLeg", {0.12f, 0.2f, 0.6f});
    rightKnee = make("RightKnee", {0.12f, 0.7f, 0.8f});
    leftArm = make("LeftArm", {-0.3f, 1.1f, 0.35f});
    rightArm = make("RightArm", {0.3f, 1.1f, 0.35f});
  }
  RiggingController& R() { return *body->GetComponent<RiggingController>(); }
  void Seat() {
    eng::Runtime::Scope scope(rt);
    R().SetTargets(head, chest, hips, leftLeg, leftKnee, rightLeg, rightKnee, leftArm, rightArm);
    R().SetWeights(1);
  }
  void EachPart(const std::function<void(RigPart)>& fn) {
    for (int p = 0; p < kRigPartCount; ++p) fn(static_cast<RigPart>(p));
  }

  eng::GameObject* seat = nullptr;
  eng::Transform *head, *chest, *hips, *leftLeg, *leftKnee, *rightLeg, *rightKnee, *leftArm, *rightArm;
};

TEST_F(Rigging, PartsAreTheSevenConstraintsInOrder) {
  EXPECT_EQ(R().parts[0].Get(), R().Head.Get());
  EXPECT_EQ(R().parts[1].Get(), R().Chest.Get());
  EXPECT_EQ(R().parts[2].Get(), R().Hips.Get());
  EXPECT_EQ(R().parts[6].Get(), R().RightArm.Get());
  EachPart([&](RigPart p) { EXPECT_FLOAT_EQ(R().GetWeight(p), 0.0f); });
  EXPECT_TRUE(R().LeftHand);
  EXPECT_TRUE(R().HeadT);
}

// A seated character's body holds the seat's targets.
TEST_F(Rigging, SeatedPoseFollowsTheTargets) {
  Seat();
  // Seat() steps no time itself, so the rig gets a few frames to pose the bones before they are
  // read.
  Frames(3);
  EXPECT_TRUE(R().rigBuilder->IsLayerActive(0));
  EXPECT_LT(eng::Vec3::Distance(R().Hip->Position(), hips->Position()), 1e-3f);
  auto* animator = body->GetComponent<eng::Animator>();
  EXPECT_LT(eng::Vec3::Distance(animator->GetBoneTransform(eng::HumanBone::LeftFoot)->Position(), leftLeg->Position()),
            0.02f);
  EXPECT_LT(eng::Vec3::Distance(R().RightHand->Position(), rightArm->Position()), 0.02f);
  // The head looks at its target.
  const eng::Vec3 toTarget = (head->Position() - R().HeadT->Position()).Normalized();
  // A dot product of 0.99 allows about 8 degrees between the head's forward axis and the target.
  EXPECT_GT(eng::Vec3::Dot(R().HeadT->Forward(), toTarget), 0.99f);
}

TEST_F(Rigging, ResetClearsEveryTargetAndWeight) {
  Seat();
  {
    eng::Runtime::Scope scope(rt);
    R().SetWeight(RigPart::LeftArm, 0.0f, 0.5f);  // a ramp still running
    R().ResetTargets();
  }
  EachPart([&](RigPart p) { EXPECT_FLOAT_EQ(R().GetWeight(p), 0.0f); });
  EXPECT_TRUE(R().Head->mac->Sources.empty());
  EXPECT_TRUE(R().Hips->mpc->Sources.empty());
  EXPECT_FALSE(R().LeftLeg->tik->Target);
  EXPECT_FALSE(R().LeftLeg->tik->Hint);
  EXPECT_TRUE(R().rigBuilder->Built());
  EXPECT_FALSE(R().IsRamping(RigPart::LeftArm));
  // The wait outlasts the 0.5 s ramp, so the weights must still be zero once its time is over.
  Seconds(0.6f);
  EachPart([&](RigPart p) { EXPECT_FLOAT_EQ(R().GetWeight(p), 0.0f); });
}

TEST_F(Rigging, WeightRampsAndReplacesItsOwnRamp) {
  {
    eng::Runtime::Scope scope(rt);
    R().SetWeight(RigPart::Chest, 1.0f, 0.5f);
    // A duration of zero applies at once: the next check reads 0.5 before any time has passed.
    R().SetWeight(RigPart::Head, 0.5f, 0.0f);
  }
  EXPECT_FLOAT_EQ(R().GetWeight(RigPart::Head), 0.5f);
  Seconds(0.25f);
  EXPECT_NEAR(R().GetWeight(RigPart::Chest), 0.5f, 0.04f);
  {
    eng::Runtime::Scope scope(rt);
    R().SetWeight(RigPart::Chest, 0.0f, 0.25f);  // back down from where it is
  }
  Seconds(0.125f);
  // The second ramp starts near 0.5 and lasts 0.25 s, so half way through it stands near 0.25. Had
  // the first one kept climbing towards 1, this would not hold.
  EXPECT_NEAR(R().GetWeight(RigPart::Chest), 0.25f, 0.04f);
  Seconds(0.2f);
  // 0.125 + 0.2 s is past the 0.25 s ramp, so the end value must be reached exactly.
  EXPECT_FLOAT_EQ(R().GetWeight(RigPart::Chest), 0.0f);
  EXPECT_FALSE(R().IsRamping(RigPart::Chest));
}

TEST_F(Rigging, AnIKTargetOfNoneClearsItsHint) {
  R().LeftLeg->SetTarget(leftLeg, leftKnee);
  EXPECT_EQ(R().LeftLeg->tik->Hint.Get(), leftKnee);
  // A valid hint is passed, yet without a target it must be dropped too.
  R().LeftLeg->SetTarget(nullptr, leftKnee);
  EXPECT_FALSE(R().LeftLeg->tik->Target);
  EXPECT_FALSE(R().LeftLeg->tik->Hint);
}

}  // namespace
}  // namespace game::test
