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
