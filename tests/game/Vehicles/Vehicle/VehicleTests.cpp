// The vehicle core on one peer: its records on the wire, the save path and what a free car
// stores (nothing), the tank and its refilling, the far-away flag, the brakes and the
// driver's seat search.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/Transform.h"
#include "engine/device/Device.h"
#include "engine/net/NetworkManager.h"
#include "engine/net/Serialize.h"
#include "engine/physics/Rigidbody.h"
#include "game/Entities/EntityController.h"
#include "game/Entities/Human/Player/Player.h"
#include "game/GarageSystem/VehicleHolder.h"
#include "game/Vehicles/Engine/CarEngine.h"
#include "game/Vehicles/Vehicle/Car/Car.h"
#include "game/Vehicles/Vehicle/Car/CarDrivingControls.h"
#include "game/Vehicles/Vehicle/Car/WheelSpawner.h"
#include "game/Vehicles/Vehicle/GarageVehicles.h"
#include "tests/game/support/CarTrack.h"

namespace game::test {
namespace {

template <typename T>
std::vector<std::uint8_t> Bytes(const T& value) {
  eng::ByteWriter w;
  eng::NetWrite(w, value);
  auto d = w.Data();
  return {d.begin(), d.end()};
}

TEST(VehicleRecords, KeepTheirWireLayouts) {
  const VehicleInfo info(-2.5f, {1, 2, 3}, {0, 0, 0, 1});
  const auto b = Bytes(info);
  ASSERT_EQ(b.size(), 32u);
  float v;
  std::memcpy(&v, b.data(), 4);
  EXPECT_EQ(v, -2.5f);  // velocity first, raw little-endian float
  std::memcpy(&v, b.data() + 8, 4);
  EXPECT_EQ(v, 2.0f);  // then x, y, z
  std::memcpy(&v, b.data() + 28, 4);
  EXPECT_EQ(v, 1.0f);  // w last
  const auto o = Bytes(VehicleOwnership{true, 0x0102030405060708ull});
  ASSERT_EQ(o.size(), 9u);
  EXPECT_EQ(o[0], 1);
  EXPECT_EQ(o[1], 0x08);  // the owner little-endian
  EXPECT_EQ(o[8], 0x01);
}

TEST(VehicleSavePath, IsTheModelTheIdsAndTheMode) {
  EXPECT_EQ(Vehicle::MakeSavePath("Sabia", 0, 0, "RoleplayMode"), "Sabia00RoleplayMode");
  EXPECT_EQ(Vehicle::MakeSavePath("Mandacaru", 2, 13, "FreeMode"), "Mandacaru213FreeMode");
  // A car that is not a garage's has none.
  EXPECT_EQ(Vehicle::MakeSavePath("Sabia", 0, kFreeVehiclePersonalId, "RoleplayMode"), "");
}

// The placement message on the owner's device: a free car and the owned car at garage slot 0
// of the same model stay apart.
TEST(VehiclePlacement, AFreeCarStoresNothingAndLeavesTheGarageAlone) {
  CarTrack track({.mode = GameMode::RoleplayMode});
  eng::StoredSettings& stored = track.Device().Settings();
  stored.SetFloat("Sabia00RoleplayMode" + std::string("Fuel"), 0.25f);
  Car& owned = track.SpawnCar("Sabia", {0, 0, 0});
  Car& free = track.SpawnCar("Sabia", {10, 0, 0});
  {
    eng::Runtime::Scope scope(track.Rt());
    owned.SetOwnershipSettings({true, eng::kServerClientId});
    free.SetOwnershipSettings({true, eng::kServerClientId});
    owned.SetPositionAndRotationFor(eng::kServerClientId, {0, 0.1f, 0}, {}, 0);
    free.SetPositionAndRotationFor(eng::kServerClientId, {10, 0.1f, 0}, {}, kFreeVehiclePersonalId);
  }
  track.Step(2);
  EXPECT_EQ(owned.SavePath(), "Sabia00RoleplayMode");
  EXPECT_EQ(free.SavePath(), "");
  EXPECT_FLOAT_EQ(owned.NV_FuelAmount.Value(), 0.25f);  // the stored tank
  EXPECT_FLOAT_EQ(free.NV_FuelAmount.Value(), 1.0f);    // a free car: full
  GarageVehicles& garage = GarageVehicles::Of(track.Rt());
  ASSERT_EQ(garage.allVehicles.count(0), 1u);
  EXPECT_EQ(garage.allVehicles[0].Get(), &owned);
  // Driving the free car writes nothing under the owned car's keys.
  CarDrivingControls& d = track.Driver(free);
  track.StepSeconds(1.5f);
  d.throttlePedal = 1;
  track.StepSeconds(2);
  EXPECT_FLOAT_EQ(stored.GetFloat("Sabia00RoleplayModeFuel"), 0.25f);
  EXPECT_FALSE(stored.HasKey("WheelSelected"));
  EXPECT_FALSE(stored.HasKey("Fuel"));
  // Removing the free car does not free the owned car's slot; removing the owned one does.
  { eng::Runtime::Scope scope(track.Rt()); track.Rt().Destroy(&free.GetGameObject()); }
  track.Step(2);
  EXPECT_EQ(garage.allVehicles.count(0), 1u);
  { eng::Runtime::Scope scope(track.Rt()); track.Rt().Destroy(&owned.GetGameObject()); }
  track.Step(2);
  EXPECT_EQ(garage.allVehicles.count(0), 0u);
}

TEST(VehicleFuel, TheCallFillsTheTankForThoseBesideIt) {
  CarTrack track;
  Car& car = track.SpawnCar("Jequitiba");
  eng::Runtime::Scope scope(track.Rt());
  car.NV_FuelAmount = 0.5f;
  car.AddFuelServerRpc(0.2f);  // the host owns it
  EXPECT_FLOAT_EQ(car.NV_FuelAmount.Value(), 0.7f);
  for (float bad : {0.0f, -0.3f, std::nanf(""), INFINITY}) car.AddFuelServerRpc(bad);
  EXPECT_FLOAT_EQ(car.NV_FuelAmount.Value(), 0.7f);
  car.AddFuelServerRpc(5);  // beyond a full tank: exactly full
  EXPECT_EQ(car.NV_FuelAmount.Value(), 1.0f);
}

TEST(VehicleDistant, WaitsForACharacterThenFlipsOncePerCrossing) {
  CarTrack track;
  Car& car = track.SpawnCar("Sabia", {0, 0, 0});
  int raised = 0;
  bool lastValue = true;
  car.onDistant.Add([&](bool d) {
    ++raised;
    lastValue = d;
  });
  // No local character yet: nothing to be far from.
  track.StepSeconds(1);
  EXPECT_EQ(raised, 0);
  EXPECT_FALSE(car.Distant());
  eng::GameObject& me = track.SpawnPlayer({30, 0, 0});
  track.StepSeconds(0.2f);
  EXPECT_EQ(raised, 0);
  for (float x : {61.0f, 59.0f, 61.0f, 62.0f}) {
    me.GetTransform().SetPosition({x, 0, 0});
    track.StepSeconds(0.2f);
  }
  EXPECT_EQ(raised, 3);  // out, in, out again
  EXPECT_TRUE(lastValue);
  EXPECT_TRUE(car.Distant());
}

TEST(CarBrakes, TakeAwayAtMostTheSpeedAndOnlyOnTheGround) {
  CarTrack track;
  Car& car = track.SpawnCar("Sabia", {0, 0, 0});
  track.StepSeconds(1);
  // Slow: the brake takes away a share of the speed each step and never pushes back.
  car.body->SetVelocity(car.GetTransform().Forward() * 3.0f);
  track.Step();
  car.input.SetBrake(1);
  const float v0 = ForwardSpeed(car);
  track.Step();
  const float v1 = ForwardSpeed(car);
  EXPECT_LT(v1, v0);
  EXPECT_GT(v1, v0 - car.brakeforce * CarTrack::kFrame - 0.05f);
  track.StepSeconds(3);
  EXPECT_NEAR(ForwardSpeed(car), 0.0f, 0.02f);
  // In the air neither brake acts and no brake torque is written.
  car.input.SetBrake(0);
  track.Step();
  for (eng::WheelCollider* w : car.wheelConfig.Colliders()) w->SetBrakeTorque(0);
  car.body->SetIsKinematic(true);
  car.GetTransform().SetPosition({0, 20, 0});
  track.Step();
  car.body->SetIsKinematic(false);
  car.body->SetVelocity(car.GetTransform().Forward() * 20.0f);
  car.input.SetBrake(1);
  track.Step();
  EXPECT_FALSE(car.FrontWheelBrakes);
  EXPECT_FALSE(car.RearWheelBrakes);
  EXPECT_NEAR(ForwardSpeed(car), 20.0f, 0.1f);
  for (eng::WheelCollider* w : car.wheelConfig.Colliders()) EXPECT_EQ(w->BrakeTorque(), 0);
}

TEST(CarDriver, LeavingSlowSetsTheHandbrake) {
  for (float speed : {3.0f, 5.0f}) {
    CarTrack track;
    Car& car = track.SpawnCar("Jequitiba", {0, 0, 0});
    CarDrivingControls& d = track.Driver(car);
    track.StepSeconds(1);
    car.body->SetVelocity(car.GetTransform().Forward() * speed);
    track.Step();
    d.Release();
    EXPECT_EQ(car.input.HandBrake, speed < kHandbrakeOnExitSpeed ? 1.0f : 0.0f) << speed;
  }
}

TEST(VehicleRules, RefuseWhatNoHonestOwnerWrites) {
  CarTrack track;
  Car& car = track.SpawnCar("Sabia");
  const auto& e = *car.engine.Get();
  EXPECT_TRUE(car.info.Accepts(VehicleInfo(30, {10, 1, 20}, {0, 0.38f, 0, 0.92f})));
  EXPECT_FALSE(car.info.Accepts(VehicleInfo(std::nanf(""), {}, {0, 0, 0, 1})));
  EXPECT_FALSE(car.info.Accepts(VehicleInfo(500, {}, {0, 0, 0, 1})));
  EXPECT_FALSE(car.info.Accepts(VehicleInfo(0, {1e6f, 0, 0}, {0, 0, 0, 1})));
  EXPECT_FALSE(car.info.Accepts(VehicleInfo(0, {}, {0, 0, 0, 0})));
  EXPECT_FALSE(car.NV_FuelAmount.Accepts(1.5f));
  EXPECT_FALSE(car.NV_FuelAmount.Accepts(-0.1f));
  EXPECT_FALSE(e.EngineRPM.Accepts(-1));
  EXPECT_FALSE(e.EngineRPM.Accepts(std::nanf("")));
  EXPECT_FALSE(e.EngineTemperature.Accepts(95));
  const WheelSpawner& w = *car.wheelSpawner.Get();
  EXPECT_FALSE(w.wheels.Accepts(static_cast<std::int16_t>(VehicleHolder::Instance()->wheels.size())));
  EXPECT_FALSE(w.wheels.Accepts(-1));
  EXPECT_FALSE(w.wheelSize.Accepts(40));
  EXPECT_FALSE(w.TireProfile.Accepts(120));
  EXPECT_FALSE(w.Suspension.Accepts(1.2f));
  EXPECT_TRUE(w.wheelSize.Accepts(17));
}

}  // namespace
}  // namespace game::test
