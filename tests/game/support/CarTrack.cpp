/*
 * Hosts a single-peer world in which catalogue cars drive on a mesh ground under physics. The
 * constructor sets up the subsystems, registers the templates, builds the room and the ground and
 * then starts the host, which the spawn methods rely on. A test then spawns a car, gives it a
 * driver and steps the runtime. The references handed out point into that runtime, so they must
 * not be used after the track is gone.
 */
#include "tests/game/support/CarTrack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/core/Transform.h"
#include "engine/device/Device.h"
#include "engine/net/NetworkManager.h"
#include "engine/net/NetworkObject.h"
#include "engine/net/transport/MemoryTransport.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"
#include "game/GarageSystem/VehicleHolder.h"
#include "game/Online/ServerInstanceManager.h"
#include "game/Vehicles/Vehicle/Car/Car.h"
#include "game/Vehicles/Vehicle/Car/CarDrivingControls.h"
#include "tests/game/support/RoomFixture.h"

namespace game::test {

CarTrack::CarTrack(TrackOptions options) {
  eng::Runtime::Options o;
  o.name = "pista";
  rt_ = std::make_unique<eng::Runtime>(o);
  eng::Runtime& rt = *rt_;
  eng::Runtime::Scope scope(rt);
  eng::Device::Options d;
  d.inMemorySettings = true;
  device_ = &rt.AddSubsystem<eng::Device>(d);
  rt.AddSubsystem<eng::PhysicsWorld>();
  net_ = &rt.AddSubsystem<eng::NetworkManager>(rt);
  // The transport is built on network_, which is declared before rt_ and therefore destroyed after
  // the runtime that uses it.
  net_->SetTransport(std::make_unique<eng::MemoryTransport>(network_));
  RegisterVehicleTemplates(rt);
  RegisterTestTemplates(rt);
  rt.Build("Sala", [&](eng::GameObject& room) { room.AddComponent<ServerInstanceManager>().config.GameMode = options.mode; });
  // A triangle-mesh floor (ray casts against one huge box lose precision), its top at y = 0.
  rt.Build("Chao", [&](eng::GameObject& ground) {
    // The sign is flipped so that a positive slope rises towards +Z.
    ground.GetTransform().SetRotation(eng::Quat::Euler(-options.slopeDegrees, 0, 0));
    const float cell = 50;
    // Whole cells only: the default 600 by 5000 gives 12 by 100 cells, 620 would still give 12,
    // and a side under 50 gets one cell.
    const int nx = std::max(1, static_cast<int>(options.groundSize.x / cell));
    const int nz = std::max(1, static_cast<int>(options.groundSize.z / cell));
    std::vector<eng::Vec3> v;
    std::vector<std::uint32_t> idx;
    for (int z = 0; z <= nz; ++z)
      for (int x = 0; x <= nx; ++x) v.push_back({(x - nx * 0.5f) * cell, 0, (z - nz * 0.5f) * cell});
    // Vertices are stored row by row, nx + 1 to a row, so with 12 cells across at(0, 1) is 13.
    const auto at = [&](int x, int z) { return static_cast<std::uint32_t>(z * (nx + 1) + x); };
    for (int z = 0; z < nz; ++z)
      for (int x = 0; x < nx; ++x) {
        // Both triangles of a cell list their corners in the same turning order, which makes their
        // normals point up.
        idx.insert(idx.end(), {at(x, z), at(x, z + 1), at(x + 1, z + 1)});
        idx.insert(idx.end(), {at(x, z), at(x + 1, z + 1), at(x + 1, z)});
      }
    ground.AddComponent<eng::MeshCollider>().SetMesh(std::move(v), std::move(idx));
  });
  EXPECT_TRUE(net_->StartHost());
  Step(2);
}

CarTrack::~CarTrack() = default;

Car& CarTrack::SpawnCar(std::string_view catalogueName, eng::Vec3 position, float yaw) {
  eng::Runtime::Scope scope(*rt_);
  const VehicleReference& entry = VehicleHolder::Instance()->GetVehicleByName(catalogueName);
  // Starts 5 cm above the given point so the wheels drop onto the ground instead of starting
  // inside it; the 25 frames stepped below let the car settle.
  eng::GameObject* go = rt_->Instantiate(entry.vehicle, position + eng::Vec3{0, 0.05f, 0}, eng::Quat::Euler(0, yaw, 0));
  EXPECT_NE(go, nullptr);
  auto* no = go->GetComponent<eng::NetworkObject>();
  EXPECT_TRUE(no->SpawnWithOwnership(eng::kServerClientId, false));
  Car& car = *go->GetComponent<Car>();
  car.NV_FuelAmount = 1;
  StepSeconds(0.5f);
  return car;
}

CarDrivingControls& CarTrack::Driver(Car& car) {
  eng::Runtime::Scope scope(*rt_);
  CarDrivingControls* out = nullptr;
  // The running number gives each driver object its own name, and every call creates a new one.
  rt_->Build("Motorista " + std::to_string(++drivers_),
             [&](eng::GameObject& go) { out = &go.AddComponent<CarDrivingControls>(); });
  out->Drive(&car);
  return *out;
}

eng::GameObject& CarTrack::SpawnPlayer(eng::Vec3 position) {
  eng::Runtime::Scope scope(*rt_);
  eng::GameObject* go = rt_->Instantiate("TestCharacter", position);
  EXPECT_NE(go, nullptr);
  EXPECT_TRUE(go->GetComponent<eng::NetworkObject>()->SpawnAsPlayerObject(eng::kServerClientId, false));
  Step(2);
  return *go;
}

void CarTrack::Step(int frames) {
  for (int i = 0; i < frames; ++i) rt_->Step(kFrame);
}

// Tests the condition before each step, so one that already holds costs no frame, and once more
// after the time is up, so the last step still counts.
bool CarTrack::StepUntil(const std::function<bool()>& done, float maxSeconds) {
  const double until = Time() + maxSeconds;
  while (Time() < until) {
    if (done()) return true;
    Step();
  }
  return done();
}

double CarTrack::Time() const { return rt_->Time().GameTime(); }

// Projects the velocity on the heading: reversing is negative, sideways sliding adds nothing, and
// a car without a body reads 0.
float ForwardSpeed(const Car& car) {
  const eng::Rigidbody* b = car.body.Get();
  return b ? eng::Vec3::Dot(b->Velocity(), car.GetTransform().Forward()) : 0.0f;
}

}  // namespace game::test
