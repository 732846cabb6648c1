#include <cmath>

#include "PhysicsFixture.h"

namespace eng::test {
namespace {

// A 1,200 kg saloon: 1.8 × 0.5 × 4.2 m body, wheels of radius 0.32 m on a 2.6 m wheelbase,
// rear-wheel drive.
struct TestCar {
  Rigidbody* rb;
  WheelCollider* wheels[4];  // left rear, right rear, left front, right front

  TestCar(PhysicsScene& s, Vec3 pos) {
    GameObject& root = s.Object("Car", pos);
    root.SetLayer(Layers::kVehicle);
    rb = &root.AddComponent<Rigidbody>();
    rb->SetMass(1200);
    GameObject& body = s.Object("Body", {0, 0.45f, 0}, &root.GetTransform());
    body.SetLayer(Layers::kVehicle);
    body.AddComponent<BoxCollider>().SetSize({1.8f, 0.5f, 4.2f});
    rb->SetCenterOfMass({0, 0.25f, 0.1f});
    const Vec3 at[4] = {{-0.8f, 0.1f, -1.3f}, {0.8f, 0.1f, -1.3f}, {-0.8f, 0.1f, 1.3f}, {0.8f, 0.1f, 1.3f}};
    const char* names[4] = {"LeftRear", "RightRear", "LeftFront", "RightFront"};
    for (int i = 0; i < 4; ++i) {
      GameObject& w = s.Object(names[i], at[i], &root.GetTransform());
      w.SetLayer(Layers::kVehicle);
      wheels[i] = &w.AddComponent<WheelCollider>();
      wheels[i]->SetRadius(0.32f);
      wheels[i]->SetSuspensionDistance(0.2f);
      wheels[i]->SetSuspensionSpring({35000, 4500, 0.5f});
    }
  }
  Vec3 Forward() const { return rb->GetTransform().Forward(); }
  float Speed() const { return Vec3::Dot(rb->Velocity(), Forward()); }
  void Drive(float torque) {
    wheels[0]->SetMotorTorque(torque);
    wheels[1]->SetMotorTorque(torque);
  }
  void Brake(float torque) {
    for (WheelCollider* w : wheels) w->SetBrakeTorque(torque);
  }
  void Steer(float degrees) {
    wheels[2]->SetSteerAngle(degrees);
    wheels[3]->SetSteerAngle(degrees);
  }
  // Rolling at `speed` along its forward with the wheels turning to match.
  void Launch(PhysicsScene& s, float speed) {
    rb->SetVelocity(Forward() * speed);
    s.Step(25);
  }
};

TEST(WheelCollider, SettlesAtTheSpringTargetAndReportsGround) {
  PhysicsScene s;
  BoxCollider& ground = s.Ground();
  TestCar car(s, {0, 0.5f, 0});
  s.Step(150);
  // Static balance at the target: 0.1 m of compression, wheel centres 0.1 m below their
  // origins, so the root rides at 0.32 m.
  EXPECT_NEAR(car.rb->Position().y, 0.32f, 0.02f);
  EXPECT_LT(car.rb->Velocity().Magnitude(), 0.02f);
  float sprung = 0, carried = 0;
  for (WheelCollider* w : car.wheels) {
    ASSERT_TRUE(w->IsGrounded());
    WheelHit hit;
    ASSERT_TRUE(w->GetGroundHit(hit));
    EXPECT_EQ(hit.HitCollider, &ground);
    EXPECT_NEAR(hit.Normal.y, 1, 1e-4f);
    EXPECT_NEAR(hit.Force, w->SprungMass() * 9.81f, 0.15f * w->SprungMass() * 9.81f);
    carried += hit.Force;
    EXPECT_NEAR(w->Compression(), 0.1f, 0.02f);
    sprung += w->SprungMass();
    Vec3 pos;
    Quat rot;
    w->GetWorldPose(pos, rot);
    EXPECT_NEAR(pos.y, 0.32f, 0.02f);  // the wheel touches the ground
  }
  EXPECT_NEAR(sprung, 1200, 1);
  EXPECT_NEAR(carried, 1200 * 9.81f, 0.03f * 1200 * 9.81f);
  // The centre of mass sits 0.1 m ahead of the axles' midpoint: the front carries more.
  EXPECT_GT(car.wheels[2]->SprungMass(), car.wheels[0]->SprungMass() + 30);
  // Lifted clear of the ground, the wheels hang and report no hit.
  car.rb->SetIsKinematic(true);
  car.rb->GetTransform().SetPosition({0, 3, 0});
  s.Step();
  WheelHit none;
  EXPECT_FALSE(car.wheels[0]->IsGrounded());
  EXPECT_FALSE(car.wheels[0]->GetGroundHit(none));
}

TEST(WheelCollider, CarAcceleratesToHundredInAPlausibleTime) {
  PhysicsScene s;
  s.Ground({400, 1, 1200});
  TestCar car(s, {0, 0.4f, -550});
  s.Step(50);
  car.Drive(450);  // N·m per rear wheel, about 2,800 N at the road
  int steps = 0;
  while (car.Speed() < 100 / 3.6f && steps < 1500) {
    s.Step();
    ++steps;
  }
  const float seconds = steps * 0.02f;
  // A family car's 0-100 km/h: 8 to 15 s.
  EXPECT_GE(seconds, 8.0f);
  EXPECT_LE(seconds, 15.0f);
  // Straight: within a degree of the start heading, a metre and a half sideways over ~190 m.
  EXPECT_LT(std::fabs(DeltaAngle(0, car.rb->Rotation().EulerAngles().y)), 1.0f);
  EXPECT_NEAR(car.rb->Position().x, 0, 1.5f);
  EXPECT_GT(car.rb->GetTransform().Up().y, 0.99f);
  // Rear wheels turn at road speed plus a little slip; front wheels roll freely.
  const float roadRpm = car.Speed() / (2 * kPi * 0.32f) * 60;
  EXPECT_GT(car.wheels[0]->Rpm(), roadRpm);
  EXPECT_LT(car.wheels[0]->Rpm(), roadRpm * 1.4f);
  EXPECT_NEAR(car.wheels[2]->Rpm(), roadRpm, roadRpm * 0.02f);
  WheelHit hit;
  ASSERT_TRUE(car.wheels[0]->GetGroundHit(hit));
  EXPECT_LT(hit.ForwardSlip, 0);  // pulling
  EXPECT_NEAR(hit.ForwardDir.z, 1, 1e-3f);
}

TEST(WheelCollider, BrakesToAStopAndHolds) {
  PhysicsScene s;
  s.Ground({400, 1, 400});
  TestCar car(s, {0, 0.4f, -150});
  s.Step(50);
  car.Launch(s, 20);  // 72 km/h
  ASSERT_NEAR(car.Speed(), 20, 1.0f);
  const Vec3 start = car.rb->Position();
  const float v0 = car.Speed();
  car.Brake(1500);
  int steps = 0;
  while (car.Speed() > 0.05f && steps < 1000) {
    s.Step();
    ++steps;
  }
  const float seconds = steps * 0.02f;
  const float distance = Vec3::Distance(car.rb->Position(), start);
  // Locked wheels on dry road: 3 to 10 m/s² of deceleration.
  EXPECT_GE(v0 / seconds, 3.0f);
  EXPECT_LE(v0 / seconds, 10.0f);
  EXPECT_GT(distance, v0 * v0 / (2 * 10));
  EXPECT_LT(distance, v0 * v0 / (2 * 3));
  const Vec3 stopped = car.rb->Position();
  s.Step(100);
  EXPECT_LT(Vec3::Distance(car.rb->Position(), stopped), 0.01f);  // no creeping
  EXPECT_EQ(car.wheels[0]->Rpm(), 0);
}

TEST(WheelCollider, ParkedWithBrakesHoldsOnASlope) {
  PhysicsScene s;
  s.Ground();
  TestCar car(s, {0, 0.4f, 0});
  car.Brake(800);
  s.Step(50);
  // A 12 % slope, downhill towards -z.
  const float a = std::atan(0.12f);
  s.world.SetGravity({0, -9.81f * std::cos(a), -9.81f * std::sin(a)});
  s.Step(50);  // the suspension takes the new load
  const Vec3 held = car.rb->Position();
  for (int i = 0; i < 5; ++i) {
    s.Step(50);
    EXPECT_LT(car.rb->Velocity().Magnitude(), 0.005f);
  }
  EXPECT_LT(Vec3::Distance(car.rb->Position(), held), 0.01f);
  // Released, it rolls away downhill.
  car.Brake(0);
  s.Step(100);
  EXPECT_LT(car.rb->Position().z, held.z - 1.0f);
}

TEST(WheelCollider, TurnsRightUnderPositiveSteer) {
  PhysicsScene s;
  s.Ground({400, 1, 400});
  TestCar car(s, {0, 0.4f, 0});
  s.Step(50);
  car.Launch(s, 10);
  car.Drive(120);  // about what holds 10 m/s against the tyres' scrub
  car.Steer(10);
  const Vec3 start = car.rb->Position();
  const float yaw0 = car.rb->Rotation().EulerAngles().y;
  float turned = 0, lastYaw = yaw0;
  float minSpeed = 100;
  for (int i = 0; i < 200; ++i) {  // 4 s
    s.Step();
    const float yaw = car.rb->Rotation().EulerAngles().y;
    turned += DeltaAngle(lastYaw, yaw);
    lastYaw = yaw;
    minSpeed = std::min(minSpeed, car.Speed());
  }
  // Ackermann radius 2.6 / tan 10° = 14.7 m; at 10 m/s that is about 39°/s of yaw. Allow for
  // understeer and the speed lost in the turn.
  EXPECT_GT(turned, 60.0f);
  EXPECT_LT(turned, 170.0f);
  EXPECT_GT(car.rb->Position().x, start.x + 5);  // went right
  EXPECT_GT(minSpeed, 5.0f);
  EXPECT_GT(car.rb->GetTransform().Up().y, 0.95f);  // did not roll over
  WheelHit hit;
  ASSERT_TRUE(car.wheels[3]->GetGroundHit(hit));
  EXPECT_GT(hit.ForwardDir.x * std::cos(lastYaw * kDeg2Rad) - hit.ForwardDir.z * std::sin(lastYaw * kDeg2Rad), 0.1f);
}

TEST(WheelCollider, DisabledWheelsDoNotPush) {
  PhysicsScene s;
  s.Ground();
  TestCar car(s, {0, 0.5f, 0});
  for (WheelCollider* w : car.wheels) w->SetEnabled(false);
  s.Step(100);
  // On its body alone: the box's bottom (0.2 m above the root) rests on the ground.
  EXPECT_NEAR(car.rb->Position().y, -0.2f, 0.03f);
}


TEST(WheelCollider, LeftStandingItSleepsWithinASecondAndWakesWhenTouched) {
  PhysicsScene s;
  s.Ground();
  const float a = std::atan(0.12f);  // a 12 % slope, downhill towards -z
  s.world.SetGravity({0, -9.81f * std::cos(a), -9.81f * std::sin(a)});
  TestCar parked(s, {0, 0.4f, 0});
  TestCar rolling(s, {20, 0.4f, 0});
  TestCar idling(s, {-20, 0.4f, 0});
  parked.Brake(800);
  idling.Brake(800);
  s.Step(50);
  // The driver leaves: the brakes stay on and nothing drives the wheels. The other car's
  // driver holds it on the brakes with the engine pulling; the third is left unbraked.
  idling.Drive(100);
  int asleepAfter = -1;
  for (int i = 0; i < 100 && asleepAfter < 0; ++i) {
    s.Step();
    if (parked.rb->IsSleeping()) asleepAfter = i + 1;
  }
  ASSERT_GT(asleepAfter, 0);
  EXPECT_LE(asleepAfter * 0.02f, 1.0f);
  s.Step(100);
  EXPECT_TRUE(parked.rb->IsSleeping());
  EXPECT_FALSE(idling.rb->IsSleeping());
  EXPECT_FALSE(rolling.rb->IsSleeping());
  EXPECT_LT(rolling.rb->Position().z, -1.0f);  // it rolled away downhill
  // Asleep, it holds where it was left; a crate dropped on its roof wakes it.
  const Vec3 held = parked.rb->Position();
  s.BoxBody("Crate", held + Vec3(0, 2.5f, 0), {0.6f, 0.6f, 0.6f}, 50);
  bool woke = false;
  for (int i = 0; i < 100 && !woke; ++i) {
    s.Step();
    woke = !parked.rb->IsSleeping();
  }
  EXPECT_TRUE(woke);
  EXPECT_LT(Vec3::Distance(parked.rb->Position(), held), 0.05f);
  // Released, it rolls away like the unbraked one.
  parked.Brake(0);
  s.Step(100);
  EXPECT_LT(parked.rb->Position().z, held.z - 1.0f);
}

}  // namespace
}  // namespace eng::test
