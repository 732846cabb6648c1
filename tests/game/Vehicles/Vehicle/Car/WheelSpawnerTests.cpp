// A car's wheels: collider size from the rim and the tyre, the compact bytes the others read,
// the drawn wheels rebuilt per wheel model, and the stored settings read only under the
// car's own save path.
#include <gtest/gtest.h>

#include "engine/core/Transform.h"
#include "engine/device/Device.h"
#include "engine/render/LODGroup.h"
#include "game/GarageSystem/VehicleHolder.h"
#include "game/Vehicles/Vehicle/Car/Car.h"
#include "game/Vehicles/Vehicle/Car/CarDrivingControls.h"
#include "game/Vehicles/Vehicle/Car/WheelSpawner.h"
#include "tests/game/support/CarTrack.h"

namespace game::test {
namespace {

TEST(WheelSpawner, ColliderRadiusFollowsTheRimAndTheProfile) {
  EXPECT_NEAR(WheelSpawner::ColliderRadius(75, 14), 0.2235f * 14 / 15, 1e-4f);
  EXPECT_NEAR(WheelSpawner::ColliderRadius(75, 15), 0.2235f, 1e-4f);  // the collider's reference
  EXPECT_NEAR(WheelSpawner::ColliderRadius(100, 15), 0.208f, 1e-4f);
  EXPECT_NEAR(WheelSpawner::ColliderRadius(0, 15), 0.27f, 1e-4f);
}

TEST(WheelSpawner, DrawnWheelsFitTheCollidersAndAreRebuiltPerModel) {
  CarTrack track;
  Car& car = track.SpawnCar("Jequitiba");
  WheelSpawner& w = *car.wheelSpawner.Get();
  // Scale 1 at 14 inches: the model's 17-inch rims are 17/14 of it.
  const eng::Transform* drawn = w.wheelConfig.wheels[0].Get();
  ASSERT_NE(drawn, nullptr);
  EXPECT_NEAR(drawn->LocalScale().x, 17.0f / 14.0f, 1e-4f);
  EXPECT_NEAR(car.wheelConfig.LeftRear->Radius(), WheelSpawner::ColliderRadius(55, 17), 1e-4f);
  // The drawn wheel stands on the collider's contact.
  eng::Vec3 pose;
  eng::Quat rot;
  car.wheelConfig.LeftRear->GetWorldPose(pose, rot);
  EXPECT_LT(eng::Vec3::Distance(drawn->Position(), pose), 0.01f);
  // Another model: the four old wheels go, four new ones come, the detail levels follow.
  const eng::Ref<eng::Transform> old = w.wheelConfig.wheels[0];
  const std::size_t level0 = car.GetComponent<eng::LODGroup>()->GetLODs()[0].Renderers.size();
  {
    eng::Runtime::Scope scope(track.Rt());
    w.wheels = static_cast<std::int16_t>((w.wheels.Value() + 1) % VehicleHolder::Instance()->wheels.size());
  }
  track.Step(2);
  EXPECT_FALSE(old.Valid());
  ASSERT_NE(w.wheelConfig.wheels[0].Get(), nullptr);
  EXPECT_NE(w.wheelConfig.wheels[0], old);
  EXPECT_EQ(car.GetComponent<eng::LODGroup>()->GetLODs()[0].Renderers.size(), level0);
  // A bigger rim and a thinner tyre grow the collider.
  {
    eng::Runtime::Scope scope(track.Rt());
    w.wheelSize = 19;
    w.TireProfile = 35;
  }
  EXPECT_NEAR(car.wheelConfig.RightFront->Radius(), WheelSpawner::ColliderRadius(35, 19), 1e-4f);
  EXPECT_NEAR(w.wheelConfig.wheels[3]->LocalScale().x, 19.0f / 14.0f, 1e-4f);
}

TEST(WheelSpawner, EncodesSteeringAndTravelForTheOthers) {
  CarTrack track;
  Car& car = track.SpawnCar("Sabia");
  WheelSpawner& w = *car.wheelSpawner.Get();
  for (const auto& [steer, byte] : std::vector<std::pair<float, int>>{{1, 255}, {-1, 0}, {0, 128}, {0.5f, 192}}) {
    car.input.Steering = steer;
    track.Step();
    EXPECT_EQ(w.steering.Value(), byte) << steer;
  }
  // At rest the wheels hang below their origins by the spring's share of the travel.
  const float travel = car.wheelConfig.LeftRear->SuspensionDistance() - car.wheelConfig.LeftRear->Compression();
  EXPECT_NEAR(w.Suspension0.Value(), 128 - travel * 64, 1.5f);
}

TEST(WheelSpawner, StoredSettingsWaitForTheSavePath) {
  CarTrack track;
  eng::StoredSettings& s = track.Device().Settings();
  // Bare keys (what reading before the save path would have found) and the car's own.
  s.SetInt("WheelSize", 10);
  s.SetInt("Sabia00FreeModeWheelSize", 19);
  s.SetFloat("Sabia00FreeModeSuspension", 0.8f);
  Car& car = track.SpawnCar("Sabia");
  WheelSpawner& w = *car.wheelSpawner.Get();
  EXPECT_EQ(w.wheelSize.Value(), 17);  // the model's own until placed
  {
    eng::Runtime::Scope scope(track.Rt());
    car.SetOwnershipSettings({true, eng::kServerClientId});
    car.SetPositionAndRotationFor(eng::kServerClientId, {0, 0.1f, 0}, {}, 0);
  }
  track.Step(2);
  EXPECT_EQ(w.wheelSize.Value(), 19);
  EXPECT_FLOAT_EQ(w.Suspension.Value(), 0.8f);
  {
    eng::Runtime::Scope scope(track.Rt());
    w.TireProfile = 45;
  }
  EXPECT_FLOAT_EQ(s.GetFloat("Sabia00FreeModeTireProfile"), 45);
  EXPECT_FALSE(s.HasKey("TireProfile"));
  EXPECT_EQ(s.GetInt("WheelSize"), 10);  // untouched
}

}  // namespace
}  // namespace game::test
