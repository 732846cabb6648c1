// The motorcycle's physical wheels: the contact reports of a wheel body, and the ray-cast
// wheel that holds a body at its radius above the ground.
#include <gtest/gtest.h>

#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Layers.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"
#include "game/Vehicles/Vehicle/Motorcycle/Wheels/BetterWheel.h"
#include "game/Vehicles/Vehicle/Motorcycle/Wheels/WheelController.h"

namespace game::test {
namespace {

struct Ground {
  eng::Runtime rt;
  Ground() {
    rt.AddSubsystem<eng::PhysicsWorld>();
    eng::Runtime::Scope scope(rt);
    rt.Build("Chao", [](eng::GameObject& g) {
      g.GetTransform().SetPosition({0, -0.5f, 0});
      g.AddComponent<eng::BoxCollider>().SetSize({40, 1, 40});
    });
  }
  void Step(int n) {
    for (int i = 0; i < n; ++i) rt.Step(0.02f);
  }
};

TEST(WheelController, ReportsItsContactsWhileItTouches) {
  Ground g;
  WheelController* wheel = nullptr;
  eng::Rigidbody* body = nullptr;
  g.rt.Build("Roda", [&](eng::GameObject& go) {
    go.GetTransform().SetPosition({0, 0.5f, 0});
    go.AddComponent<eng::SphereCollider>().SetRadius(0.3f);
    body = &go.AddComponent<eng::Rigidbody>();
    body->SetMass(10);
    wheel = &go.AddComponent<WheelController>();
    wheel->getInfo = true;
  });
  int reports = 0;
  wheel->CollisionStay.Add([&](const eng::Collision& c) { reports += c.Contacts.empty() ? 0 : 1; });
  g.Step(60);
  EXPECT_TRUE(wheel->isColliding);
  EXPECT_GT(reports, 10);
  EXPECT_EQ(body->MaxAngularVelocity(), eng::kInfinity);
  body->SetIsKinematic(true);
  body->GetTransform().SetPosition({0, 5, 0});
  g.Step(3);
  EXPECT_FALSE(wheel->isColliding);
}

TEST(BetterWheel, HoldsTheBodyAtItsRadiusAboveTheGround) {
  Ground g;
  eng::Rigidbody* body = nullptr;
  BetterWheel* wheel = nullptr;
  g.rt.Build("Corpo", [&](eng::GameObject& go) {
    go.SetLayer(eng::Layers::kVehicle);
    go.GetTransform().SetPosition({0, 0.8f, 0});
    body = &go.AddComponent<eng::Rigidbody>();
    body->SetMass(100);
    body->SetConstraints(eng::kFreezeRotation);
    eng::GameObject& w = g.rt.CreateObject("Roda", &go.GetTransform());
    w.SetLayer(eng::Layers::kVehicle);
    w.GetTransform().SetLocalPosition({0, -0.4f, 0});
    wheel = &w.AddComponent<BetterWheel>();
    wheel->radius = 0.3f;
  });
  // Falling in from above, it comes to rest with the wheel's centre 0.3 m up.
  body->SetVelocity({0.5f, -1, 0});
  g.Step(50);
  EXPECT_NEAR(wheel->GetTransform().Position().y, 0.3f, 0.03f);
  // The contact point does not slide: it stays where it came to rest.
  const float x = body->Position().x;
  g.Step(50);
  EXPECT_NEAR(body->Position().x, x, 0.01f);
  EXPECT_NEAR(wheel->GetTransform().Position().y, 0.3f, 0.03f);
}

}  // namespace
}  // namespace game::test
