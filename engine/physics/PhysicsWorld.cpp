/*
 * Decides which objects collide, how their contacts behave and in what order a physics step runs.
 * Filtering narrows in stages: BroadphaseFilter refuses pairs by kind and layer, ObjectsMayTouch
 * judges the remaining ones during the step, and ChildPairAllowed judges single colliders inside
 * compounds through CollidersMayTouch. These filters read the ObjectTag or ColliderRec behind
 * Bullet's user pointers, so those must stay valid while an object is in the world. A change of
 * the layer matrix or the ignored pairs has to be followed by RefreshFilters. PhysicsStep brings
 * transforms in, runs one Bullet step and then takes the results out.
 */
#include "engine/physics/PhysicsWorld.h"

#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCompoundCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>

#include <algorithm>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/physics/detail/WorldImpl.h"

namespace eng {

using namespace detail;

namespace {

float Combine(float a, float b, PhysicsMaterialCombine mode) {
  switch (mode) {
    case PhysicsMaterialCombine::Average: return 0.5f * (a + b);
    case PhysicsMaterialCombine::Minimum: return std::min(a, b);
    case PhysicsMaterialCombine::Multiply: return a * b;
    case PhysicsMaterialCombine::Maximum: return std::max(a, b);
  }
  return 0.5f * (a + b);
}

const ColliderRec* RecOf(const btCollisionObjectWrapper* w) {
  if (auto* r = static_cast<const ColliderRec*>(w->getCollisionShape()->getUserPointer())) return r;
  // Triangles of a mesh are temporary shapes: the object holds the collider.
  auto* tag = static_cast<const ObjectTag*>(w->getCollisionObject()->getUserPointer());
  return tag ? tag->collider : nullptr;
}

// New contact points take the combined materials of the two colliders, and points on mesh
// triangles are corrected so that bodies slide over shared edges without catching.
bool OnContactAdded(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int part0, int index0,
                    const btCollisionObjectWrapper* w1, int part1, int index1) {
  // btAdjustInternalEdgeContacts expects the triangle's side first, so the arguments swap when the
  // triangle is the second object.
  if (w0->getCollisionShape()->getShapeType() == TRIANGLE_SHAPE_PROXYTYPE)
    btAdjustInternalEdgeContacts(cp, w0, w1, part0, index0);
  else if (w1->getCollisionShape()->getShapeType() == TRIANGLE_SHAPE_PROXYTYPE)
    btAdjustInternalEdgeContacts(cp, w1, w0, part1, index1);
  const ColliderRec* a = RecOf(w0);
  const ColliderRec* b = RecOf(w1);
  if (!a || !b) return false;
  const PhysicsMaterial& ma = a->collider->Material();
  const PhysicsMaterial& mb = b->collider->Material();
  // std::max on the two modes picks the one listed later: Average meeting Multiply uses Multiply,
  // so frictions 0.6 and 0.5 give 0.3.
  cp.m_combinedFriction = std::max(0.0f, Combine(ma.DynamicFriction, mb.DynamicFriction,
                                                 std::max(ma.FrictionCombine, mb.FrictionCombine)));
  cp.m_combinedRestitution =
      std::clamp(Combine(ma.Bounciness, mb.Bounciness, std::max(ma.BounceCombine, mb.BounceCombine)), 0.0f, 1.0f);
  return false;
}

// Child shapes of compounds carry their collider: layer matrix, exclusions and ignored pairs
// apply per collider.
bool ChildPairAllowed(const btCollisionShape* s0, const btCollisionShape* s1) {
  auto* a = static_cast<const ColliderRec*>(s0->getUserPointer());
  auto* b = static_cast<const ColliderRec*>(s1->getUserPointer());
  if (!a || !b) return true;
  return a->world->CollidersMayTouch(*a, *b);
}

void InstallGlobalCallbacks() {
  // Stateless: they only follow user pointers to the world that owns each shape.
  gContactAddedCallback = &OnContactAdded;
  gCompoundChildShapePairCallback = &ChildPairAllowed;
  gCompoundCompoundChildShapePairCallback = &ChildPairAllowed;
}

}  // namespace

// ---- Filters ---------------------------------------------------------------------------------

bool Dispatcher::needsCollision(const btCollisionObject* a, const btCollisionObject* b) {
  return world_->ObjectsMayTouch(a, b);
}

// Asked when two bounds overlap, before the pair is stored. Only lasting properties may count
// here, since a refused pair is not judged again every step; kinematic state and sleep are left to
// ObjectsMayTouch.
bool BroadphaseFilter::needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const {
  auto* a = static_cast<const btCollisionObject*>(p0->m_clientObject);
  auto* b = static_cast<const btCollisionObject*>(p1->m_clientObject);
  auto* ta = static_cast<const ObjectTag*>(a->getUserPointer());
  auto* tb = static_cast<const ObjectTag*>(b->getUserPointer());
  if (!ta || !tb) return false;
  // Query-only bodies touch nothing.
  if (ta->queryOnly || tb->queryOnly) return false;
  // Objects whose layers keep them apart never pair (a vehicle's boarding volume, sensing
  // characters only, would otherwise pair with every static collider it passes); a change of
  // layers or exclusions looks for its pairs again (RefreshFilters).
  if (!(ta->accepts & tb->layers) || !(tb->accepts & ta->layers)) return false;
  // Two static colliders never meet; everything else is decided per step by the dispatcher.
  return !(ta->kind == ObjKind::Static && tb->kind == ObjKind::Static);
}

bool WorldImpl::CollidersMayTouch(const ColliderRec& a, const ColliderRec& b) const {
  // Both sides must agree: with a on layer 6 and b on layer 0, a.accepts needs bit 0 and b.accepts
  // needs bit 6.
  if (!(a.accepts & Layers::Bit(b.layer)) || !(b.accepts & Layers::Bit(a.layer))) return false;
  if (!ignoredPairs.empty() && ignoredPairs.count(PairKey(a.id, b.id))) return false;
  return true;
}

bool WorldImpl::ObjectsMayTouch(const btCollisionObject* a, const btCollisionObject* b) const {
  auto* ta = static_cast<const ObjectTag*>(a->getUserPointer());
  auto* tb = static_cast<const ObjectTag*>(b->getUserPointer());
  if (!ta || !tb) return true;  // a query's probe: its own callback filters
  if (!(ta->accepts & tb->layers) || !(tb->accepts & ta->layers)) return false;
  const BodyRec* ba = ta->body;
  const BodyRec* bb = tb->body;
  if (ba && ba == bb) return false;  // parts of one body
  const bool triggerPair = ta->kind == ObjKind::Trigger || tb->kind == ObjKind::Trigger;
  if (triggerPair) {
    // A trigger pair needs a body on at least one side, and here that body may be asleep or
    // kinematic.
    if (!ba && !bb) return false;
  } else {
    const bool dynA = ta->kind == ObjKind::Body && !ba->kinematic;
    const bool dynB = tb->kind == ObjKind::Body && !bb->kinematic;
    // Neither side can be pushed, as with a kinematic body against a static collider, so there is
    // nothing to solve.
    if (!dynA && !dynB) return false;
    if (!a->isActive() && !b->isActive()) return false;
    if (!a->checkCollideWith(b) || !b->checkCollideWith(a)) return false;
  }
  // Single-collider objects are decided exactly here; bodies per child shape.
  if (ta->kind != ObjKind::Body && tb->kind != ObjKind::Body) return CollidersMayTouch(*ta->collider, *tb->collider);
  return true;
}

// childIndex matters only for bodies, where it is the position in solids; that list must therefore
// keep the order of the compound's children. An untagged object, or for a body an index out of
// range such as -1, gives null.
ColliderRec* WorldImpl::ColliderOf(const btCollisionObject* obj, int childIndex) {
  auto* tag = static_cast<ObjectTag*>(obj->getUserPointer());
  if (!tag) return nullptr;
  if (tag->kind != ObjKind::Body) return tag->collider;
  const auto& solids = tag->body->solids;
  if (childIndex < 0 || childIndex >= static_cast<int>(solids.size())) return nullptr;
  return solids[static_cast<std::size_t>(childIndex)];
}

// Caps speeds after the solver has set them and before Bullet moves the bodies by them, so the cap
// already holds for this step's movement. An infinite maximum means no cap.
void DynamicsWorld::integrateTransforms(btScalar dt) {
  for (auto& b : world_->bodies) {
    if (!b->body || b->kinematic) continue;
    btRigidBody& body = *b->body;
    const Rigidbody& rb = *b->rb;
    btVector3 v = body.getLinearVelocity();
    btVector3 w = body.getAngularVelocity();
    const float maxV = rb.MaxLinearVelocity();
    const float maxW = rb.MaxAngularVelocity();
    bool changed = false;
    if (std::isfinite(maxV) && v.length2() > maxV * maxV) {
      // Scaling keeps the direction: at 30 m/s with a maximum of 20 the factor is 2/3. The length
      // cannot be zero here, as its square exceeds maxV squared.
      v *= maxV / v.length();
      changed = true;
    }
    if (std::isfinite(maxW) && w.length2() > maxW * maxW) {
      w *= maxW / w.length();
      changed = true;
    }
    if (changed) {
      // An axis whose factor is 0 stays still when the velocities are written back.
      body.setLinearVelocity(v * body.getLinearFactor());
      body.setAngularVelocity(w * body.getAngularFactor());
    }
  }
  btDiscreteDynamicsWorld::integrateTransforms(dt);
}

void DynamicsWorld::updateAabbs() { world_->UpdateMovingAabbs(); }

void DynamicsWorld::saveKinematicState(btScalar dt) { world_->SaveKinematicStates(dt); }

// ---- WorldImpl -------------------------------------------------------------------------------

WorldImpl::WorldImpl(PhysicsWorld& o) : owner(o) {
  InstallGlobalCallbacks();
  for (auto& row : matrix) row = Layers::kAll;
  broadphase.getOverlappingPairCache()->setOverlapFilterCallback(&broadphaseFilter);
  // This runs inside PhysicsWorld's constructor, so whatever Gravity() reads has to be initialised
  // before impl_.
  world.setGravity(ToBt(o.Gravity()));
  // Only moving objects need their bounds refreshed each step; moved statics are refreshed
  // one by one.
  world.setForceUpdateAllAabbs(false);
  btContactSolverInfo& info = world.getSolverInfo();
  info.m_numIterations = 10;
  // Deep overlaps are pushed apart through a separate velocity, so the correction does not add
  // bounce.
  info.m_splitImpulse = 1;
  // No randomised solver order: the same inputs give the same results.
  info.m_solverMode &= ~SOLVER_RANDMIZE_ORDER;
}

// Takes joints out first, because constraints refer to the bodies, and frees the body and collider
// records only once their objects have been removed. Components may outlive the world, so their
// back pointers are cleared; a joint disabled later then finds nothing to remove.
WorldImpl::~WorldImpl() {
  shuttingDown = true;
  for (auto& j : joints) {
    RemoveJointConstraint(*j);
    j->joint->world_ = nullptr;
    j->joint->rec_ = nullptr;
  }
  joints.clear();
  for (auto& b : bodies) {
    RemoveBodyObject(*b);
    b->rb->world_ = nullptr;
    b->rb->rec_ = nullptr;
  }
  for (auto& c : colliders) {
    RemoveColliderObject(*c);
    c->collider->world_ = nullptr;
    c->collider->rec_ = nullptr;
  }
  for (auto& p : pendingExits)
    for (Collider* c : {p.a.Get(), p.b.Get()})
      if (c) c->world_ = nullptr;
  bodies.clear();
  colliders.clear();
}

// ---- PhysicsWorld ----------------------------------------------------------------------------

PhysicsWorld::PhysicsWorld() : impl_(std::make_unique<WorldImpl>(*this)) {}

PhysicsWorld::~PhysicsWorld() = default;

void PhysicsWorld::SetGravity(Vec3 g) {
  if (!(std::isfinite(g.x) && std::isfinite(g.y) && std::isfinite(g.z))) {
    Log::Error("gravity must be finite; ignored");
    return;
  }
  gravity_ = g;
  impl_->world.setGravity(ToBt(g));
  for (auto& b : impl_->bodies)
    if (b->body) {
      impl_->ApplyBodySettings(*b);
      // Sleeping bodies are not simulated, so without waking they would stay where they are under
      // the new gravity.
      b->body->activate(true);
    }
}

void PhysicsWorld::IgnoreLayerCollision(int a, int b, bool ignore) {
  if (a < 0 || a > 31 || b < 0 || b > 31) {
    Log::Error("IgnoreLayerCollision({}, {}): layers are 0..31", a, b);
    return;
  }
  // The matrix stays symmetric: ignoring 6 and 0 clears bit 0 in row 6 and bit 6 in row 0. With a
  // equal to b the same bit is just cleared twice.
  if (ignore) {
    impl_->matrix[a] &= ~Layers::Bit(b);
    impl_->matrix[b] &= ~Layers::Bit(a);
  } else {
    impl_->matrix[a] |= Layers::Bit(b);
    impl_->matrix[b] |= Layers::Bit(a);
  }
  impl_->Flush();
  // Existing pairs were judged by the old matrix, so colliders and then body objects are all
  // filtered again.
  for (auto& c : impl_->colliders) impl_->ApplyFilterChange(*c);
  for (auto& body : impl_->bodies)
    if (body->body) impl_->RefreshFilters(body->body.get());
}

bool PhysicsWorld::GetIgnoreLayerCollision(int a, int b) const {
  if (a < 0 || a > 31 || b < 0 || b > 31) return false;
  return !(impl_->matrix[a] & Layers::Bit(b));
}

void PhysicsWorld::IgnoreCollision(const Collider& a, const Collider& b, bool ignore) {
  if (!a.rec_ || !b.rec_ || a.world_ != this || b.world_ != this) {
    Log::Error("IgnoreCollision between '{}' and '{}': both colliders must be enabled in this world",
               a.GetGameObject().Name(), b.GetGameObject().Name());
    return;
  }
  const std::uint64_t key = WorldImpl::PairKey(a.rec_->id, b.rec_->id);
  if (ignore)
    impl_->ignoredPairs.insert(key);
  else
    impl_->ignoredPairs.erase(key);
  impl_->Flush();
  for (const Collider* c : {&a, &b}) {
    if (!c->rec_) continue;
    if (c->rec_->object) impl_->RefreshFilters(c->rec_->object.get());
    if (c->rec_->body && c->rec_->body->body) impl_->RefreshFilters(c->rec_->body->body.get());
  }
}

bool PhysicsWorld::GetIgnoreCollision(const Collider& a, const Collider& b) const {
  if (!a.rec_ || !b.rec_) return false;
  return impl_->ignoredPairs.count(WorldImpl::PairKey(a.rec_->id, b.rec_->id)) != 0;
}

void PhysicsWorld::SyncTransforms() {
  // Pending changes go in before poses are synchronised, and the second Flush applies what the
  // sync itself may have marked.
  impl_->Flush();
  impl_->SyncTransforms();
  impl_->Flush();
  impl_->queryOnlyStale = true;
}

std::size_t PhysicsWorld::BodyCount() const { return impl_->bodies.size(); }
std::size_t PhysicsWorld::ColliderCount() const { return impl_->colliders.size(); }
std::size_t PhysicsWorld::BroadphasePairCount() const {
  return static_cast<std::size_t>(impl_->broadphase.getOverlappingPairCache()->getNumOverlappingPairs());
}
std::size_t PhysicsWorld::QueryOnlyBodyCount() const {
  // Flushed first so the count includes changes still pending.
  impl_->Flush();
  return impl_->queryOnlyBodies.size();
}
std::size_t PhysicsWorld::ParkedBodyCount() const {
  impl_->Flush();
  std::size_t n = 0;
  for (const BodyRec* b : impl_->queryOnlyBodies) n += b->parked ? 1 : 0;
  return n;
}

void PhysicsWorld::PhysicsStep(float dt) {
  if (!(dt > 0) || !std::isfinite(dt)) return;
  WorldImpl& w = *impl_;
  w.lastDt = dt;
  w.clock += dt;
  w.ParkUnneeded();
  SyncTransforms();
  w.PreStep(dt);
  // With 0 as the maximum of substeps Bullet advances by exactly dt, without saving up a remainder
  // or splitting the time, so the caller sets the step length.
  w.world.stepSimulation(dt, 0, dt);
  w.WriteBack();
  w.FollowTriggers();
  w.CollectContacts();
}

// Only raises the flag; objects are removed later by WorldImpl's destructor.
void PhysicsWorld::Shutdown() { impl_->shuttingDown = true; }

}  // namespace eng
