#include <algorithm>
#include <cmath>
#include <random>
#include <string>

#include "PhysicsFixture.h"

namespace eng::test {
namespace {

// Along +x from the origin: a trigger (Water) at 3, a wall (Default) at 5, a car body
// (Vehicle, collider on a child) at 7 and a box on "Ignore Raycast" at 9.
struct QueryScene : PhysicsScene {
  Rigidbody* car = nullptr;
  QueryScene() {
    Box("Trigger", 3, Layers::kWater, true);
    Box("Wall", 5, Layers::kDefault, false);
    GameObject& c = Object("Car", {7, 0, 0});
    car = &c.AddComponent<Rigidbody>();
    car->SetIsKinematic(true);
    GameObject& shell = Object("Shell", {}, &c.GetTransform());
    shell.SetLayer(Layers::kVehicle);
    shell.AddComponent<BoxCollider>();
    Box("Ignored", 9, Layers::kIgnoreRaycast, false);
    Step();
  }
  void Box(const char* name, float x, int layer, bool trigger) {
    GameObject& go = Object(name, {x, 0, 0});
    go.SetLayer(layer);
    go.AddComponent<BoxCollider>().SetIsTrigger(trigger);
  }
};

struct QueryCase {
  const char* name;
  LayerMask mask;
  QueryTriggerInteraction triggers;
  std::vector<std::string> expected;  // nearest first
};

std::vector<std::string> Names(const std::vector<RaycastHit>& hits) {
  std::vector<std::string> out;
  for (const RaycastHit& h : hits) out.push_back(h.HitCollider->GetGameObject().Name());
  return out;
}

std::vector<std::string> Names(const std::vector<Collider*>& cols) {
  std::vector<std::string> out;
  for (const Collider* c : cols) out.push_back(c->GetGameObject().Name());
  return out;
}

class Queries : public ::testing::TestWithParam<QueryCase> {};

TEST_P(Queries, MaskAndTriggerFilterInEveryKind) {
  QueryScene s;
  const QueryCase& q = GetParam();
  const Vec3 o{0, 0, 0}, dir{1, 0, 0};
  const std::string first = q.expected.empty() ? "" : q.expected.front();
  const auto nearest = [&](bool found, const RaycastHit& h) { return found ? h.HitCollider->GetGameObject().Name() : ""; };

  RaycastHit hit;
  EXPECT_EQ(nearest(s.world.Raycast(o, dir, hit, 20, q.mask, q.triggers), hit), first) << "Raycast";
  EXPECT_EQ(Names(s.world.RaycastAll(o, dir, 20, q.mask, q.triggers)), q.expected) << "RaycastAll";
  EXPECT_EQ(nearest(s.world.SphereCast(o, 0.2f, dir, hit, 20, q.mask, q.triggers), hit), first) << "SphereCast";
  EXPECT_EQ(Names(s.world.SphereCastAll(o, 0.2f, dir, 20, q.mask, q.triggers)), q.expected) << "SphereCastAll";
  const Quat turned = Quat::AngleAxis(30, Vec3::Up());
  EXPECT_EQ(nearest(s.world.BoxCast(o, {0.2f, 0.2f, 0.2f}, dir, hit, turned, 20, q.mask, q.triggers), hit), first)
      << "BoxCast";
  EXPECT_EQ(Names(s.world.BoxCastAll(o, {0.2f, 0.2f, 0.2f}, dir, turned, 20, q.mask, q.triggers)), q.expected)
      << "BoxCastAll";
  // Overlaps come in collider order, which here is also the distance order.
  EXPECT_EQ(Names(s.world.OverlapBox({6, 0, 0}, {4, 1, 1}, Quat::Identity(), q.mask, q.triggers)), q.expected)
      << "OverlapBox";
  EXPECT_EQ(Names(s.world.OverlapSphere({6, 0, 0}, 3.4f, q.mask, q.triggers)), q.expected) << "OverlapSphere";
}

const LayerMask kWaterMask = Layers::GetMask("Water");

INSTANTIATE_TEST_SUITE_P(
    Table, Queries,
    ::testing::Values(
        QueryCase{"AllIgnoreTriggers", Layers::kAll, QueryTriggerInteraction::Ignore, {"Wall", "Shell", "Ignored"}},
        QueryCase{"AllWithTriggers", Layers::kAll, QueryTriggerInteraction::Collide, {"Trigger", "Wall", "Shell", "Ignored"}},
        QueryCase{"DefaultRaycastLayers", Layers::kDefaultRaycastLayers, QueryTriggerInteraction::Ignore, {"Wall", "Shell"}},
        QueryCase{"VehicleOnly", Layers::GetMask("Vehicle"), QueryTriggerInteraction::Collide, {"Shell"}},
        QueryCase{"WaterIgnoringTriggers", kWaterMask, QueryTriggerInteraction::Ignore, {}},
        QueryCase{"WaterWithTriggers", kWaterMask, QueryTriggerInteraction::Collide, {"Trigger"}},
        QueryCase{"NoMatchingLayer", Layers::GetMask("Human", "Hitbox"), QueryTriggerInteraction::Collide, {}}),
    [](const auto& info) { return info.param.name; });

TEST(Queries, HitDetails) {
  QueryScene s;
  RaycastHit hit;
  ASSERT_TRUE(s.world.Raycast({0, 0.2f, 0}, {2, 0, 0}, hit));  // direction need not be unit
  EXPECT_EQ(hit.Object()->Name(), "Wall");
  EXPECT_NEAR(hit.Distance, 4.5f, 1e-4f);
  EXPECT_NEAR(hit.Point.x, 4.5f, 1e-4f);
  EXPECT_NEAR(hit.Point.y, 0.2f, 1e-4f);
  EXPECT_NEAR(hit.Normal.x, -1, 1e-4f);
  EXPECT_EQ(hit.HitRigidbody, nullptr);

  ASSERT_TRUE(s.world.Raycast({0, 0, 0}, {1, 0, 0}, hit, 20, Layers::GetMask("Vehicle")));
  EXPECT_EQ(hit.HitRigidbody, s.car);
  EXPECT_NEAR(hit.Distance, 6.5f, 1e-4f);

  // Out of reach, zero direction, and starting inside the wall.
  EXPECT_FALSE(s.world.Raycast({0, 0, 0}, {1, 0, 0}, 4.4f));
  EXPECT_FALSE(s.world.Raycast({0, 0, 0}, {0, 0, 0}));
  ASSERT_TRUE(s.world.Raycast({5, 0, 0}, {1, 0, 0}, hit));
  EXPECT_EQ(hit.Object()->Name(), "Shell");

  // A sphere cast touches at its radius; an oriented box reaches further.
  ASSERT_TRUE(s.world.SphereCast({0, 0, 0}, 0.5f, {1, 0, 0}, hit));
  EXPECT_NEAR(hit.Distance, 4.0f, 0.02f);
  EXPECT_NEAR(hit.Point.x, 4.5f, 0.02f);
  RaycastHit turned;
  ASSERT_TRUE(s.world.BoxCast({0, 0, 0}, {0.5f, 0.5f, 0.5f}, {1, 0, 0}, turned, Quat::AngleAxis(45, Vec3::Up())));
  EXPECT_NEAR(turned.Distance, 4.5f - 0.7071f, 0.03f);

  // Queries see colliders added since the last step and miss disabled ones.
  s.Object("Late", {1, 0, 0}).AddComponent<SphereCollider>();
  ASSERT_TRUE(s.world.Raycast({0, 0, 0}, {1, 0, 0}, hit));
  EXPECT_EQ(hit.Object()->Name(), "Late");
  hit.HitCollider->SetEnabled(false);
  ASSERT_TRUE(s.world.Raycast({0, 0, 0}, {1, 0, 0}, hit));
  EXPECT_EQ(hit.Object()->Name(), "Wall");
  EXPECT_TRUE(s.world.CheckSphere({5, 0, 0}, 0.1f));
  EXPECT_FALSE(s.world.CheckSphere({5, 3, 0}, 0.1f));
}

// Rays against large boxes (a 1 km ground slab, a long turned wall, a plank on a moving body)
// hit every time, exactly where the box is, with its face's normal: a walker's short ground
// probes, long slanting shots and level ones alike.
TEST(Queries, RaysAgainstLargeBoxesHitExactly) {
  PhysicsScene s;
  GameObject& ground = s.Object("Ground", {0, -0.5f, 0});
  ground.AddComponent<BoxCollider>().SetSize({1000, 1, 1000});
  GameObject& wall = s.Object("Wall", {0, 20, 300});
  wall.GetTransform().SetRotation(Quat::AngleAxis(30, Vec3::Up()));
  wall.AddComponent<BoxCollider>().SetSize({800, 40, 2});
  GameObject& deck = s.Object("Deck", {0, 100, -300});
  Rigidbody& body = deck.AddComponent<Rigidbody>();
  body.SetIsKinematic(true);
  s.Object("Plank", {0, 0, 0}, &deck.GetTransform()).AddComponent<BoxCollider>().SetSize({600, 2, 50});
  s.Step();
  std::mt19937 random(3);
  std::uniform_real_distribution<float> u(-1, 1);
  auto name = [](const RaycastHit& h) { return h.HitCollider->GetGameObject().Name(); };
  int probeMisses = 0, slantMisses = 0, wallMisses = 0, plankMisses = 0, misplaced = 0;
  for (int i = 0; i < 2000; ++i) {
    RaycastHit hit;
    // A walker's ground probe: straight down, a few tenths of a metre.
    const Vec3 feet{u(random) * 499, 0.05f + (u(random) + 1) * 0.12f, u(random) * 499};
    if (!s.world.Raycast(feet, {0, -1, 0}, hit, 0.3f))
      ++probeMisses;
    else if (std::fabs(hit.Distance - feet.y) > 1e-3f || hit.Normal.y < 0.9999f)
      ++misplaced;
    // Down onto the ground from up to 800 m, at any slant that reaches it (the wall and the
    // deck may be in the way: then they are what it hits).
    const Vec3 from{u(random) * 400, 1 + (u(random) + 1) * (i % 2 ? 400 : 3), u(random) * 400};
    const Vec3 to{u(random) * 450, 0, u(random) * 450};
    if (!s.world.Raycast(from, to - from, hit, 2000)) {
      ++slantMisses;
    } else if (name(hit) == "Ground" &&
               (std::fabs(hit.Distance - Vec3::Distance(from, to)) > 0.01f || std::fabs(hit.Point.y) > 1e-3f)) {
      ++misplaced;
    }
    // Level at the turned wall, and up at the plank's underside.
    if (!s.world.Raycast({u(random) * 200, 1 + (u(random) + 1) * 15, 0}, {0, 0, 1}, hit, 2000) || name(hit) != "Wall")
      ++wallMisses;
    const Vec3 below{u(random) * 250, 50, -300 + u(random) * 20};
    if (!s.world.Raycast(below, {u(random) * 0.2f, 1, u(random) * 0.05f}, hit, 2000) || name(hit) != "Plank")
      ++plankMisses;
    else if (std::fabs(hit.Point.y - 99) > 1e-3f || hit.Normal.y > -0.9999f || hit.HitRigidbody != &body)
      ++misplaced;
  }
  EXPECT_EQ(probeMisses, 0);
  EXPECT_EQ(slantMisses, 0);
  EXPECT_EQ(wallMisses, 0);
  EXPECT_EQ(plankMisses, 0);
  EXPECT_EQ(misplaced, 0);
  // RaycastAll sees the ground and the plank once each on a ray through both.
  EXPECT_EQ(Names(s.world.RaycastAll({10, 150, -300}, {0, -1, 0}, 500)), (std::vector<std::string>{"Plank", "Ground"}));
  // Starting inside a box does not report it; beyond the reach is not a hit.
  EXPECT_FALSE(s.world.Raycast({0, -0.5f, 0}, {0, -1, 0}, 0.2f));
  EXPECT_FALSE(s.world.Raycast({0, 0.5f, 0}, {0, -1, 0}, 0.49f));
}

TEST(Queries, MovedStaticColliderIsFollowed) {
  QueryScene s;
  GameObject* wall = s.rt.Find("Wall");
  wall->GetTransform().SetPosition({5, 10, 0});
  s.world.SyncTransforms();
  RaycastHit hit;
  ASSERT_TRUE(s.world.Raycast({0, 10, 0}, {1, 0, 0}, hit));
  EXPECT_EQ(hit.Object(), wall);
  wall->GetTransform().SetLocalScale({4, 1, 1});
  s.Step();
  ASSERT_TRUE(s.world.Raycast({0, 10, 0}, {1, 0, 0}, hit));
  EXPECT_NEAR(hit.Distance, 3.0f, 1e-3f);
}

TEST(Queries, MeshGroundFromAboveOnly) {
  PhysicsScene s;
  MeshCollider& mesh = s.MeshGround(4, 5);
  s.Step();
  RaycastHit hit;
  ASSERT_TRUE(s.world.Raycast({1.3f, 5, -2.1f}, {0, -1, 0}, hit));
  EXPECT_EQ(hit.HitCollider, &mesh);
  EXPECT_NEAR(hit.Distance, 5, 1e-4f);
  EXPECT_NEAR(hit.Normal.y, 1, 1e-4f);
  EXPECT_GE(hit.TriangleIndex, 0);
  EXPECT_FALSE(s.world.Raycast({1.3f, -5, -2.1f}, {0, 1, 0}, hit));  // back faces are not solid
  EXPECT_EQ(s.world.OverlapSphere({0, 0.2f, 0}, 0.3f).size(), 1u);
}

TEST(Queries, MalformedMeshIsRefusedWithALogLine) {
  PhysicsScene s;
  LogCapture log;
  auto& mesh = s.Object("Bad").AddComponent<MeshCollider>();
  mesh.SetMesh({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {0, 1, 7});
  s.Step();
  EXPECT_TRUE(log.Contains("index 7 beyond 3 vertices"));
  EXPECT_FALSE(s.world.Raycast({0.2f, 1, 0.2f}, {0, -1, 0}));
  mesh.SetMesh({{0, 0, 0}, {0, 0, 1}, {1, 0, 0}}, {0, 1, 2});
  EXPECT_TRUE(s.world.Raycast({0.2f, 1, 0.2f}, {0, -1, 0}));
}

TEST(Layers, NamesAndMasks) {
  EXPECT_EQ(Layers::NameToLayer("Default"), 0);
  EXPECT_EQ(Layers::NameToLayer("Ignore Raycast"), 2);
  EXPECT_EQ(Layers::NameToLayer("Vehicle"), 6);
  EXPECT_EQ(Layers::NameToLayer("CreatePicture"), 10);
  EXPECT_EQ(Layers::NameToLayer("Nope"), -1);
  EXPECT_EQ(Layers::NameToLayer(""), -1);
  EXPECT_EQ(Layers::LayerToName(7), "Human");
  EXPECT_EQ(Layers::LayerToName(3), "");
  EXPECT_EQ(Layers::LayerToName(40), "");
  EXPECT_EQ(Layers::GetMask("Human", "Hitbox"), (1u << 7) | (1u << 8));
  LogCapture log;
  EXPECT_EQ(Layers::GetMask("Water", "Nope"), 1u << 4);
  EXPECT_TRUE(log.Contains("Nope"));
}

}  // namespace
}  // namespace eng::test
