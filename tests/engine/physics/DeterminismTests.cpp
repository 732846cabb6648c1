/*
 * Builds the same busy scene twice, feeds both copies the same inputs frame by frame and requires
 * their final poses to match bit for bit. Inputs must be set before each step and depend on the
 * frame number alone. Since the two scenes take turns in one process, state shared between them by
 * mistake could show up as a difference.
 */
#include <cstring>

#include "PhysicsFixture.h"

namespace eng::test {
namespace {

// A little of everything: a stack of crates, a hinge chain, a car on a mesh that steers and
// brakes, and a trigger the car drives through.
struct BusyScene : PhysicsScene {
  // Order matters: the bottom crate is first, since Drive pushes bodies[0], and the car is last,
  // since the test reads back().
  std::vector<Rigidbody*> bodies;
  WheelCollider* wheels[4];
  explicit BusyScene() {
    MeshGround(10, 10);
    for (int i = 0; i < 6; ++i) bodies.push_back(&BoxBody("Crate", {8 + 0.05f * i, 0.5f + 1.01f * i, 3}, {1, 1, 1}, 20));
    Rigidbody* prev = nullptr;
    for (int i = 0; i < 4; ++i) {
      Rigidbody& link = BoxBody("Link", {-5 + 0.5f + i, 6, 0}, {1, 0.1f, 0.1f});
      auto& h = link.GetGameObject().AddComponent<HingeJoint>();
      h.SetAxis({0, 0, 1});
      h.SetAnchor({-0.5f, 0, 0});
      // prev is null for the first link, which hangs it from the world. Each later anchor, 0.5 m
      // to the left of its link, meets the right end of the link before.
      h.SetConnectedBody(prev);
      prev = &link;
      bodies.push_back(&link);
    }
    GameObject& car = Object("Car", {0, 0.5f, -20});
    auto& rb = car.AddComponent<Rigidbody>();
    rb.SetMass(1200);
    Object("Body", {0, 0.45f, 0}, &car.GetTransform()).AddComponent<BoxCollider>().SetSize({1.8f, 0.5f, 4.2f});
    const Vec3 at[4] = {{-0.8f, 0.1f, -1.3f}, {0.8f, 0.1f, -1.3f}, {-0.8f, 0.1f, 1.3f}, {0.8f, 0.1f, 1.3f}};
    for (int i = 0; i < 4; ++i) {
      wheels[i] = &Object("Wheel", at[i], &car.GetTransform()).AddComponent<WheelCollider>();
      wheels[i]->SetRadius(0.32f);
      wheels[i]->SetSuspensionDistance(0.2f);
    }
    bodies.push_back(&rb);
    auto& zone = Object("Zone", {0, 1, -16}).AddComponent<BoxCollider>();
    zone.SetSize({6, 2, 6});
    zone.SetIsTrigger(true);
  }
  void Drive(int frame) {
    // Wheels 0 and 1 at the back drive and 2 and 3 at the front steer. Torque, steering and
    // braking change at different frames, so coasting and turning are covered too.
    const float torque = frame < 150 ? 400.0f : 0.0f;
    wheels[0]->SetMotorTorque(torque);
    wheels[1]->SetMotorTorque(torque);
    wheels[2]->SetSteerAngle(frame > 80 ? 12.0f : 0.0f);
    wheels[3]->SetSteerAngle(frame > 80 ? 12.0f : 0.0f);
    for (WheelCollider* w : wheels) w->SetBrakeTorque(frame > 220 ? 900.0f : 0.0f);
    if (frame == 30) bodies[0]->AddForce({3000, 0, 0}, ForceMode::Impulse);
  }
};

TEST(Determinism, IdenticalInputsGiveBitIdenticalPoses) {
  BusyScene a, b;
  auto& recA = a.rt.Find("Zone")->AddComponent<ContactRecorder>();
  auto& recB = b.rt.Find("Zone")->AddComponent<ContactRecorder>();
  for (int frame = 0; frame < 300; ++frame) {
    // Interleaved, as the runtimes of a test process are stepped in turn.
    a.Drive(frame);
    a.Step();
    b.Drive(frame);
    b.Step();
  }
  ASSERT_EQ(a.bodies.size(), b.bodies.size());
  for (std::size_t i = 0; i < a.bodies.size(); ++i) {
    const Vec3 pa = a.bodies[i]->Position(), pb = b.bodies[i]->Position();
    const Quat qa = a.bodies[i]->Rotation(), qb = b.bodies[i]->Rotation();
    // Comparing bytes is stricter than ==, which would let 0 and -0 pass as equal.
    EXPECT_EQ(std::memcmp(&pa, &pb, sizeof pa), 0) << i;
    EXPECT_EQ(std::memcmp(&qa, &qb, sizeof qa), 0) << i;
  }
  EXPECT_GT(Vec3::Distance(a.bodies.back()->Position(), {0, 0.3f, -20}), 5);  // the car did go
  EXPECT_EQ(recA.triggerEnter, recB.triggerEnter);
  EXPECT_EQ(recA.triggerStay, recB.triggerStay);
  // Equal counts would also hold if both were zero, so this makes sure the trigger fired.
  EXPECT_GT(recA.triggerEnter + recA.triggerStay, 0);
}

}  // namespace
}  // namespace eng::test
