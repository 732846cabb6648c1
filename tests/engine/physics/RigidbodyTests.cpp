#include <cmath>

#include "PhysicsFixture.h"

namespace eng::test {
namespace {

// A body dropped from 3 m comes to rest on the ground, on a box or on a triangle mesh.
class FallAndRest : public ::testing::TestWithParam<bool> {};

TEST_P(FallAndRest, BoxSettlesOnGround) {
  PhysicsScene s;
  if (GetParam())
    s.MeshGround();
  else
    s.Ground();
  Rigidbody& box = s.BoxBody("Crate", {0.3f, 3, -0.7f}, {1, 1, 1}, 10);
  s.Step(150);  // 3 s
  const Vec3 p = box.Position();
  EXPECT_NEAR(p.y, 0.5f, 0.03f);  // half its height above the floor
  EXPECT_NEAR(p.x, 0.3f, 0.01f);
  EXPECT_NEAR(p.z, -0.7f, 0.01f);
  EXPECT_LT(box.Velocity().Magnitude(), 0.05f);
  EXPECT_LT(Quat::Angle(box.Rotation(), Quat::Identity()), 1.0f);
}

INSTANTIATE_TEST_SUITE_P(Grounds, FallAndRest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Mesh" : "Box"; });

TEST(Rigidbody, FallsFreelyUnderGravity) {
  PhysicsScene s;
  Rigidbody& ball = s.SphereBody("Ball", {0, 100, 0});
  s.Step(50);  // 1 s
  // Semi-implicit Euler: v = g t exactly, y a little below 100 - g t² / 2.
  EXPECT_NEAR(ball.Velocity().y, -9.81f, 1e-3f);
  EXPECT_NEAR(ball.Position().y, 100 - 0.5f * 9.81f, 0.15f);
  ball.SetUseGravity(false);
  ball.SetVelocity({});
  s.Step(10);
  EXPECT_NEAR(ball.Velocity().y, 0, 1e-6f);
  s.world.SetGravity({0, 0, 5});
  ball.SetUseGravity(true);
  s.Step(50);
  EXPECT_NEAR(ball.Velocity().z, 5, 1e-3f);
}

struct ForceCase {
  const char* name;
  ForceMode mode;
  float expectedDv;  // for a vector of 4 on a 2 kg body over one 0.02 s step
};

class ForceModes : public ::testing::TestWithParam<ForceCase> {};

TEST_P(ForceModes, VelocityChangeMatchesMode) {
  PhysicsScene s;
  Rigidbody& rb = s.SphereBody("Puck", {}, 0.5f, 2);
  rb.SetUseGravity(false);
  rb.AddForce({4, 0, 0}, GetParam().mode);
  EXPECT_EQ(rb.Velocity(), Vec3::Zero());  // applied at the next step
  s.Step();
  EXPECT_NEAR(rb.Velocity().x, GetParam().expectedDv, 1e-5f);
  s.Step();
  EXPECT_NEAR(rb.Velocity().x, GetParam().expectedDv, 1e-5f);  // once only
}

INSTANTIATE_TEST_SUITE_P(Modes, ForceModes,
                         ::testing::Values(ForceCase{"Force", ForceMode::Force, 4 / 2.0f * 0.02f},
                                           ForceCase{"Acceleration", ForceMode::Acceleration, 4 * 0.02f},
                                           ForceCase{"Impulse", ForceMode::Impulse, 4 / 2.0f},
                                           ForceCase{"VelocityChange", ForceMode::VelocityChange, 4}),
                         [](const auto& info) { return info.param.name; });

TEST(Rigidbody, TorquesRelativeForcesAndPointVelocity) {
  PhysicsScene s;
  Rigidbody& rb = s.SphereBody("Wheel", {}, 0.5f, 2);
  rb.SetUseGravity(false);
  rb.SetAngularDrag(0);
  rb.GetTransform().SetRotation(Quat::AngleAxis(90, Vec3::Up()));  // its forward is world +x
  rb.AddRelativeForce({0, 0, 1}, ForceMode::VelocityChange);
  rb.AddRelativeTorque({1, 0, 0}, ForceMode::VelocityChange);  // about its right = world -z
  s.Step();
  EXPECT_NEAR(rb.Velocity().x, 1, 1e-5f);
  EXPECT_NEAR(rb.AngularVelocity().z, -1, 1e-5f);
  const Vec3 top = rb.WorldCenterOfMass() + Vec3{0, 0.5f, 0};
  const Vec3 pv = rb.GetPointVelocity(top);
  EXPECT_NEAR(pv.x, 1 + 0.5f, 1e-4f);  // spin about -z carries the top forwards
  // An off-centre push spins the body.
  rb.SetAngularVelocity({});
  rb.AddForceAtPosition({0, 0, 1}, rb.WorldCenterOfMass() + Vec3{1, 0, 0}, ForceMode::Impulse);
  s.Step();
  EXPECT_GT(std::fabs(rb.AngularVelocity().y), 0.5f);
}

TEST(Rigidbody, SpeedCapsAndFreezes) {
  PhysicsScene s;
  Rigidbody& rb = s.SphereBody("Fast", {});
  rb.SetUseGravity(false);
  rb.SetMaxLinearVelocity(3);
  rb.SetMaxAngularVelocity(2);
  rb.AddForce({10, 0, 0}, ForceMode::VelocityChange);
  rb.AddTorque({0, 10, 0}, ForceMode::VelocityChange);
  s.Step();
  EXPECT_NEAR(rb.Velocity().Magnitude(), 3, 1e-4f);
  EXPECT_NEAR(rb.AngularVelocity().Magnitude(), 2, 1e-4f);
  // Unlimited spin (a motorcycle wheel) is kept.
  rb.SetMaxAngularVelocity(kInfinity);
  rb.SetAngularDrag(0);
  rb.SetAngularVelocity({0, 150, 0});
  s.Step(5);
  EXPECT_NEAR(rb.AngularVelocity().y, 150, 0.5f);

  rb.SetConstraints(kFreezePositionY | kFreezeRotation);
  rb.SetUseGravity(true);
  rb.SetVelocity({1, 0, 0});
  rb.AddTorque({5, 5, 5}, ForceMode::VelocityChange);
  const float y = rb.Position().y;
  const Quat q = rb.Rotation();
  s.Step(20);
  EXPECT_FLOAT_EQ(rb.Position().y, y);
  EXPECT_LT(Quat::Angle(rb.Rotation(), q), 0.01f);
  EXPECT_GT(rb.Position().x, 0.3f);
}

TEST(Rigidbody, KinematicMovePositionPushesDynamicBody) {
  PhysicsScene s;
  s.Ground();
  Rigidbody& pusher = s.BoxBody("Pusher", {-2, 0.5f, 0}, {1, 1, 1}, 50);
  pusher.SetIsKinematic(true);
  Rigidbody& crate = s.BoxBody("Crate", {0, 0.5f, 0}, {1, 1, 1}, 5);
  s.Step(5);
  EXPECT_NEAR(crate.Position().x, 0, 0.01f);
  for (int i = 0; i < 100; ++i) {  // 2 m/s for 2 s
    pusher.MovePosition(pusher.Position() + Vec3{0.04f, 0, 0});
    s.Step();
  }
  EXPECT_NEAR(pusher.Position().x, 2, 1e-3f);
  EXPECT_NEAR(pusher.Velocity().x, 2, 0.01f);  // kinematic velocity from the move
  EXPECT_GT(crate.Position().x, 2.9f);         // pushed ahead of it, not passed through
  EXPECT_NEAR(crate.Position().y, 0.5f, 0.05f);
}

TEST(Rigidbody, TransformWritesTeleportAndKeepVelocity) {
  PhysicsScene s;
  Rigidbody& rb = s.SphereBody("Ball", {0, 10, 0});
  rb.SetUseGravity(false);
  rb.SetVelocity({1, 0, 0});
  s.Step();
  rb.GetTransform().SetPosition({50, 10, 0});
  s.Step();
  EXPECT_NEAR(rb.Position().x, 50.02f, 1e-4f);
  EXPECT_NEAR(rb.Velocity().x, 1, 1e-5f);
  // MovePosition on a dynamic body is a teleport at the next step too.
  rb.MovePosition({0, 0, 0});
  s.Step();
  EXPECT_NEAR(rb.Position().x, 0.02f, 1e-4f);
}

TEST(Rigidbody, CentreOfMassAndInertiaFromColliders) {
  PhysicsScene s;
  GameObject& go = s.Object("Dumbbell", {0, 5, 0});
  go.AddComponent<SphereCollider>().SetCenter({-1, 0, 0});
  GameObject& right = s.Object("Right", {1, 0, 0}, &go.GetTransform());
  right.AddComponent<SphereCollider>();
  auto& rb = go.AddComponent<Rigidbody>();
  rb.SetMass(4);
  EXPECT_NEAR(rb.CenterOfMass().x, 0, 1e-5f);
  const Vec3 inertia = rb.InertiaTensor();
  // Two 2 kg balls of radius 0.5 at ±1: about the long axis only the balls' own inertia.
  EXPECT_NEAR(std::min({inertia.x, inertia.y, inertia.z}), 2 * 0.4f * 2 * 0.25f, 0.05f);
  EXPECT_NEAR(std::max({inertia.x, inertia.y, inertia.z}), 2 * (0.4f * 2 * 0.25f + 2 * 1), 0.1f);
  rb.SetCenterOfMass({0.5f, 0, 0});
  EXPECT_EQ(rb.CenterOfMass(), Vec3(0.5f, 0, 0));
  EXPECT_NEAR(rb.WorldCenterOfMass().x, 0.5f, 1e-5f);
  rb.ResetCenterOfMass();
  EXPECT_NEAR(rb.CenterOfMass().x, 0, 1e-5f);
}

TEST(Rigidbody, AddedAndRemovedAtRunTime) {
  PhysicsScene s;
  s.Ground();
  GameObject& go = s.Object("Thing", {0, 2, 0});
  go.AddComponent<BoxCollider>();
  s.Step(10);
  EXPECT_EQ(go.GetTransform().Position().y, 2);  // static: a collider alone does not fall
  auto& rb = go.AddComponent<Rigidbody>();
  s.Step(100);
  EXPECT_NEAR(go.GetTransform().Position().y, 0.5f, 0.03f);
  EXPECT_EQ(s.world.BodyCount(), 1u);
  // Disabling the body leaves a static collider that others land on.
  rb.SetEnabled(false);
  Rigidbody& top = s.BoxBody("Top", {0, 3, 0});
  s.Step(100);
  EXPECT_NEAR(top.Position().y, 1.5f, 0.05f);
  rb.SetEnabled(true);
  EXPECT_LT(rb.Velocity().Magnitude(), 1e-3f);
  s.rt.Destroy(&go);
  s.Step(100);
  EXPECT_NEAR(top.Position().y, 0.5f, 0.05f);  // fell once its support was gone
  EXPECT_EQ(s.world.BodyCount(), 1u);
}

TEST(Rigidbody, SleepsAndWakes) {
  PhysicsScene s;
  s.Ground();
  Rigidbody& rb = s.BoxBody("Crate", {0, 0.5f, 0});
  s.Step(200);
  EXPECT_TRUE(rb.IsSleeping());
  rb.AddForce({0, 5, 0}, ForceMode::VelocityChange);
  s.Step();
  EXPECT_FALSE(rb.IsSleeping());
  EXPECT_GT(rb.Position().y, 0.55f);
}

}  // namespace
}  // namespace eng::test
