// Cost of one 50 Hz physics step with 150 four-wheel vehicles and 64 capsule characters on a
// triangle-mesh ground.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "engine/core/Runtime.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/WheelCollider.h"

namespace {

using namespace eng;

// Sets up a scene of driving cars and walking capsules on a rolling mesh, then times it one step
// at a time. The constructor makes the ground, the cars and the characters, sets torque and
// steering once, and runs 100 steps (2 s of simulated time) so that the spawned bodies have landed
// and are moving before timing starts. Step sets each walker's velocity anew and then advances the
// runtime. The world reference is initialised from rt, so rt must stay declared before it; wheels
// and walkers are plain pointers that own nothing.
struct City {
  Runtime rt;
  PhysicsWorld& world = rt.AddSubsystem<PhysicsWorld>();
  std::vector<WheelCollider*> wheels;
  std::vector<Rigidbody*> walkers;

  City(int vehicles, int characters) {
    // 600 m square of 4 m cells with a gentle swell: 45,000 triangles.
    const int cells = 150;
    // 150 * 4 * 0.5 = 300, which centres the square on the origin.
    const float cell = 4, half = cells * cell * 0.5f;
    std::vector<Vec3> v;
    std::vector<std::uint32_t> idx;
    for (int z = 0; z <= cells; ++z)
      for (int x = 0; x <= cells; ++x) {
        const float px = x * cell - half, pz = z * cell - half;
        v.push_back({px, 0.3f * std::sin(px * 0.05f) * std::cos(pz * 0.05f), pz});
      }
    // Row by row with 151 vertices to a row, one more than the cells: at(2, 1) is 153. It must
    // match the order in which the vertices were pushed.
    const auto at = [&](int x, int z) { return static_cast<std::uint32_t>(z * (cells + 1) + x); };
    for (int z = 0; z < cells; ++z)
      for (int x = 0; x < cells; ++x) {
        // Both triangles of a cell share the diagonal and wind the same way, so their normals both
        // point up.
        idx.insert(idx.end(), {at(x, z), at(x, z + 1), at(x + 1, z + 1)});
        idx.insert(idx.end(), {at(x, z), at(x + 1, z + 1), at(x + 1, z)});
      }
    rt.CreateObject("City").AddComponent<MeshCollider>().SetMesh(std::move(v), std::move(idx));

    for (int i = 0; i < vehicles; ++i) {
      GameObject& car = rt.CreateObject("Car");
      car.SetLayer(Layers::kVehicle);
      // Rows of 15, 30 m apart in x and 45 m in z: car 16 stands at x = -195, z = -180.
      car.GetTransform().SetPosition({-225.0f + (i % 15) * 30.0f, 1.0f, -225.0f + (i / 15) * 45.0f});
      auto& rb = car.AddComponent<Rigidbody>();
      rb.SetMass(1200);
      GameObject& body = rt.CreateObject("Body", &car.GetTransform());
      body.SetLayer(Layers::kVehicle);
      body.GetTransform().SetLocalPosition({0, 0.45f, 0});
      body.AddComponent<BoxCollider>().SetSize({1.8f, 0.5f, 4.2f});
      rb.SetCenterOfMass({0, 0.25f, 0});
      // The boarding volume every vehicle carries, sensing characters only.
      auto& near = car.AddComponent<SphereCollider>();
      near.SetRadius(8);
      near.SetIsTrigger(true);
      // Excludes every layer but the characters' own.
      near.SetExcludeLayers(~Layers::Bit(Layers::kHuman));
      // The order matters: indices 0 and 1 are the rear pair, 2 and 3 the front, and the driving
      // set-up below relies on it.
      const Vec3 pos[4] = {{-0.8f, 0.1f, -1.3f}, {0.8f, 0.1f, -1.3f}, {-0.8f, 0.1f, 1.3f}, {0.8f, 0.1f, 1.3f}};
      for (int k = 0; k < 4; ++k) {
        GameObject& w = rt.CreateObject("Wheel", &car.GetTransform());
        w.SetLayer(Layers::kVehicle);
        w.GetTransform().SetLocalPosition(pos[k]);
        auto& wc = w.AddComponent<WheelCollider>();
        wc.SetRadius(0.32f);
        wc.SetSuspensionDistance(0.2f);
        wheels.push_back(&wc);
      }
    }
    for (int i = 0; i < characters; ++i) {
      GameObject& c = rt.CreateObject("Character");
      c.SetLayer(Layers::kHuman);
      c.GetTransform().SetPosition({-80.0f + (i % 8) * 20.0f, 0.5f, -80.0f + (i / 8) * 20.0f});
      auto& cap = c.AddComponent<CapsuleCollider>();
      cap.SetRadius(0.3f);
      cap.SetHeight(1.5f);
      cap.SetCenter({0, 1.05f, 0});
      auto& rb = c.AddComponent<Rigidbody>();
      rb.SetMass(70);
      // Keeps the capsule upright, as nothing else here balances it.
      rb.SetConstraints(kFreezeRotation);
      rb.SetCollisionDetection(CollisionDetectionMode::Continuous);
      walkers.push_back(&rb);
    }
    // Everyone on the move: cars circle, characters walk.
    for (std::size_t i = 0; i < wheels.size(); ++i) {
      // Wheels were added four to a car, so this recovers the position index: the rear pair drives
      // and the front pair steers.
      const int k = static_cast<int>(i % 4);
      if (k < 2) wheels[i]->SetMotorTorque(250);
      if (k >= 2) wheels[i]->SetSteerAngle(12);
    }
    for (int s = 0; s < 100; ++s) Step();
  }

  void Step() {
    for (std::size_t i = 0; i < walkers.size(); ++i) {
      const float a = static_cast<float>(rt.Time().FrameCount()) * 0.01f + static_cast<float>(i);
      Vec3 v = walkers[i]->Velocity();
      // Walks at 1.4 m/s in a slowly turning direction, offset by one radian per walker. The
      // vertical speed is kept so that falling and ground contact still work.
      walkers[i]->SetVelocity({1.4f * std::cos(a), v.y, 1.4f * std::sin(a)});
    }
    rt.Step(0.02f);
  }
};

void BM_PhysicsStep_150Vehicles64Characters(benchmark::State& state) {
  City city(150, 64);
  for (auto _ : state) city.Step();
  state.counters["bodies"] = static_cast<double>(city.world.BodyCount());
}
BENCHMARK(BM_PhysicsStep_150Vehicles64Characters)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace
