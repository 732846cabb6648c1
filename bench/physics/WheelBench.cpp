// Wheel colliders: what a step of 100 four-wheel cars costs per wheel, and how the tyres
// behave (the figures a change to the tyre solver must keep).
//   Wheels/Step      one 50 Hz step of 100 cars on flat ground, a quarter each accelerating
//                    hard (wheelspin), braking hard (locked wheels), cornering at speed and
//                    cruising; reported per wheel.
//   Wheels/Behaviour the scenes of the wheel tests, measured: 0-100 km/h, a stop from
//                    72 km/h, yaw over 4 s at 10° of steer, drift of a braked car on a 12 %
//                    slope, and the grip at a 30° slip angle (one iteration; the counters
//                    are the figures).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Layers.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/WheelCollider.h"

namespace {

using namespace eng;

struct Scene {
  Runtime rt;
  PhysicsWorld& world = rt.AddSubsystem<PhysicsWorld>();
  explicit Scene(Vec3 ground = {2000, 1, 2000}) {
    GameObject& g = rt.CreateObject("Ground");
    g.GetTransform().SetPosition({0, -0.5f, 0});
    g.AddComponent<BoxCollider>().SetSize(ground);
  }
  void Step(int n = 1) {
    for (int i = 0; i < n; ++i) rt.Step(0.02f);
  }
};

// The wheel tests' saloon: 1,200 kg, wheels of 0.32 m on a 2.6 m wheelbase, rear drive.
struct Car {
  Rigidbody* rb;
  WheelCollider* w[4];
  Car(Scene& s, Vec3 pos) {
    GameObject& root = s.rt.CreateObject("Car");
    root.SetLayer(Layers::kVehicle);
    root.GetTransform().SetPosition(pos);
    rb = &root.AddComponent<Rigidbody>();
    rb->SetMass(1200);
    GameObject& body = s.rt.CreateObject("Body", &root.GetTransform());
    body.SetLayer(Layers::kVehicle);
    body.GetTransform().SetLocalPosition({0, 0.45f, 0});
    body.AddComponent<BoxCollider>().SetSize({1.8f, 0.5f, 4.2f});
    rb->SetCenterOfMass({0, 0.25f, 0.1f});
    const Vec3 at[4] = {{-0.8f, 0.1f, -1.3f}, {0.8f, 0.1f, -1.3f}, {-0.8f, 0.1f, 1.3f}, {0.8f, 0.1f, 1.3f}};
    for (int i = 0; i < 4; ++i) {
      GameObject& go = s.rt.CreateObject("Wheel", &root.GetTransform());
      go.SetLayer(Layers::kVehicle);
      go.GetTransform().SetLocalPosition(at[i]);
      w[i] = &go.AddComponent<WheelCollider>();
      w[i]->SetRadius(0.32f);
      w[i]->SetSuspensionDistance(0.2f);
      w[i]->SetSuspensionSpring({35000, 4500, 0.5f});
    }
  }
  Vec3 Forward() const { return rb->GetTransform().Forward(); }
  float Speed() const { return Vec3::Dot(rb->Velocity(), Forward()); }
  void Drive(float t) { w[0]->SetMotorTorque(t), w[1]->SetMotorTorque(t); }
  void Brake(float t) {
    for (WheelCollider* x : w) x->SetBrakeTorque(t);
  }
  void Steer(float d) { w[2]->SetSteerAngle(d), w[3]->SetSteerAngle(d); }
};

float Yaw(const Car& c) { return c.rb->Rotation().EulerAngles().y; }

void BM_WheelsStep(benchmark::State& state) {
  Log::SetEcho(false);
  Scene s;
  std::vector<std::unique_ptr<Car>> cars;
  for (int i = 0; i < 100; ++i) cars.push_back(std::make_unique<Car>(s, Vec3((i % 10) * 40.0f - 200, 0.4f, (i / 10) * 60.0f - 300)));
  s.Step(50);
  for (std::size_t i = 0; i < cars.size(); ++i) {
    Car& c = *cars[i];
    c.rb->SetVelocity(c.Forward() * (i % 4 == 0 ? 0.0f : 15.0f));
  }
  s.Step(10);
  auto drive = [&] {
    for (std::size_t i = 0; i < cars.size(); ++i) {
      Car& c = *cars[i];
      switch (i % 4) {
        case 0: c.Drive(1500); break;                        // spinning the rear wheels
        case 1: c.Brake(c.Speed() > 1 ? 3000.0f : 0.0f); break;  // locked, sliding
        case 2: c.Drive(300), c.Steer(20); break;             // cornering
        case 3: c.Drive(150); break;                         // cruising
      }
      if (c.rb->Position().Magnitude() > 900) c.rb->GetTransform().SetPosition({0, 0.4f, 0});
    }
  };
  drive();
  s.Step(5);
  for (auto _ : state) {
    drive();
    s.Step();
  }
  state.counters["wheels"] = 400;
  state.counters["us_per_wheel"] =
      benchmark::Counter(400.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  Log::SetEcho(true);
}
BENCHMARK(BM_WheelsStep)->Name("Wheels/Step")->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void BM_WheelsBehaviour(benchmark::State& state) {
  Log::SetEcho(false);
  for (auto _ : state) {
    {  // 0 to 100 km/h at 450 N·m per rear wheel
      Scene s({400, 1, 1200});
      Car car(s, {0, 0.4f, -550});
      s.Step(50);
      car.Drive(450);
      int steps = 0;
      while (car.Speed() < 100 / 3.6f && steps < 1500) s.Step(), ++steps;
      state.counters["accel_0_100_s"] = steps * 0.02;
      state.counters["accel_drift_x_m"] = car.rb->Position().x;
      const float roadRpm = car.Speed() / (2 * kPi * 0.32f) * 60;
      state.counters["accel_rear_rpm_over_road"] = car.w[0]->Rpm() / roadRpm;
    }
    {  // braking from 72 km/h with 1,500 N·m per wheel
      Scene s({400, 1, 400});
      Car car(s, {0, 0.4f, -150});
      s.Step(50);
      car.rb->SetVelocity(car.Forward() * 20);
      s.Step(25);
      const Vec3 start = car.rb->Position();
      car.Brake(1500);
      int steps = 0;
      while (car.Speed() > 0.05f && steps < 1000) s.Step(), ++steps;
      state.counters["brake_72_s"] = steps * 0.02;
      state.counters["brake_72_m"] = Vec3::Distance(car.rb->Position(), start);
    }
    {  // 10° of steer at 10 m/s for 4 s
      Scene s({400, 1, 400});
      Car car(s, {0, 0.4f, 0});
      s.Step(50);
      car.rb->SetVelocity(car.Forward() * 10);
      s.Step(25);
      car.Drive(120);
      car.Steer(10);
      float turned = 0, last = Yaw(car);
      for (int i = 0; i < 200; ++i) {
        s.Step();
        turned += DeltaAngle(last, Yaw(car));
        last = Yaw(car);
      }
      state.counters["turn_yaw_4s_deg"] = turned;
      state.counters["turn_speed_end"] = car.Speed();
    }
    {  // braked on a 12 % slope for 5 s
      Scene s({200, 1, 200});
      Car car(s, {0, 0.4f, 0});
      car.Brake(800);
      s.Step(50);
      const float a = std::atan(0.12f);
      s.world.SetGravity({0, -9.81f * std::cos(a), -9.81f * std::sin(a)});
      s.Step(50);
      const Vec3 held = car.rb->Position();
      s.Step(250);
      state.counters["slope_drift_mm"] = Vec3::Distance(car.rb->Position(), held) * 1000;
    }
    {  // sliding sideways at 30° of slip: the lateral grip
      Scene s({400, 1, 400});
      Car car(s, {0, 0.4f, 0});
      s.Step(50);
      const Vec3 v = car.rb->GetTransform().TransformDirection(Vec3(std::sin(30 * kDeg2Rad), 0, std::cos(30 * kDeg2Rad)) * 15);
      car.rb->SetVelocity(v);
      car.rb->SetAngularVelocity({});
      s.Step(1);
      float lateral = 0;
      for (WheelCollider* w : car.w) {
        WheelHit h;
        if (w->GetGroundHit(h)) lateral += h.SidewaysSlip;
      }
      const Vec3 v1 = car.rb->Velocity();
      s.Step(5);
      state.counters["slide_decel_ms2"] = (v1 - car.rb->Velocity()).Magnitude() / 0.1;
      state.counters["slide_sideways_slip"] = lateral / 4;
    }
  }
  Log::SetEcho(true);
}
BENCHMARK(BM_WheelsBehaviour)->Name("Wheels/Behaviour")->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
