// The catalogue's motorcycles on the test track with a rider in the saddle: how they
// accelerate, brake, reach their top speed, lean into turns and stay up, pull a wheelie and
// fall, against the ranges of their class.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "engine/core/Transform.h"
#include "engine/net/NetworkObject.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "game/Entities/EntityController.h"
#include "game/GarageSystem/VehicleHolder.h"
#include "game/StateMachine/VehicleStateMachine/MotorcycleStateMachine.h"
#include "game/Vehicles/Engine/MotorcycleEngine.h"
#include "game/Vehicles/Vehicle/Motorcycle/Motorcycle.h"
#include "game/Vehicles/Vehicle/Motorcycle/Panel/InstrumentPanels.h"
#include "game/Vehicles/Vehicle/Motorcycle/Panel/MotorcycleDrivingControls.h"
#include "game/Vehicles/Vehicle/Motorcycle/Panel/RaiseSpoilerWithVelocity.h"
#include "game/Vehicles/Vehicle/Seats/Seat.h"
#include "tests/game/support/CarTrack.h"

namespace game::test {
namespace {

struct Ride {
  CarTrack track;
  Motorcycle* bike = nullptr;
  MotorcycleDrivingControls* rider = nullptr;
  eng::GameObject* person = nullptr;

  explicit Ride(const std::string& model, TrackOptions options = {.groundSize = {400, 1, 9000}},
                eng::Vec3 at = {0, 0, -4400})
      : track(options) {
    eng::Runtime::Scope scope(track.Rt());
    const VehicleReference& entry = VehicleHolder::Instance()->GetVehicleByName(model);
    eng::GameObject* go = track.Rt().Instantiate(entry.vehicle, at + eng::Vec3{0, 0.05f, 0}, eng::Quat::Identity());
    EXPECT_TRUE(go->GetComponent<eng::NetworkObject>()->SpawnWithOwnership(eng::kServerClientId, false));
    bike = go->GetComponent<Motorcycle>();
    bike->NV_FuelAmount = 1;
    track.StepSeconds(0.5f);
    person = &track.SpawnPlayer(at + eng::Vec3{-1.5f, 0, 0});
    track.StepSeconds(0.3f);
    bike->seats[0]->EnterSeatServerRpc(eng::Packed<std::uint64_t>(person->GetComponent<eng::NetworkObject>()->NetworkObjectId()));
    track.StepUntil([&] { return State() == MotorcycleStates::BeingDriven; }, 5);
  }
  MotorcycleDrivingControls& Controls() {
    if (!rider) {
      eng::Runtime::Scope scope(track.Rt());
      track.Rt().Build("Piloto", [&](eng::GameObject& go) { rider = &go.AddComponent<MotorcycleDrivingControls>(); });
      rider->Ride(bike);
      track.StepSeconds(1.5f);  // the engine starts
    }
    return *rider;
  }
  EntityController& Person() { return *person->GetComponent<EntityController>(); }
  MotorcycleStates State() const { return bike->stateMachine->CurrentState(); }
  float Speed() const { return eng::Vec3::Dot(bike->body->Velocity(), bike->forward()); }
  float RightY() const { return bike->GetTransform().Right().y; }
};

struct Figures {
  float zeroTo60 = 0;  // s
  float topSpeed = 0;  // km/h
  float braking = 0;   // m from 60 km/h, both brakes
  float lowestUp = 1;  // the frame's up axis, lowest y seen on the way
};

Figures Measure(const std::string& model) {
  Figures f;
  {
    Ride r(model);
    MotorcycleDrivingControls& d = r.Controls();
    d.throttleButton = 1;
    const double t0 = r.track.Time();
    r.track.StepUntil([&] { return r.Speed() >= 60 / 3.6f; }, 30);
    f.zeroTo60 = static_cast<float>(r.track.Time() - t0);
    float best = 0;
    double lastGain = r.track.Time();
    r.track.StepUntil([&] {
      f.lowestUp = std::min(f.lowestUp, r.bike->GetTransform().Up().y);
      const float v = Kmh(r.Speed());
      if (v > best + 0.5f) {
        best = v;
        lastGain = r.track.Time();
      }
      return r.track.Time() - lastGain > 6 || r.bike->GetTransform().Position().z > 4400;
    }, 120);
    f.topSpeed = best;
    EXPECT_EQ(r.State(), MotorcycleStates::BeingDriven);
  }
  {
    Ride r(model);
    MotorcycleDrivingControls& d = r.Controls();
    d.throttleButton = 1;
    r.track.StepUntil([&] { return r.Speed() >= 62 / 3.6f; }, 30);
    d.throttleButton = 0;
    r.track.StepUntil([&] { return r.Speed() <= 60 / 3.6f; }, 5);
    const eng::Vec3 from = r.bike->GetTransform().Position();
    d.brakeButton = d.handbrakeButton = 1;
    r.track.StepUntil([&] { return r.Speed() < 0.3f; }, 20);
    f.braking = eng::Vec3::Distance(from, r.bike->GetTransform().Position());
    EXPECT_EQ(r.State(), MotorcycleStates::BeingDriven);
  }
  return f;
}

// Figures of each bike against its class (printed for the notes).
TEST(MotorcyclePhysics, EachBikeAcceleratesBrakesAndTopsOutInItsClass) {
  const struct {
    const char* bike;
    float zeroTo60Min, zeroTo60Max, topMin, topMax, brakeMin, brakeMax;
  } cases[] = {
      {"Sarue", 4, 9, 95, 125, 10, 24},     // a 160 cc street bike
      {"Carcara", 2, 5, 150, 200, 7, 22},  // a 650 cc
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bike);
    const Figures f = Measure(c.bike);
    std::printf("%s: 0-60 km/h %.1f s, top %.0f km/h, 60-0 km/h %.1f m, lowest up %.2f\n", c.bike, f.zeroTo60,
                f.topSpeed, f.braking, f.lowestUp);
    EXPECT_GE(f.zeroTo60, c.zeroTo60Min);
    EXPECT_LE(f.zeroTo60, c.zeroTo60Max);
    EXPECT_GE(f.topSpeed, c.topMin);
    EXPECT_LE(f.topSpeed, c.topMax);
    EXPECT_GE(f.braking, c.brakeMin);
    EXPECT_LE(f.braking, c.brakeMax);
    EXPECT_GT(f.lowestUp, 0.98f);  // upright on the straight
  }
}

// Through turns at speed it stays up, leans into the turn and turns the way it is steered.
TEST(MotorcyclePhysics, LeansIntoTurnsBothWaysAndStaysUp) {
  for (const float steer : {1.0f, -1.0f, 0.4f}) {
    SCOPED_TRACE(steer);
    Ride r("Sarue");
    MotorcycleDrivingControls& d = r.Controls();
    d.throttleButton = 1;
    r.track.StepUntil([&] { return r.Speed() > 50 / 3.6f; }, 20);
    d.steeringInput = steer;
    const eng::Vec3 startHeading = r.bike->forward();
    float turned = 0, leastLean = 1, lowestUp = 1;
    eng::Vec3 last = startHeading;
    for (int i = 0; i < 150; ++i) {
      r.track.Step();
      turned += eng::Vec3::SignedAngle(last, r.bike->forward(), eng::Vec3::Up());
      last = r.bike->forward();
      if (i > 60) {
        leastLean = std::min(leastLean, -r.RightY() * (steer > 0 ? 1.0f : -1.0f));
        lowestUp = std::min(lowestUp, r.bike->GetTransform().Up().y);
      }
    }
    // Right side down for a right turn, up for a left one, by a fair lean; never down.
    EXPECT_GT(leastLean, 0.1f);
    EXPECT_GT(lowestUp, 0.7f);
    EXPECT_GT(turned * (steer > 0 ? 1.0f : -1.0f), 90) << "turned " << turned;
    EXPECT_EQ(r.State(), MotorcycleStates::BeingDriven);
    // Straight again: upright within a second.
    d.steeringInput = 0;
    r.track.StepSeconds(1.5f);
    EXPECT_GT(r.bike->GetTransform().Up().y, 0.99f);
    EXPECT_EQ(r.bike->body->Constraints() & eng::kFreezeRotationY, eng::kFreezeRotationY);  // no yaw when not steering
    EXPECT_GT(r.Speed(), 10);
  }
}

// Holding the wheelie key: up past 20 degrees, held there without going over.
TEST(MotorcyclePhysics, AHeldWheelieSettlesAboveTwentyDegrees) {
  for (const char* model : {"Sarue", "Carcara"})
  for (const float kmh : {5.0f, 20.0f, 45.0f}) {
    SCOPED_TRACE(::testing::Message() << model << " from " << kmh << " km/h");
    Ride r(model);
    MotorcycleDrivingControls& d = r.Controls();
    d.throttleButton = 1;
    r.track.StepUntil([&] { return r.Speed() > kmh / 3.6f; }, 20);
    d.wheelieKey = true;
    for (int i = 0; i < 75; ++i) {
      r.track.Step();
      ASSERT_EQ(r.State(), MotorcycleStates::BeingDriven) << i << " pitch " << r.bike->AngleOnWheelie();
    }
    float lowest = 180, highest = -180;
    for (int i = 0; i < 150; ++i) {
      r.track.Step();
      lowest = std::min(lowest, r.bike->AngleOnWheelie());
      highest = std::max(highest, r.bike->AngleOnWheelie());
      ASSERT_EQ(r.State(), MotorcycleStates::BeingDriven) << i << " pitch " << r.bike->AngleOnWheelie();
    }
    EXPECT_GT(lowest, 20.0f);
    EXPECT_LT(highest, 80);
    EXPECT_TRUE(r.bike->onWheelie);
    // Let go: back on both wheels.
    d.wheelieKey = false;
    d.throttleButton = 0;
    r.track.StepSeconds(2);
    EXPECT_LT(r.bike->AngleOnWheelie(), 5);
    EXPECT_FALSE(r.bike->onWheelie);
    EXPECT_EQ(r.State(), MotorcycleStates::BeingDriven);
  }
}

// A head-on crash drops the bike and throws the rider into ragdoll.
TEST(MotorcyclePhysics, AHeadOnCrashDropsTheBikeAndThrowsTheRider) {
  Ride r("Sarue");
  {
    eng::Runtime::Scope scope(r.track.Rt());
    r.track.Rt().Build("Muro", [](eng::GameObject& wall) {
      wall.GetTransform().SetPosition({0, 1, -4360});
      wall.AddComponent<eng::BoxCollider>().SetSize({20, 2, 1});
    });
  }
  MotorcycleDrivingControls& d = r.Controls();
  d.throttleButton = 1;
  EXPECT_TRUE(r.track.StepUntil([&] { return r.State() == MotorcycleStates::Fallen; }, 15));
  r.track.Step(3);
  // (The track's character only records its states: the real ragdoll lets go of the seat,
  // as here.)
  EXPECT_EQ(r.Person().HumanStateMachine()->CurrentState(), HumanStates::Ragdolling);
  eng::Runtime::Scope scope(r.track.Rt());
  r.bike->seats[0]->ExitSeatServerRpc();
  // It stays down until lifted; the lift stands it on its stand.
  r.track.StepSeconds(2);
  EXPECT_EQ(r.State(), MotorcycleStates::Fallen);
  r.bike->stateMachine->LiftMotorcycleServerRpc();
  EXPECT_TRUE(r.track.StepUntil([&] { return r.State() == MotorcycleStates::Still; }, 2));
  r.track.StepSeconds(1);
  const float lean = std::asin(std::clamp(-r.RightY(), -1.0f, 1.0f)) * eng::kRad2Deg;
  EXPECT_NEAR(std::fabs(lean), kStandLean, 2);
}

// Getting off: at a walk it parks on its stand, jumping off at speed drops it.
TEST(MotorcyclePhysics, GettingOffSlowParksItJumpingOffDropsIt) {
  for (const float speed : {1.0f, 3.5f}) {
    SCOPED_TRACE(speed);
    Ride r("Sarue");
    MotorcycleDrivingControls& d = r.Controls();
    d.throttleButton = 1;
    r.track.StepUntil([&] { return r.Speed() >= speed; }, 10);
    d.throttleButton = 0;
    {
      eng::Runtime::Scope scope(r.track.Rt());
      r.bike->seats[0]->ExitSeatServerRpc();
    }
    r.track.Step(5);
    EXPECT_EQ(r.State(), speed < kParkSpeed ? MotorcycleStates::Still : MotorcycleStates::Fallen);
  }
}

// The brake at a standstill rolls the bike backwards, never faster than 5 km/h.
TEST(MotorcyclePhysics, TheBrakeAtAStandstillRollsItBackAtAWalk) {
  Ride r("Sarue");
  MotorcycleDrivingControls& d = r.Controls();
  d.brakeButton = 1;
  float slowest = 0;
  for (int i = 0; i < 200; ++i) {
    r.track.Step();
    slowest = std::min(slowest, r.Speed());
  }
  EXPECT_LT(slowest, -1.0f);
  EXPECT_GT(slowest, -kReversePushSpeed - 0.1f);
}

// With the rider seated the pillion is offered; a one-seat model offers nothing.
TEST(MotorcyclePhysics, ThePillionIsOfferedOnlyBehindARiderAndOnlyWhereThereIsOne) {
  Ride r("Sarue");
  ASSERT_EQ(r.bike->seats.size(), 2u);
  EXPECT_EQ(r.bike->FindClosestSeatNonOccupied(r.Person()), r.bike->seats[1].Get());
  r.bike->seats.resize(1);
  EXPECT_EQ(r.bike->FindClosestSeatNonOccupied(r.Person()), nullptr);
}

// Letting go of the bike in the middle of a gear change completes it: the gear goes in,
// the clutch closes and the throttle works again for the next rider.
TEST(MotorcyclePhysics, LettingGoDuringAShiftCompletesIt) {
  Ride r("Sarue");
  MotorcycleDrivingControls& d = r.Controls();
  d.transmission = TransmissionMode::Manual;
  d.throttleButton = 1;
  r.track.StepSeconds(1);
  d.GearUp();
  r.track.Step(2);
  ASSERT_TRUE(d.ShiftRunning());
  EXPECT_EQ(r.bike->input.Clutch, 1);
  d.Release();
  EXPECT_EQ(r.bike->engine->currentGear, 1);
  EXPECT_EQ(r.bike->input.Clutch, 0);
  d.Ride(r.bike);
  d.throttleButton = 1;
  const float before = r.Speed();
  r.track.StepSeconds(1);
  EXPECT_EQ(r.bike->input.Throttle, 1);
  EXPECT_GT(r.Speed(), before + 1);
}

// The spoiler rises above 20 m/s and comes down below, over a second.
TEST(MotorcyclePhysics, ASpoilerRisesAtSpeedAndComesBackDown) {
  Ride r("Carcara");
  RaiseSpoilerWithVelocity* spoiler = nullptr;
  {
    eng::Runtime::Scope scope(r.track.Rt());
    eng::GameObject& go = r.track.Rt().CreateObject("Aerofolio", &r.bike->GetTransform());
    go.GetTransform().SetLocalPosition({0, 1, -0.8f});
    spoiler = &go.AddComponent<RaiseSpoilerWithVelocity>();
    spoiler->finalPosition = {0, 1.2f, -0.8f};
  }
  MotorcycleDrivingControls& d = r.Controls();
  d.throttleButton = 1;
  r.track.StepUntil([&] { return r.bike->info.Value().velocity > 21; }, 20);
  EXPECT_TRUE(spoiler->last);
  r.track.StepSeconds(1.1f);
  EXPECT_NEAR(spoiler->GetTransform().LocalPosition().y, 1.2f, 1e-3f);
  d.throttleButton = 0;
  d.brakeButton = 1;
  r.track.StepUntil([&] { return r.bike->info.Value().velocity < 15; }, 20);
  EXPECT_FALSE(spoiler->last);
  r.track.StepSeconds(1.1f);
  EXPECT_NEAR(spoiler->GetTransform().LocalPosition().y, 1.0f, 1e-3f);
}

TEST(FuelGauge, AnEmptyTankPointsAtMinAndAFullOneAtMax) {
  FuelGauge g;
  g.MinRotation = 90;
  g.MaxRotation = -90;
  EXPECT_FLOAT_EQ(g.Angle(0), 90);
  EXPECT_FLOAT_EQ(g.Angle(1), -90);
  EXPECT_FLOAT_EQ(g.Angle(0.5f), 0);
  EXPECT_FLOAT_EQ(g.Angle(-3), 90);  // out of range: pinned
  EXPECT_FLOAT_EQ(g.Angle(7), -90);
}

}  // namespace
}  // namespace game::test
