// What the world takes in from Transforms between steps: only what changed, query-only
// bodies when a query looks at them, and nested bodies that moved with their parents.
#include <algorithm>

#include "PhysicsFixture.h"

namespace eng::test {
namespace {

// A put-away ragdoll: three kinematic bones under an animated root, each a body whose
// collider touches nothing, overlapping one another and a walking capsule.
struct PutAwayRagdoll {
  GameObject& root;
  Rigidbody* bones[3];
  Rigidbody* capsule;

  explicit PutAwayRagdoll(PhysicsScene& s)
      : root(s.Object("Character", {0, 0, 0})) {
    root.AddComponent<CapsuleCollider>().SetCenter({0, 1, 0});
    capsule = &root.AddComponent<Rigidbody>();
    capsule->SetConstraints(kFreezeRotation);
    Transform* parent = &root.GetTransform();
    for (int i = 0; i < 3; ++i) {
      GameObject& bone = s.Object("Bone", {0, i == 0 ? 0.9f : 0.4f, 0}, parent);
      bone.SetLayer(Layers::kHitbox);
      auto& box = bone.AddComponent<BoxCollider>();
      box.SetSize({0.4f, 0.5f, 0.3f});
      box.SetExcludeLayers(Layers::kAll);
      bones[i] = &bone.AddComponent<Rigidbody>();
      bones[i]->SetIsKinematic(true);
      parent = &bone.GetTransform();
    }
  }
  // Moves every bone as an animator would.
  void Pose(float lean) {
    for (Rigidbody* b : bones) b->GetTransform().SetLocalRotation(Quat::Euler(lean, 0, 0));
  }
  void Activate() {
    for (Rigidbody* b : bones) {
      b->SetIsKinematic(false);
      b->GetGameObject().GetComponent<BoxCollider>()->SetExcludeLayers(Layers::kNone);
    }
  }
};

TEST(QueryOnlyBodies, CostNoPairsYetQueriesSeeThemWhereTheyAre) {
  PhysicsScene s;
  s.Ground();
  PutAwayRagdoll doll(s);
  s.Step(5);
  EXPECT_EQ(s.world.QueryOnlyBodyCount(), 3u);
  // The capsule on the ground is the one pair; the bones touch nothing and pair with nothing.
  EXPECT_EQ(s.world.BroadphasePairCount(), 1u);

  // The character walks on and the animation moves the bones every frame: a shot across
  // where the upper bone now is finds it, one at the old place does not.
  for (int f = 0; f < 20; ++f) {
    doll.root.GetTransform().SetPosition({0.1f * static_cast<float>(f + 1), 0, 0});
    doll.Pose(static_cast<float>(f));
    s.Step();
  }
  EXPECT_EQ(s.world.BroadphasePairCount(), 1u);
  const LayerMask hitboxes = Layers::Bit(Layers::kHitbox);
  const Vec3 top = doll.bones[2]->GetTransform().TransformPoint({0, 0.1f, 0});
  RaycastHit hit;
  ASSERT_TRUE(s.world.Raycast(top + Vec3(-5, 0, 0), Vec3::Right(), hit, 10, hitboxes));
  EXPECT_EQ(hit.HitRigidbody, doll.bones[2]);
  EXPECT_FALSE(s.world.Raycast({0, top.y, -5}, Vec3::Forward(), 10, hitboxes));
  // Moved after the step, seen after SyncTransforms (as every collider is).
  doll.root.GetTransform().SetPosition({0, 0, 30});
  s.world.SyncTransforms();
  EXPECT_TRUE(s.world.Raycast(doll.bones[0]->GetTransform().Position() + Vec3(-5, 0, 0), Vec3::Right(), 10, hitboxes));

  // Thrown (the walking capsule put away): the bones are simulated and collide again, and
  // fall onto the ground.
  const float before = doll.bones[0]->Position().y;
  doll.root.GetComponent<CapsuleCollider>()->SetEnabled(false);
  doll.Activate();
  s.Step();
  EXPECT_EQ(s.world.QueryOnlyBodyCount(), 0u);
  s.Step(100);
  EXPECT_LT(doll.bones[0]->Position().y, before - 0.3f);
  EXPECT_GT(doll.bones[0]->Position().y, -0.5f);  // on the ground, not through it
  EXPECT_GT(s.world.BroadphasePairCount(), 1u);
}

// A crowd of put-away ragdolls, bones posed and scaled a little differently each, spread over
// a field; `seed` places them.
struct Crowd {
  std::vector<std::unique_ptr<PutAwayRagdoll>> dolls;
  Crowd(PhysicsScene& s, unsigned seed) {
    unsigned x = seed;
    const auto next = [&x] {
      x = x * 1664525u + 1013904223u;
      return static_cast<float>(x >> 8) / static_cast<float>(1u << 24);
    };
    for (int i = 0; i < 40; ++i) {
      auto d = std::make_unique<PutAwayRagdoll>(s);
      d->root.GetTransform().SetPosition({next() * 60 - 30, 0, next() * 60 - 30});
      d->root.GetTransform().SetRotation(Quat::Euler(0, next() * 360, 0));
      d->Pose(next() * 40 - 20);
      d->bones[1]->GetTransform().SetLocalScale({1 + next(), 1, 1});
      dolls.push_back(std::move(d));
    }
  }
};

TEST(QueryOnlyBodies, AreBuiltOnlyWhenAQueryComesNearAndEveryQuerySeesTheSame) {
  // The same crowd twice: in one every bone is built up front (a query over the whole field),
  // in the other only what the queries come near. Every query answers the same in both.
  PhysicsScene lazy, eager;
  lazy.Ground();
  eager.Ground();
  Crowd a(lazy, 7), b(eager, 7);
  lazy.Step(3);
  eager.Step(3);
  const LayerMask hitboxes = Layers::Bit(Layers::kHitbox);
  EXPECT_EQ(lazy.world.ParkedBodyCount(), 120u);
  EXPECT_EQ(eager.world.OverlapBox({0, 0, 0}, {100, 100, 100}, Quat::Identity(), hitboxes).size(), 120u);
  EXPECT_EQ(eager.world.ParkedBodyCount(), 0u);
  // Queries that do not look at the bones' layer, or look far from them, build nothing.
  EXPECT_FALSE(lazy.world.Raycast({0, 50, 0}, Vec3::Down(), 10, Layers::kAll));
  lazy.world.Raycast({0, 5, 0}, Vec3::Down(), 10, Layers::kAll & ~hitboxes);
  lazy.world.OverlapSphere({500, 0, 500}, 3, hitboxes);
  EXPECT_EQ(lazy.world.ParkedBodyCount(), 120u);

  unsigned x = 99;
  const auto next = [&x] {
    x = x * 1664525u + 1013904223u;
    return static_cast<float>(x >> 8) / static_cast<float>(1u << 24);
  };
  const auto same = [](const RaycastHit& h1, bool ok1, const RaycastHit& h2, bool ok2) {
    ASSERT_EQ(ok1, ok2);
    if (!ok1) return;
    EXPECT_EQ(h1.HitCollider->GetGameObject().GetTransform().Position(),
              h2.HitCollider->GetGameObject().GetTransform().Position());
    EXPECT_EQ(h1.Point, h2.Point);
    EXPECT_EQ(h1.Distance, h2.Distance);
  };
  // Short rays that graze a bone's edge, well away from its centre: the first query near it.
  for (std::size_t i = 30; i < 35; ++i)
    for (int k = 0; k < 3; ++k) {
      const Transform& t1 = a.dolls[i]->bones[k]->GetTransform();
      const Transform& t2 = b.dolls[i]->bones[k]->GetTransform();
      RaycastHit h1, h2;
      const Vec3 from = t1.TransformPoint({0.6f, 0.2f, 0.1f}), to = t1.TransformPoint({0.19f, 0.2f, 0.1f});
      ASSERT_EQ(from, t2.TransformPoint({0.6f, 0.2f, 0.1f}));
      const bool ok1 = lazy.world.Raycast(from, to - from, h1, (to - from).Magnitude(), hitboxes);
      const bool ok2 = eager.world.Raycast(from, to - from, h2, (to - from).Magnitude(), hitboxes);
      EXPECT_TRUE(ok2);
      same(h1, ok1, h2, ok2);
    }
  int hits = 0;
  for (int q = 0; q < 300; ++q) {
    // Around the first thirty: the last five are far from most queries.
    const Vec3 target = a.dolls[static_cast<std::size_t>(next() * 30)]->root.GetTransform().Position();
    const Vec3 at = target + Vec3(next() * 6 - 3, next() * 2.5f, next() * 6 - 3);
    const Vec3 dir = target + Vec3(next() - 0.5f, 0.5f + next(), next() - 0.5f) - at;
    const float length = 1 + next() * 8;
    RaycastHit h1, h2;
    switch (q % 4) {
      case 0: {
        const bool ok1 = lazy.world.Raycast(at, dir, h1, length, hitboxes);
        const bool ok2 = eager.world.Raycast(at, dir, h2, length, hitboxes);
        same(h1, ok1, h2, ok2);
        hits += ok1;
        break;
      }
      case 1: {
        const bool ok1 = lazy.world.SphereCast(at, 0.2f, dir, h1, length, hitboxes);
        const bool ok2 = eager.world.SphereCast(at, 0.2f, dir, h2, length, hitboxes);
        same(h1, ok1, h2, ok2);
        hits += ok1;
        break;
      }
      case 2: {
        const float r = 0.3f + next();
        const auto o1 = lazy.world.OverlapSphere(at, r, hitboxes), o2 = eager.world.OverlapSphere(at, r, hitboxes);
        ASSERT_EQ(o1.size(), o2.size());
        for (std::size_t i = 0; i < o1.size(); ++i)
          EXPECT_EQ(o1[i]->GetTransform().Position(), o2[i]->GetTransform().Position());
        hits += !o1.empty();
        break;
      }
      default: {
        const auto all1 = lazy.world.RaycastAll(at, dir, length, hitboxes);
        const auto all2 = eager.world.RaycastAll(at, dir, length, hitboxes);
        ASSERT_EQ(all1.size(), all2.size());
        for (std::size_t i = 0; i < all1.size(); ++i) EXPECT_EQ(all1[i].Point, all2[i].Point);
        hits += !all1.empty();
      }
    }
  }
  EXPECT_GT(hits, 100);  // the queries did meet bones
  EXPECT_LT(lazy.world.ParkedBodyCount(), 120u);
  EXPECT_GT(lazy.world.ParkedBodyCount(), 0u);  // and left the ones far from every query alone
  // Bounds of a parked bone's collider are where its transform is.
  PutAwayRagdoll far1(lazy), far2(eager);
  for (PutAwayRagdoll* d : {&far1, &far2}) {
    d->root.GetTransform().SetPosition({300, 0, 300});
    d->Pose(25);
  }
  lazy.Step();
  eager.Step();
  eager.world.OverlapSphere({300, 1, 300}, 5, hitboxes);
  const std::size_t parked = lazy.world.ParkedBodyCount();
  Vec3 lo1, hi1, lo2, hi2;
  ASSERT_TRUE(far1.bones[2]->GetGameObject().GetComponent<BoxCollider>()->GetBounds(lo1, hi1));
  ASSERT_TRUE(far2.bones[2]->GetGameObject().GetComponent<BoxCollider>()->GetBounds(lo2, hi2));
  EXPECT_EQ(lazy.world.ParkedBodyCount(), parked);
  EXPECT_LT((lo1 - lo2).Magnitude(), 1e-4f);
  EXPECT_LT((hi1 - hi2).Magnitude(), 1e-4f);

  // Built for queries, they are parked again a second after the last query near them.
  const Vec3 aim = a.dolls[5]->bones[2]->GetTransform().Position();
  for (int f = 0; f < 60; ++f) {
    ASSERT_TRUE(lazy.world.Raycast(aim + Vec3(0, 3, 0), Vec3::Down(), 3, hitboxes));
    lazy.Step();
    eager.Step();
  }
  const std::size_t keptForTheRay = 123 - lazy.world.ParkedBodyCount();
  EXPECT_GE(keptForTheRay, 1u);
  EXPECT_LE(keptForTheRay, 9u);
  lazy.Step(51);
  eager.Step(51);
  EXPECT_EQ(lazy.world.ParkedBodyCount(), 123u);
  EXPECT_TRUE(lazy.world.Raycast(aim + Vec3(0, 3, 0), Vec3::Down(), 3, hitboxes));

  // Thrown, a parked ragdoll is simulated like a built one.
  a.dolls[0]->root.GetComponent<CapsuleCollider>()->SetEnabled(false);
  b.dolls[0]->root.GetComponent<CapsuleCollider>()->SetEnabled(false);
  a.dolls[0]->Activate();
  b.dolls[0]->Activate();
  lazy.Step(30);
  eager.Step(30);
  EXPECT_LT((a.dolls[0]->bones[0]->Position() - b.dolls[0]->bones[0]->Position()).Magnitude(), 1e-3f);
  EXPECT_EQ(a.dolls[0]->bones[2]->Velocity(), b.dolls[0]->bones[2]->Velocity());
}

TEST(Sync, NestedKinematicBodyFollowsItsFallingParent) {
  PhysicsScene s;
  s.Ground();
  Rigidbody& crate = s.BoxBody("Crate", {0, 5, 0});
  GameObject& handle = s.Object("Handle", {0, 1, 0}, &crate.GetTransform());
  handle.AddComponent<SphereCollider>().SetRadius(0.2f);
  Rigidbody& kin = handle.AddComponent<Rigidbody>();
  kin.SetIsKinematic(true);
  s.Step(60);
  ASSERT_LT(crate.Position().y, 1.0f);
  // The handle rides on the crate: a ray finds its collider where its transform is.
  const Vec3 at = handle.GetTransform().Position();
  RaycastHit hit;
  ASSERT_TRUE(s.world.Raycast(at + Vec3(0, 5, 0), Vec3::Down(), hit, 10));
  EXPECT_EQ(hit.HitRigidbody, &kin);
  EXPECT_NEAR(hit.Point.y, at.y + 0.2f, 0.02f);
}

TEST(Sync, StaticColliderMovedThroughItsParentAndLayerChangesAreTakenIn) {
  PhysicsScene s;
  GameObject& holder = s.Object("Holder", {0, 0, 0});
  GameObject& wall = s.Object("Wall", {0, 0, 0}, &holder.GetTransform());
  wall.AddComponent<BoxCollider>().SetSize({1, 4, 4});
  s.Step();
  holder.GetTransform().SetPosition({10, 0, 0});
  s.Step();
  RaycastHit hit;
  ASSERT_TRUE(s.world.Raycast({0, 0, 0}, Vec3::Right(), hit, 20));
  EXPECT_NEAR(hit.Point.x, 9.5f, 1e-3f);
  // A ball falling on a floor whose layer the matrix then keeps apart from the ball's.
  s.world.IgnoreLayerCollision(Layers::kWater, Layers::kDefault);
  BoxCollider& floor = s.Ground();
  Rigidbody& ball = s.SphereBody("Ball", {0, 1, 0});
  s.Step(50);
  ASSERT_NEAR(ball.Position().y, 0.5f, 0.05f);
  floor.GetGameObject().SetLayer(Layers::kWater);
  s.Step(50);
  EXPECT_LT(ball.Position().y, -1.0f);
}

TEST(WheelCollider, RestsOnlyOnWhatItsBodyMayTouch) {
  PhysicsScene s;
  s.Ground();
  // A body that touches nothing (a put-away ragdoll's bone) under the wheel.
  GameObject& bone = s.Object("Bone", {0, 0.1f, 0});
  auto& box = bone.AddComponent<BoxCollider>();
  box.SetSize({2, 0.2f, 2});
  box.SetExcludeLayers(Layers::kAll);
  bone.AddComponent<Rigidbody>().SetIsKinematic(true);
  GameObject& cart = s.Object("Cart", {0, 0.55f, 0});
  cart.AddComponent<Rigidbody>().SetMass(100);
  cart.AddComponent<BoxCollider>().SetSize({0.4f, 0.2f, 0.4f});
  auto& wheel = s.Object("Wheel", {0, 0, 0}, &cart.GetTransform()).AddComponent<WheelCollider>();
  wheel.SetRadius(0.3f);
  wheel.SetSuspensionDistance(0.3f);
  s.Step(100);
  WheelHit hit;
  ASSERT_TRUE(wheel.GetGroundHit(hit));
  EXPECT_NE(hit.HitCollider, &box);
}


// Objects whose layers keep them apart are never paired; when their filters change, their
// pairs are found again even if nothing moves.
TEST(Sync, FiltersThatLetObjectsMeetFindTheirPairsWithoutAMove) {
  PhysicsScene s;
  s.Ground();
  Rigidbody& crate = s.BoxBody("Crate", {0, 0.5f, 0});
  s.Step(150);
  ASSERT_TRUE(crate.IsSleeping());
  // A boarding volume around it that senses only characters.
  GameObject& zone = s.Object("Zone", {0, 1, 0});
  auto& box = zone.AddComponent<BoxCollider>();
  box.SetSize({4, 2, 4});
  box.SetIsTrigger(true);
  box.SetExcludeLayers(~Layers::Bit(Layers::kHuman));
  auto& heard = zone.AddComponent<ContactRecorder>();
  zone.AddComponent<Rigidbody>().SetIsKinematic(true);
  s.Step(5);
  EXPECT_EQ(heard.triggerEnter, 0);
  const std::size_t apart = s.world.BroadphasePairCount();
  // Now it senses everything: the crate, asleep inside it, is entered at once.
  box.SetExcludeLayers(Layers::kNone);
  s.Step(2);
  Collider* crateBox = crate.GetGameObject().GetComponent<BoxCollider>();
  EXPECT_EQ(std::count(heard.triggerOthers.begin(), heard.triggerOthers.end(), crateBox), 1);
  EXPECT_GT(s.world.BroadphasePairCount(), apart);
}

}  // namespace
}  // namespace eng::test
