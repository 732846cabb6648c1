/*
 * Prepares each new peer with physics, vehicle templates and a floor, then lets tests spawn a
 * catalogue car on the host and drive a peer's copy of it. The network object id returned by
 * SpawnCar ties the steps together, since DriverOn uses it to look up the car on the chosen peer.
 * Work on a peer's runtime is done inside a Scope for that runtime.
 */
#include "tests/game/support/VehicleRoom.h"

#include <vector>

#include "engine/core/Transform.h"
#include "engine/net/NetworkObject.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "game/GarageSystem/VehicleHolder.h"
#include "game/Vehicles/Vehicle/Car/Car.h"
#include "game/Vehicles/Vehicle/Car/CarDrivingControls.h"

namespace game::test {

void BuildVehicleFloor(eng::Runtime& rt, float size) {
  rt.Build("Chao", [&](eng::GameObject& ground) {
    const float cell = 50;
    // Whole cells only, and at least one: a size of 1000 gives 20 cells a side, 120 gives 2 (a 100
    // wide floor), and 30 still gives one cell of 50.
    const int n = std::max(1, static_cast<int>(size / cell));
    std::vector<eng::Vec3> v;
    std::vector<std::uint32_t> idx;
    for (int z = 0; z <= n; ++z)
      for (int x = 0; x <= n; ++x) v.push_back({(x - n * 0.5f) * cell, 0, (z - n * 0.5f) * cell});
    // Rows hold n + 1 vertices, one more than the cells. With n = 20, at(3, 2) is 2 * 21 + 3 = 45.
    const auto at = [&](int x, int z) { return static_cast<std::uint32_t>(z * (n + 1) + x); };
    for (int z = 0; z < n; ++z)
      for (int x = 0; x < n; ++x) {
        idx.insert(idx.end(), {at(x, z), at(x, z + 1), at(x + 1, z + 1)});
        idx.insert(idx.end(), {at(x, z), at(x + 1, z + 1), at(x + 1, z)});
      }
    ground.AddComponent<eng::MeshCollider>().SetMesh(std::move(v), std::move(idx));
  });
}

VehicleRoom::VehicleRoom(eng::MemoryNetworkConfig config) : RoomTest(config) {
  onPeerCreated = [](Peer& p) {
    eng::Runtime::Scope scope(*p.rt);
    p.rt->AddSubsystem<eng::PhysicsWorld>();
    RegisterVehicleTemplates(*p.rt);
    BuildVehicleFloor(*p.rt);
  };
}

std::uint64_t VehicleRoom::SpawnCar(const std::string& catalogueName, eng::ClientId owner, eng::Vec3 position,
                                    float yaw) {
  Peer& host = Host();
  eng::Runtime::Scope scope(*host.rt);
  const VehicleReference& entry = VehicleHolder::Instance()->GetVehicleByName(catalogueName);
  const eng::Quat rotation = eng::Quat::Euler(0, yaw, 0);
  eng::GameObject* go = host.rt->Instantiate(entry.vehicle, position + eng::Vec3{0, 0.05f, 0}, rotation);
  EXPECT_NE(go, nullptr);
  // EXPECT_NE records the failure but does not leave the function, so this return prevents the
  // null dereference below. Callers see 0 as the id.
  if (!go) return 0;
  auto* no = go->GetComponent<eng::NetworkObject>();
  EXPECT_TRUE(no->SpawnWithOwnership(owner, false));
  Car* car = go->GetComponent<Car>();
  car->SetOwnershipSettings(VehicleOwnership{true, owner});
  car->SetPositionAndRotationFor(owner, position + eng::Vec3{0, 0.05f, 0}, rotation, kFreeVehiclePersonalId);
  const std::uint64_t id = no->NetworkObjectId();
  StepSeconds(0.6f);  // it reaches everyone and settles on its wheels
  return id;
}

// Call it once the car has reached this peer, which SpawnCar's final stepping allows for. Each
// call builds another controls object.
CarDrivingControls& VehicleRoom::DriverOn(Peer& p, std::uint64_t car) {
  eng::Runtime::Scope scope(*p.rt);
  CarDrivingControls* out = nullptr;
  p.rt->Build("Motorista", [&](eng::GameObject& go) { out = &go.AddComponent<CarDrivingControls>(); });
  out->Drive(CarOn(p, car));
  return *out;
}

}  // namespace game::test
