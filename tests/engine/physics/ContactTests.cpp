/*
 * Steps small scenes and checks which contact callbacks the objects receive, how often and with
 * what data. Recorder components count trigger and collision events on either side, and the tests
 * change colliders, layers or materials between steps. The numbers rest on a fixed step of 0.02 s,
 * so 50 steps are one second. Changes made between steps show up in the callbacks of a later step,
 * so the tests step before they look.
 */
#include "PhysicsFixture.h"

namespace eng::test {
namespace {

// A ball rolled through a static trigger box.
struct TriggerScene : PhysicsScene {
  Rigidbody* ball;
  ContactRecorder* ballRec;
  ContactRecorder* zoneRec;
  BoxCollider* zone;
  TriggerScene() {
    GameObject& z = Object("Shop", {0, 1, 0});
    // The box reaches from -1 to 1 in x and from 0 to 2 in height. The ball starts level with its
    // centre and has no gravity, so it crosses in a straight line.
    zone = &z.AddComponent<BoxCollider>();
    zone->SetSize({2, 2, 2});
    zone->SetIsTrigger(true);
    zoneRec = &z.AddComponent<ContactRecorder>();
    ball = &SphereBody("Ball", {-3, 1, 0}, 0.25f);
    ball->SetUseGravity(false);
    ballRec = &ball->GetGameObject().AddComponent<ContactRecorder>();
  }
};

TEST(Triggers, EnterAndExitOnceEachBothSides) {
  TriggerScene s;
  s.ball->SetVelocity({2, 0, 0});
  s.Step(150);  // from x = -3 to x = 3
  for (ContactRecorder* r : {s.ballRec, s.zoneRec}) {
    EXPECT_EQ(r->triggerEnter, 1);
    EXPECT_EQ(r->triggerExit, 1);
    // Inside for 2.5 m at 2 m/s: about 62 steps, minus the entering one.
    EXPECT_NEAR(r->triggerStay, 61, 3);
    EXPECT_EQ(r->collisionEnter, 0);
  }
  EXPECT_EQ(s.zoneRec->triggerOthers.at(0)->GetGameObject().Name(), "Ball");
  EXPECT_EQ(s.ballRec->triggerOthers.at(0), s.zone);
  EXPECT_NEAR(s.ball->Position().x, 3, 0.01f);  // a trigger does not stop anything
}

TEST(Triggers, DisabledColliderExitsAtNextStepAndReentersWhenEnabled) {
  TriggerScene s;
  s.ball->GetTransform().SetPosition({0, 1, 0});
  s.Step(2);
  ASSERT_EQ(s.zoneRec->triggerEnter, 1);
  auto* sphere = s.ball->GetGameObject().GetComponent<SphereCollider>();
  sphere->SetEnabled(false);
  // Disabling the collider sends nothing by itself; the exit comes out of the next step.
  EXPECT_EQ(s.zoneRec->triggerExit, 0);
  s.Step();
  EXPECT_EQ(s.zoneRec->triggerExit, 1);
  EXPECT_EQ(s.ballRec->triggerExit, 1);
  s.Step(3);
  EXPECT_EQ(s.zoneRec->triggerExit, 1);
  sphere->SetEnabled(true);
  s.Step();
  EXPECT_EQ(s.zoneRec->triggerEnter, 2);
}

TEST(Triggers, DestroyedColliderExitsBeforeItIsFreed) {
  TriggerScene s;
  s.ball->GetTransform().SetPosition({0, 1, 0});
  s.Step(2);
  ASSERT_EQ(s.zoneRec->triggerEnter, 1);
  Collider* seen = nullptr;
  struct ExitWatch : Component, TriggerListener {
    Collider** seen;
    void OnTriggerExit(Collider& other) override { *seen = &other; }
  };
  s.zone->GetGameObject().AddComponent<ExitWatch>().seen = &seen;
  // Fetched before the destroy, while the component can still be looked up. Afterwards the two
  // pointers are only compared, never followed.
  Collider* ballCollider = s.ball->GetGameObject().GetComponent<SphereCollider>();
  s.rt.Destroy(&s.ball->GetGameObject());
  s.Step();
  EXPECT_EQ(s.zoneRec->triggerExit, 1);
  EXPECT_EQ(seen, ballCollider);  // reported while still alive
  s.Step(3);
  EXPECT_EQ(s.zoneRec->triggerExit, 1);
}

TEST(Collisions, DropReportsImpulseNormalAndRelativeVelocity) {
  PhysicsScene s;
  BoxCollider& ground = s.Ground();
  auto& groundRec = ground.GetGameObject().AddComponent<ContactRecorder>();
  // The centre starts at 1.75, so with a radius of 0.5 the lowest point is 1.25 m above the ground
  // at height 0. The mass of 3 returns in the impulse check.
  Rigidbody& ball = s.SphereBody("Ball", {0, 1.25f + 0.5f, 0}, 0.5f, 3);  // drops 1.25 m
  auto& rec = ball.GetGameObject().AddComponent<ContactRecorder>();
  s.Step(150);
  ASSERT_EQ(rec.collisionEnter, 1);
  EXPECT_EQ(groundRec.collisionEnter, 1);
  EXPECT_EQ(rec.collisionExit, 0);
  // The fall takes about 0.5 s, or 25 steps, which leaves some 125 of the 150 in contact.
  EXPECT_GT(rec.collisionStay, 100);
  const Collision& c = rec.enters[0];
  EXPECT_EQ(c.OtherCollider, &ground);
  // The ground has a collider but no Rigidbody, so the collider and object are the only ways to
  // identify it.
  EXPECT_EQ(c.OtherRigidbody, nullptr);
  EXPECT_EQ(c.ThisRigidbody, &ball);
  EXPECT_EQ(c.OtherObject, &ground.GetGameObject());
  ASSERT_FALSE(c.Contacts.empty());
  EXPECT_NEAR(c.Contacts[0].Normal.y, 1, 1e-3f);  // towards the ball
  EXPECT_NEAR(c.Contacts[0].Point.y, 0, 0.05f);
  // Impact at about sqrt(2 g h) = 4.95 m/s: the ground stops it, impulse m·v upwards.
  EXPECT_NEAR(c.RelativeVelocity.y, 4.95f, 0.3f);
  EXPECT_NEAR(c.Impulse.y, 3 * 4.95f, 1.5f);
  // The ground sees the mirror image.
  const Collision& g = groundRec.enters[0];
  EXPECT_NEAR(g.Impulse.y, -c.Impulse.y, 1e-4f);
  EXPECT_NEAR(g.Contacts[0].Normal.y, -1, 1e-3f);
  EXPECT_EQ(g.OtherRigidbody, &ball);
}

TEST(Collisions, ChildColliderReportsToItsObjectAndToTheBodysObject) {
  PhysicsScene s;
  s.Ground();
  GameObject& car = s.Object("Car", {0, 2, 0});
  auto& rb = car.AddComponent<Rigidbody>();
  GameObject& bumper = s.Object("Bumper", {0, -0.5f, 0}, &car.GetTransform());
  auto& box = bumper.AddComponent<BoxCollider>();
  auto& carRec = car.AddComponent<ContactRecorder>();
  auto& bumperRec = bumper.AddComponent<ContactRecorder>();
  s.Step(100);
  EXPECT_EQ(box.AttachedRigidbody(), &rb);
  EXPECT_EQ(carRec.collisionEnter, 1);
  EXPECT_EQ(bumperRec.collisionEnter, 1);
  EXPECT_EQ(carRec.enters[0].ThisCollider, &box);
  // The box sits 0.5 below the car and is 0.5 deep from its centre, so the car's origin rests 1 m
  // up.
  EXPECT_NEAR(car.GetTransform().Position().y, 1.0f, 0.03f);
}

// Layer matrix, per-collider exclusions and ignored pairs each keep a ball from landing.
enum class Separation { None, LayerMatrix, ExcludeOnBall, ExcludeOnGround, IgnorePair };

// Runs the same drop once for each value. None is the control: it shows that the ball does land
// when nothing separates the pair.
class Filtering : public ::testing::TestWithParam<Separation> {};

TEST_P(Filtering, KeepsBodiesApart) {
  PhysicsScene s;
  BoxCollider& ground = s.Ground();
  Rigidbody& ball = s.SphereBody("Ball", {0, 1, 0});
  ball.GetGameObject().SetLayer(Layers::kHuman);
  auto* sphere = ball.GetGameObject().GetComponent<SphereCollider>();
  auto& rec = ball.GetGameObject().AddComponent<ContactRecorder>();
  // An exclusion set on just one of the two colliders is enough, so the ball and the ground are
  // each tried alone.
  switch (GetParam()) {
    case Separation::None: break;
    case Separation::LayerMatrix: s.world.IgnoreLayerCollision(Layers::kHuman, Layers::kDefault); break;
    case Separation::ExcludeOnBall: sphere->SetExcludeLayers(Layers::Bit(Layers::kDefault)); break;
    case Separation::ExcludeOnGround: ground.SetExcludeLayers(Layers::GetMask("Human")); break;
    case Separation::IgnorePair: s.world.IgnoreCollision(*sphere, ground); break;
  }
  s.Step(50);
  if (GetParam() == Separation::None) {
    EXPECT_NEAR(ball.Position().y, 0.5f, 0.03f);
    EXPECT_EQ(rec.collisionEnter, 1);
  } else {
    // One second of free fall is about 4.9 m, so a ball that passes through is far below -1 by
    // now.
    EXPECT_LT(ball.Position().y, -1.0f);
    EXPECT_EQ(rec.collisionEnter, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, Filtering,
                         ::testing::Values(Separation::None, Separation::LayerMatrix, Separation::ExcludeOnBall,
                                           Separation::ExcludeOnGround, Separation::IgnorePair));

TEST(Collisions, ExcludingLayersWhileTouchingEndsTheContact) {
  PhysicsScene s;
  BoxCollider& ground = s.Ground();
  // Placed with its radius just touching the ground, so contact begins without a drop.
  Rigidbody& ball = s.SphereBody("Ball", {0, 0.5f, 0});
  auto& rec = ball.GetGameObject().AddComponent<ContactRecorder>();
  s.Step(20);
  ASSERT_EQ(rec.collisionEnter, 1);
  ball.GetGameObject().GetComponent<SphereCollider>()->SetExcludeLayers(Layers::kAll);  // a ragdoll put away
  s.Step(30);
  EXPECT_EQ(rec.collisionExit, 1);
  EXPECT_LT(ball.Position().y, -0.5f);
  (void)ground;
}

TEST(Collisions, CallbacksMayDestroyAndDisableSafely) {
  PhysicsScene s;
  s.Ground();
  // When two breakables meet, each destroys both objects and switches off the other's
  // colliders from inside the callback.
  struct Breaker : Component, CollisionListener {
    void OnCollisionEnter(const Collision& c) override {
      // The ground has no Breaker, so landing on it destroys nothing.
      if (!c.OtherObject->GetComponent<Breaker>()) return;
      GetRuntime().Destroy(c.OtherObject);
      GetRuntime().Destroy(&GetGameObject());
      // The other object is still used after its Destroy call, which relies on destruction being
      // put off until the callbacks are done.
      for (Collider* col : c.OtherObject->GetComponents<Collider>()) col->SetEnabled(false);
      (void)GetRuntime().GetSubsystem<PhysicsWorld>()->OverlapSphere(GetTransform().Position(), 2);
    }
  };
  // Pairs stand 3 m apart, so only the two boxes of a pair meet. The gap between them grows from
  // 0.1 to 0.5 m, which spreads the hits over different steps.
  for (int i = 0; i < 5; ++i) {
    Rigidbody& a = s.BoxBody("A", {i * 3.0f, 0.5f, 0});
    a.GetGameObject().AddComponent<Breaker>();
    Rigidbody& b = s.BoxBody("B", {i * 3.0f, 1.6f + i * 0.1f, 0});
    b.GetGameObject().AddComponent<Breaker>();
  }
  s.Step(60);
  EXPECT_EQ(s.world.BodyCount(), 0u);
  EXPECT_EQ(s.world.ColliderCount(), 1u);  // the ground
  EXPECT_EQ(s.rt.ObjectCount(), 1u);
}

TEST(Collisions, KinematicAgainstStaticReportsNothingButTriggersDo) {
  PhysicsScene s;
  BoxCollider& ground = s.Ground();
  // The underside is at -0.1, so the box overlaps the ground from the start and stays there, as a
  // kinematic body is not pushed out.
  Rigidbody& k = s.BoxBody("Lift", {0, 0.4f, 0});
  k.SetIsKinematic(true);
  auto& rec = k.GetGameObject().AddComponent<ContactRecorder>();
  s.Step(5);
  EXPECT_EQ(rec.collisionEnter, 0);
  // The same overlap now counts, although neither body has moved.
  ground.SetIsTrigger(true);
  s.Step(2);
  EXPECT_EQ(rec.triggerEnter, 1);
}

TEST(Materials, BounceAndFrictionCombine) {
  PhysicsScene s;
  BoxCollider& ground = s.Ground();
  Rigidbody& ball = s.SphereBody("Ball", {0, 3, 0});
  PhysicsMaterial bouncy;
  bouncy.Bounciness = 0.9f;
  // Maximum lets the 0.9 win over a lower bounciness on the ground.
  bouncy.BounceCombine = PhysicsMaterialCombine::Maximum;
  ball.GetGameObject().GetComponent<SphereCollider>()->SetMaterial(bouncy);
  float peakAfterBounce = 0;
  bool landed = false;
  for (int i = 0; i < 120; ++i) {
    s.Step();
    // Upward speed marks the bounce. Without this flag the starting height of 3 would be taken as
    // the peak.
    if (ball.Velocity().y > 0) landed = true;
    if (landed) peakAfterBounce = std::max(peakAfterBounce, ball.Position().y);
  }
  EXPECT_GT(peakAfterBounce, 1.8f);  // 0.9² of the 2.5 m drop, less losses

  // On ice (friction 0 combined by minimum) a sliding box keeps its speed.
  PhysicsMaterial ice;
  ice.DynamicFriction = ice.StaticFriction = 0;
  // Minimum lets the zero win whatever friction the box brings.
  ice.FrictionCombine = PhysicsMaterialCombine::Minimum;
  ground.SetMaterial(ice);
  Rigidbody& slider = s.BoxBody("Slider", {10, 0.5f, 0});
  // Lets the box settle before it is pushed.
  s.Step(5);
  slider.SetVelocity({3, 0, 0});
  s.Step(25);
  EXPECT_NEAR(slider.Velocity().x, 3, 0.05f);
}

}  // namespace
}  // namespace eng::test
