// The catalogue's motorcycles on the test track with a rider in the saddle: how they
// accelerate, brake, reach their top speed, lean into turns and stay up, pull a wheelie and
// fall, against the ranges of their class.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "engine/core/Transform.h"
#include "engine/net/NetworkObject.h"
#include "engine/physics/Rigidbody.h"
#include "game/Entities/EntityController.h"
#include "game/GarageSystem/VehicleHolder.h"
#include "game/StateMachine/VehicleStateMachine/MotorcycleStateMachine.h"
#include "game/Vehicles/Engine/MotorcycleEngine.h"
#include "game/Vehicles/Vehicle/Motorcycle/Motorcycle.h"
#include "game/Vehicles/Vehicle/Motorcycle/Panel/MotorcycleDrivingControls.h"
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
  MotorcycleStates State() const { return bike->stateMachine->CurrentState(); }
  float Speed() const { return eng::Vec3::Dot(bike->body->Velocity(), bike->forward()); }
  float RightY() const { return bike->GetTransform().Right().y; }
};

TEST(MotorcyclePhysics, Explore) {
  for (const char* model : {"Sarue", "Carcara"}) {
    Ride r(model);
    std::printf("%s state %d seat %d\n", model, static_cast<int>(r.State()), r.bike->seats[0]->IsOccupied());
  }
}

}  // namespace
}  // namespace game::test
namespace game::test {
namespace {
TEST(MotorcyclePhysics, Explore2) {
  for (const char* model : {"Sarue", "Carcara"}) {
    Ride r(model);
    r.track.StepSeconds(1.5f);
    eng::Runtime::Scope scope(r.track.Rt());
    MotorcycleDrivingControls* d = nullptr;
    r.track.Rt().Build("Piloto", [&](eng::GameObject& go) { d = &go.AddComponent<MotorcycleDrivingControls>(); });
    d->Ride(r.bike);
    d->throttleButton = 1;
    const double t0 = r.track.Time();
    float minUp = 1;
    for (int i = 0; i < 40 * 50; ++i) {
      r.track.Step();
      minUp = std::min(minUp, r.bike->GetTransform().Up().y);
      if (i % 100 == 0)
        std::printf("%s t %.1f v %.1f km/h gear %d rpm %.0f state %d pitch %.1f up %.2f y %.2f\n", model, r.track.Time() - t0,
                    Kmh(r.Speed()), r.bike->engine->currentGear, r.bike->engine->RPM(), static_cast<int>(r.State()),
                    r.bike->AngleOnWheelie(), r.bike->GetTransform().Up().y, r.bike->GetTransform().Position().y);
    }
  }
}
}  // namespace
}  // namespace game::test
namespace game::test {
namespace {
TEST(MotorcyclePhysics, Explore3) {
  for (float steer : {0.5f, -1.0f}) {
    Ride r("Sarue");
    r.track.StepSeconds(1.5f);
    eng::Runtime::Scope scope(r.track.Rt());
    MotorcycleDrivingControls* d = nullptr;
    r.track.Rt().Build("Piloto", [&](eng::GameObject& go) { d = &go.AddComponent<MotorcycleDrivingControls>(); });
    d->Ride(r.bike);
    d->throttleButton = 1;
    r.track.StepUntil([&] { return r.Speed() > 40 / 3.6f; }, 20);
    d->steeringInput = steer;
    for (int i = 0; i < 8 * 50; ++i) {
      r.track.Step();
      if (i % 50 == 0)
        std::printf("steer %.1f t %d v %.1f state %d rightY %.2f fwd %.2f %.2f lean %.1f\n", steer, i, Kmh(r.Speed()),
                    static_cast<int>(r.State()), r.RightY(), r.bike->forward().x, r.bike->forward().z, r.bike->rotationZ);
    }
    d->steeringInput = 0;
    d->throttleButton = 0;
    d->brakeButton = 1;
    d->handbrakeButton = 1;
    r.track.StepUntil([&] { return r.Speed() < 0.2f; }, 20);
    std::printf("stopped v %.2f state %d up %.2f\n", r.Speed(), static_cast<int>(r.State()), r.bike->GetTransform().Up().y);
    d->brakeButton = 0;
    d->handbrakeButton = 0;
    d->wheelieKey = true;
    for (int i = 0; i < 6 * 50; ++i) {
      r.track.Step();
      if (i % 25 == 0)
        std::printf("wheelie t %d v %.1f state %d pitch %.1f onW %d\n", i, Kmh(r.Speed()), static_cast<int>(r.State()),
                    r.bike->AngleOnWheelie(), r.bike->onWheelie);
    }
  }
}
}  // namespace
}  // namespace game::test
namespace game::test {
namespace {
TEST(MotorcyclePhysics, Explore4) {
  for (float mul : {2.4f, 1.8f, 1.4f}) {
    Ride r("Sarue");
    r.track.StepSeconds(1.5f);
    eng::Runtime::Scope scope(r.track.Rt());
    MotorcycleDrivingControls* d = nullptr;
    r.track.Rt().Build("Piloto", [&](eng::GameObject& go) { d = &go.AddComponent<MotorcycleDrivingControls>(); });
    d->Ride(r.bike);
    dynamic_cast<MotorcycleEngine*>(r.bike->engine.Get())->rpmMultiplier = mul;
    d->throttleButton = 1;
    r.track.StepUntil([&] { return r.Speed() > 20 / 3.6f; }, 20);
    d->wheelieKey = true;
    float most = 0;
    for (int i = 0; i < 6 * 50; ++i) {
      r.track.Step();
      most = std::max(most, r.bike->AngleOnWheelie());
      if (i % 50 == 0)
        std::printf("mul %.1f t %d v %.1f state %d pitch %.1f onW %d\n", mul, i, Kmh(r.Speed()), static_cast<int>(r.State()),
                    r.bike->AngleOnWheelie(), r.bike->onWheelie);
    }
    std::printf("most %.1f\n", most);
  }
}
}  // namespace
}  // namespace game::test
