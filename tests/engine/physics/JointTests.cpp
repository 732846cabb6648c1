#include <cmath>

#include "PhysicsFixture.h"

namespace eng::test {
namespace {

// Five links of 1 m hanging from a static anchor by hinges about Z, released from horizontal.
TEST(Joints, HingeChainSettlesUnderGravity) {
  PhysicsScene s;
  std::vector<Rigidbody*> links;
  Rigidbody* previous = nullptr;
  for (int i = 0; i < 5; ++i) {
    Rigidbody& link = s.BoxBody("Link", {0.5f + i, 10, 0}, {1, 0.1f, 0.1f}, 1);
    link.SetAngularDrag(2);
    link.SetDrag(0.5f);
    auto& hinge = link.GetGameObject().AddComponent<HingeJoint>();
    hinge.SetAxis({0, 0, 1});
    hinge.SetAnchor({-0.5f, 0, 0});
    hinge.SetConnectedBody(previous);
    links.push_back(&link);
    previous = &link;
  }
  s.Step(1500);  // 30 s
  for (int i = 0; i < 5; ++i) {
    const Vec3 p = links[i]->Position();
    EXPECT_NEAR(p.x, 0, 0.05f) << i;  // hanging straight down below the anchor
    EXPECT_NEAR(p.y, 10 - 0.5f - i, 0.05f) << i;
    EXPECT_NEAR(p.z, 0, 1e-3f) << i;  // hinges about Z keep it in its plane
    EXPECT_LT(links[i]->Velocity().Magnitude(), 0.05f) << i;
  }
  // Hanging down is a quarter turn of the first link about its hinge axis, +Z:
  // Quat::AngleAxis(-90, Z) takes +X to -Y.
  EXPECT_NEAR(links[0]->GetGameObject().GetComponent<HingeJoint>()->Angle(), -90, 3);
  EXPECT_NEAR(links[1]->GetGameObject().GetComponent<HingeJoint>()->Angle(), 0, 3);
}

TEST(Joints, HingeLimitsAndMotor) {
  PhysicsScene s;
  Rigidbody& door = s.BoxBody("Door", {0.5f, 2, 0}, {1, 2, 0.05f}, 20);
  door.SetUseGravity(false);
  auto& hinge = door.GetGameObject().AddComponent<HingeJoint>();
  hinge.SetAxis({0, 1, 0});
  hinge.SetAnchor({-0.5f, 0, 0});
  hinge.SetUseLimits(true);
  hinge.SetLimits({-10, 70, 0});
  hinge.SetUseMotor(true);
  hinge.SetMotor({90, 500, false});
  s.Step(100);
  EXPECT_NEAR(hinge.Angle(), 70, 2);  // driven to the limit and held
  hinge.SetMotor({-90, 500, false});
  s.Step(100);
  EXPECT_NEAR(hinge.Angle(), -10, 2);
  // The hinge holds the anchor in place.
  EXPECT_NEAR(Vec3::Distance(door.GetTransform().TransformPoint({-0.5f, 0, 0}), {0, 2, 0}), 0, 0.01f);
}

// A fork held by a configurable joint whose angular X limits pin it to an angle that changes
// at run time, while a torque tries to turn it.
TEST(Joints, ConfigurableAngularLimitChangedAtRunTimeHolds) {
  PhysicsScene s;
  Rigidbody& frame = s.BoxBody("Frame", {0, 1, 0}, {0.4f, 0.4f, 1.5f}, 150);
  frame.SetIsKinematic(true);
  Rigidbody& fork = s.BoxBody("Fork", {0, 1, 1}, {0.2f, 0.8f, 0.2f}, 8);
  fork.SetMaxAngularVelocity(kInfinity);  // the default 7 rad/s would slow a 50-degree jump
  auto& joint = fork.GetGameObject().AddComponent<ConfigurableJoint>();
  joint.SetConnectedBody(&frame);
  joint.SetAxis({0, 1, 0});  // steering axis
  joint.SetSecondaryAxis({0, 0, 1});
  for (auto set : {&ConfigurableJoint::SetXMotion, &ConfigurableJoint::SetYMotion, &ConfigurableJoint::SetZMotion,
                   &ConfigurableJoint::SetAngularYMotion, &ConfigurableJoint::SetAngularZMotion})
    (joint.*set)(ConfigurableJointMotion::Locked);
  joint.SetAngularXMotion(ConfigurableJointMotion::Limited);
  for (float target : {0.0f, 30.0f, -20.0f, 45.0f}) {
    joint.SetAngularXLimits(target - 0.00001f, target);
    for (int i = 0; i < 25; ++i) {
      fork.AddTorque({0, 40, 0});  // the rider's weight pushing the bars
      s.Step();
      if (i == 2) { EXPECT_NEAR(joint.Angles().x, target, 3.0f) << "takes effect at once, target " << target; }
    }
    EXPECT_NEAR(joint.Angles().x, target, 1.0f) << target;
    // The fork turned by that angle about the steering axis, relative to the frame.
    const Quat rel = Quat::Inverse(frame.Rotation()) * fork.Rotation();
    EXPECT_LT(Quat::Angle(rel, Quat::AngleAxis(target, Vec3::Up())), 1.5f) << target;
    EXPECT_NEAR(Vec3::Distance(fork.Position(), {0, 1, 1}), 0, 0.01f);
  }
  // Ragdoll-style: a free swing within a cone after the limits open.
  joint.SetAngularXLimits(-45, 45);
  fork.AddTorque({0, 400, 0}, ForceMode::Impulse);
  s.Step(50);
  EXPECT_LE(joint.Angles().x, 46.5f);
}

TEST(Joints, FixedJointCarriesTheConnectedBody) {
  PhysicsScene s;
  s.Ground();
  Rigidbody& a = s.BoxBody("A", {0, 3, 0}, {1, 1, 1}, 5);
  Rigidbody& b = s.BoxBody("B", {1.5f, 3, 0}, {1, 1, 1}, 5);
  b.GetGameObject().AddComponent<FixedJoint>().SetConnectedBody(&a);
  s.Step(150);
  EXPECT_NEAR(Vec3::Distance(a.Position(), b.Position()), 1.5f, 0.01f);
  EXPECT_NEAR(a.Position().y, 0.5f, 0.05f);
  EXPECT_NEAR(b.Position().y, 0.5f, 0.05f);
  // Destroying the connected body leaves the joint holding to the world where it is.
  s.rt.Destroy(&a.GetGameObject());
  s.Step(50);
  EXPECT_NEAR(b.Position().x, 1.5f, 0.05f);
}

TEST(Joints, JointWithoutBodyIsReported) {
  PhysicsScene s;
  LogCapture log;
  s.Object("Loose").AddComponent<HingeJoint>();
  s.Step();
  EXPECT_TRUE(log.Contains("needs an enabled Rigidbody"));
}

}  // namespace
}  // namespace eng::test
