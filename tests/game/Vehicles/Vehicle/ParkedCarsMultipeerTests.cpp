// The street's free cars in a room: the host spawns them as nobody's, open to everyone, with a
// full tank and the handbrake on; every peer has them; they sleep where they stand until
// something knocks them, and settle asleep again after.
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/Transform.h"
#include "engine/physics/Rigidbody.h"
#include "game/Vehicles/Vehicle/Car/Car.h"
#include "game/Vehicles/Vehicle/ParkedCars.h"
#include "tests/game/support/VehicleRoom.h"

namespace game::test {
namespace {

class ParkedCarsRoom : public VehicleRoom {};

TEST_F(ParkedCarsRoom, NobodysCarsOpenFullAndAsleepUntilKnocked) {
  StartRoom(1);
  ParkedCars* parked = nullptr;
  {
    eng::Runtime::Scope scope(*Host().rt);
    Host().rt->Build("Carros estacionados", [&](eng::GameObject& go) {
      parked = &go.AddComponent<ParkedCars>();
      parked->settings.models = {"Sabia", "Mandacaru"};
      parked->spots = {{{-10, 0, 0}, 0}, {{0, 0, 0}, 90}, {{10, 0, 0}, 180}};
    });
  }
  ASSERT_TRUE(StepUntil([&] { return parked->Done(); }));
  StepSeconds(3);
  ASSERT_EQ(parked->cars.size(), 3u);
  std::vector<std::uint64_t> ids;
  for (std::size_t i = 0; i < parked->cars.size(); ++i) {
    SCOPED_TRACE(i);
    Car* car = parked->cars[i]->GetComponent<Car>();
    ASSERT_NE(car, nullptr);
    ids.push_back(car->NetworkObjectId());
    EXPECT_EQ(car->catalogueName, i % 2 == 0 ? "Sabia" : "Mandacaru");
    EXPECT_TRUE(car->IsOwner()) << "the host's";
    EXPECT_FALSE(car->GetOwnershipSettings().hasOwner) << "nobody's personal car";
    EXPECT_EQ(car->LockState(), VehicleLockState::Unlocked);
    EXPECT_EQ(car->NV_FuelAmount.Value(), 1.0f);
    EXPECT_EQ(car->input.HandBrake, 1.0f);
    EXPECT_TRUE(car->body->IsSleeping());
    EXPECT_LT(eng::Vec3::Distance(car->GetTransform().Position(), parked->spots[i].Position), 0.3f);
    Car* seen = CarOn(Client(1), ids.back());
    ASSERT_NE(seen, nullptr) << "the client has it";
  }

  // A knock wakes it and moves it; with the handbrake on it stops and sleeps again.
  Car* knocked = parked->cars[1]->GetComponent<Car>();
  const eng::Vec3 before = knocked->GetTransform().Position();
  {
    eng::Runtime::Scope scope(*Host().rt);
    knocked->body->AddForce(eng::Vec3{0, 0, 4} * knocked->body->Mass(), eng::ForceMode::Impulse);
  }
  StepSeconds(0.2f);
  EXPECT_FALSE(knocked->body->IsSleeping());
  ASSERT_TRUE(StepUntil([&] { return knocked->body->IsSleeping(); }, 600)) << "asleep again";
  EXPECT_GT(eng::Vec3::Distance(knocked->GetTransform().Position(), before), 0.3f);
  EXPECT_TRUE(parked->cars[0]->GetComponent<Car>()->body->IsSleeping()) << "the others slept on";
}

}  // namespace
}  // namespace game::test
