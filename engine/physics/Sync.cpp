// Moving data between Transforms and Bullet around each step.
//
// The world tracks the transforms of its bodies and colliders (Transform change tracking):
// a step looks only at what changed since the last one (plus bodies with targets), never at
// everything. Query-only bodies (kinematic, touching nothing: a ragdoll put away) are not
// tracked at all; a query that looks at their layers takes in their poses first.
#include <BulletDynamics/ConstraintSolver/btGeneric6DofSpring2Constraint.h>

#include <algorithm>
#include <cmath>

#include "engine/physics/detail/Poses.h"
#include "engine/physics/detail/QueryFilter.h"
#include "engine/physics/detail/WorldImpl.h"

namespace eng::detail {

namespace {
bool NonZero(Vec3 v) { return v.x != 0 || v.y != 0 || v.z != 0; }
}  // namespace

// syncQueued keeps a body in the queue once however many of its transforms changed. SyncTransforms
// clears it just before SyncBody, so a body queued again from then on lands in the next batch.
void WorldImpl::QueueBodySync(BodyRec& b) {
  if (b.syncQueued) return;
  b.syncQueued = true;
  syncQueue.push_back(&b);
}

void WorldImpl::QueueFilters(ColliderRec& c) {
  if (c.filtersQueued) return;
  c.filtersQueued = true;
  filterQueue.push_back(&c);
}

// Brings one collider's tag and filters up to date. The second half is for solid parts of a body,
// built or parked; a change between simulated and query-only is just flagged here, because it
// needs the body rebuilt.
void WorldImpl::ApplyFilterChange(ColliderRec& c) {
  UpdateTags(c);
  if (c.object) RefreshFilters(c.object.get());
  if (c.body && (c.body->body || c.body->parked) && c.childIndex >= 0) {
    if (c.body->body) RefreshFilters(c.body->body.get());
    // A body that starts or stops touching things changes how the world holds it.
    if (WantsQueryOnly(*c.body) != c.body->queryOnly) {
      c.body->rebuild = true;
      structureDirty = true;
    } else if (c.body->queryOnly) {
      UpdateQueryOnlyLayers();  // it may have moved to another layer
    }
  }
}

// Rebuilt from zero, because several bodies can share a layer: one body leaving it does not mean
// its bit can be cleared.
void WorldImpl::UpdateQueryOnlyLayers() {
  queryOnlyLayers = parkedLayers = 0;
  for (const BodyRec* b : queryOnlyBodies) {
    queryOnlyLayers |= b->tag.layers;
    if (b->parked) parkedLayers |= b->tag.layers;
  }
}

// Returns false and leaves out untouched when the collider is not a solid part of a body or has no
// shape. A parked body has no Bullet object to ask, so its pose is put together from the live
// Transform and the stored centre-of-mass frame.
bool WorldImpl::ChildWorldTransform(const ColliderRec& c, btTransform& out) const {
  const BodyRec* b = c.body;
  if (!b || c.childIndex < 0 || !c.shape) return false;
  if (b->body) {
    out = b->body->getWorldTransform() * c.localInBody;
    return true;
  }
  if (!b->parked) return false;
  Vec3 P;
  Quat R;
  WorldPose(*b->rb, P, R);
  out = ToBt(P, R) * b->com * c.localInBody;
  return true;
}

// Takes the Transform's pose into Bullet for a simulated body, then checks its solid colliders for
// moves and scale changes. Query-only bodies are left to RefreshQueryOnly.
void WorldImpl::SyncBody(BodyRec& b) {
  if (!b.body || b.queryOnly) return;
  btRigidBody& body = *b.body;
  const Transform& bodyT = b.rb->GetTransform();
  Vec3 P = bodyT.Position();
  Quat R = bodyT.Rotation();
  // Exact comparison works because pos and rot hold values read from the Transform itself, in
  // WriteBack too; a tolerance would swallow slow movement.
  bool moved = !(P == b.pos) || !(R == b.rot);
  if (b.kinematic) {
    if (moved) {
      // Bullet's body frame sits at the centre of mass, so the object's pose is multiplied by com
      // on the way in; WriteBack multiplies by its inverse on the way out.
      const btTransform t = ToBt(P, R) * b.com;
      body.setWorldTransform(t);
      body.setInterpolationWorldTransform(t);
      world.updateSingleAabb(&body);
    }
    // The target flags stay set here: SaveKinematicStates still looks at them, and WriteBack moves
    // the Transform by them before clearing them. An axis without a target keeps the current pose.
    if (b.hasTargetPos || b.hasTargetRot) {
      b.motion.target = ToBt(b.hasTargetPos ? b.targetPos : P, b.hasTargetRot ? b.targetRot : R) * b.com;
      b.kinematicMoving = true;
    } else {
      b.motion.target = body.getWorldTransform();
    }
  } else {
    if (b.hasTargetPos || b.hasTargetRot) {
      if (b.hasTargetPos) P = b.targetPos;
      if (b.hasTargetRot) R = b.targetRot;
      // A dynamic body uses up its target at once, as a teleport. The activation below matters for
      // this: WriteBack skips inactive bodies, and the Transform would keep its old pose.
      b.hasTargetPos = b.hasTargetRot = false;
      moved = true;
    }
    if (moved) {
      const btTransform t = ToBt(P, R) * b.com;
      body.setWorldTransform(t);
      body.setInterpolationWorldTransform(t);
      body.activate(true);
      world.updateSingleAabb(&body);
    }
  }
  b.pos = P;
  b.rot = R;
  // Colliders moved within the body (a child object turned, a centre changed).
  bool childMoved = false;
  for (ColliderRec* c : b.solids) {
    const Transform& ct = c->collider->GetTransform();
    Vec3 p;
    Quat q;
    PoseRelativeTo(ct, c->center, bodyT, p, q);
    if (!(p == c->pos) || !(q == c->rot)) {
      c->pos = p;
      c->rot = q;
      // Child shapes are placed relative to the centre of mass, not the object's origin. With an
      // unrotated com at (0, -0.5, 0), a collider at the origin gets the offset (0, 0.5, 0).
      c->localInBody = b.com.inverse() * ToBt(p, q);
      b.compound->updateChildTransform(c->childIndex, c->localInBody, true);
      childMoved = true;
    }
    // A new scale needs a new shape, which is not made here; the flags leave it to the structural
    // update.
    if (!(ct.LossyScale() == c->scale)) {
      c->shapeDirty = true;
      structureDirty = true;
    }
  }
  // The compound's local bounds have changed even if the body stood still, so its world box is
  // renewed. Waking it lets a sleeping body react to its new shape.
  if (childMoved) {
    body.activate(true);
    world.updateSingleAabb(&body);
  }
}

// The counterpart of SyncBody for colliders with a collision object of their own and no body: pose
// and scale are compared with the last ones seen, and only differences reach Bullet.
void WorldImpl::SyncOwnObject(ColliderRec& c) {
  if (!c.object || c.body) return;  // triggers on bodies follow them (FollowTriggers)
  const Transform& t = c.collider->GetTransform();
  Vec3 p;
  Quat q;
  CenterWorldPose(t, c.center, p, q);
  if (!(p == c.pos) || !(q == c.rot)) {
    c.pos = p;
    c.rot = q;
    c.object->setWorldTransform(ToBt(p, q));
    c.object->setInterpolationWorldTransform(c.object->getWorldTransform());
    world.updateSingleAabb(c.object.get());
  }
  if (!(t.LossyScale() == c.scale)) {
    c.shapeDirty = true;
    structureDirty = true;
  }
}

// Order matters: filter changes first, then changed transforms are sorted into body syncs and
// direct collider syncs, then bodies, and triggers on bodies last.
void WorldImpl::SyncTransforms() {
  // Layers changed somewhere (rare): look at every collider's.
  if (runtime && runtime->LayerChanges() != layerChangesSeen) {
    layerChangesSeen = runtime->LayerChanges();
    for (auto& cp : colliders)
      if (cp->collider->GetGameObject().Layer() != cp->layer) QueueFilters(*cp);
  }
  if (!filterQueue.empty()) {
    std::vector<ColliderRec*> queue;
    // Swapped out before the loop, so that a collider queued while filters are applied goes to the
    // next batch instead of growing the vector being walked.
    queue.swap(filterQueue);
    for (ColliderRec* c : queue) {
      c->filtersQueued = false;
      ApplyFilterChange(*c);
    }
  }
  if (runtime) {
    runtime->TakeChangedTransforms(changed);
    for (const Transform* t : changed) {
      if (!t) continue;
      auto it = watches.find(t);
      if (it == watches.end()) continue;
      if (BodyRec* b = it->second.body) QueueBodySync(*b);
      for (ColliderRec* c : it->second.colliders) {
        if (c->body) {
          // Triggers on a body have no childIndex; FollowTriggers compares their poses below.
          if (c->childIndex >= 0) QueueBodySync(*c->body);
        } else {
          SyncOwnObject(*c);
        }
      }
    }
  }
  // Parents first, as the bodies are listed, so nothing depends on the order they changed in.
  if (syncQueue.size() > 1)
    std::sort(syncQueue.begin(), syncQueue.end(), [](const BodyRec* a, const BodyRec* b) {
      // Depth decides and id breaks ties, so a body with depth 0 and id 9 goes before one with
      // depth 1 and id 2.
      return a->depth != b->depth ? a->depth < b->depth : a->id < b->id;
    });
  std::vector<BodyRec*> queue;
  queue.swap(syncQueue);
  for (BodyRec* b : queue) {
    b->syncQueued = false;
    SyncBody(*b);
  }
  queue.clear();
  // Skipped if a body was queued during the loop, as the swap would then throw that entry away.
  if (syncQueue.empty()) syncQueue.swap(queue);  // keep the capacity
  FollowTriggers();
}

// Triggers attached to bodies are compared on each call rather than through the change list, and
// take their pose from the Transform, not from the Bullet body.
void WorldImpl::FollowTriggers() {
  for (ColliderRec* cp : bodyTriggers) {
    ColliderRec& c = *cp;
    if (!c.object) continue;
    Vec3 p;
    Quat q;
    CenterWorldPose(c.collider->GetTransform(), c.center, p, q);
    if (p == c.pos && q == c.rot) continue;
    c.pos = p;
    c.rot = q;
    c.object->setWorldTransform(ToBt(p, q));
    world.updateSingleAabb(c.object.get());
  }
}

void WorldImpl::PrepareQuery(LayerMask mask, const btVector3& lo, const btVector3& hi) {
  Flush();
  // Also runs with nothing parked on these layers as long as some bodies are unparked, because
  // UnparkNear renews their neededAt and so keeps them built.
  if ((mask & parkedLayers) || (!unparked.empty() && (mask & queryOnlyLayers))) UnparkNear(mask, lo, hi);
  if (queryOnlyStale && (mask & queryOnlyLayers)) RefreshQueryOnly();
}

void WorldImpl::UnparkNear(LayerMask mask, const btVector3& lo, const btVector3& hi) {
  // Bounds and reach are padded: a parked body is built whenever the query might meet it.
  constexpr float kPad = 0.1f;
  bool built = false;
  for (BodyRec* b : queryOnlyBodies) {
    if (!(mask & b->tag.layers)) continue;
    const Vec3 p = b->rb->GetTransform().Position();
    const float r = b->reach + kPad;
    // Distance along one axis from the body's position to the query box, 0 inside it. For a box
    // from 0 to 2, x = 5 gives 3 and x = 1 gives 0. With a reach of 2, r is 2.1, so a body 3 away
    // is passed over.
    const float dx = std::max({lo.x() - p.x, 0.0f, p.x - hi.x()});
    const float dy = std::max({lo.y() - p.y, 0.0f, p.y - hi.y()});
    const float dz = std::max({lo.z() - p.z, 0.0f, p.z - hi.z()});
    if (dx * dx + dy * dy + dz * dz > r * r) continue;
    // Set before the parked check, so that bodies already built have their time renewed too.
    b->neededAt = clock;
    if (!b->parked) continue;
    BuildBody(*b, true);
    unparked.push_back(b);
    built = true;
  }
  if (built) UpdateQueryOnlyLayers();
}

// Parks bodies that no query has come near for kParkAfterSeconds and that hold no joints. Those
// still waiting are moved to the front of the list, and the rest is cut off.
void WorldImpl::ParkUnneeded() {
  if (unparked.empty()) return;
  std::size_t kept = 0;
  for (BodyRec* b : unparked) {
    if (!b->body || !b->queryOnly) continue;  // rebuilt since, or simulated again
    if (clock - b->neededAt >= kParkAfterSeconds && b->joints.empty()) {
      Park(*b);
      continue;
    }
    unparked[kept++] = b;
  }
  unparked.resize(kept);
}

// Query-only bodies are not change-tracked, so each built one has its pose compared here.
// PrepareQuery calls this only when the poses are marked stale and the mask includes their layers.
void WorldImpl::RefreshQueryOnly() {
  queryOnlyStale = false;
  for (BodyRec* b : queryOnlyBodies) {
    if (!b->body) continue;
    const Transform& t = b->rb->GetTransform();
    const Vec3 P = t.Position();
    const Quat R = t.Rotation();
    if (P == b->pos && R == b->rot) continue;
    b->pos = P;
    b->rot = R;
    const btTransform bt = ToBt(P, R) * b->com;
    b->body->setWorldTransform(bt);
    b->body->setInterpolationWorldTransform(bt);
    b->motion.target = bt;
    queryWorld.updateSingleAabb(b->body.get());
  }
}

// Both passes feed the same collector, so it must cope with hits from two broadphases. The mask
// only decides here whether the second is visited; SweepTest and ContactTest work the same way.
void WorldImpl::RayTest(RayCollector& cb, LayerMask mask) {
  CastRay(broadphase, cb);
  if (mask & queryOnlyLayers) CastRay(queryBroadphase, cb);
}

void WorldImpl::SweepTest(const btConvexShape& shape, const btTransform& from, const btTransform& to,
                          btCollisionWorld::ConvexResultCallback& cb, LayerMask mask) {
  world.convexSweepTest(&shape, from, to, cb);
  if (mask & queryOnlyLayers) queryWorld.convexSweepTest(&shape, from, to, cb);
}

void WorldImpl::ContactTest(btCollisionObject& probe, btCollisionWorld::ContactResultCallback& cb, LayerMask mask) {
  world.contactTest(&probe, cb);
  if (mask & queryOnlyLayers) queryWorld.contactTest(&probe, cb);
}

void WorldImpl::UpdateMovingAabbs() {
  for (BodyRec* b : simulated) {
    if (!b->body) continue;
    // Kinematic bodies go by kinematicMoving rather than Bullet's activation state, so resting
    // ones cost nothing.
    if (b->kinematic ? b->kinematicMoving : b->body->isActive()) world.updateSingleAabb(b->body.get());
  }
}

void WorldImpl::SaveKinematicStates(float dt) {
  for (BodyRec* b : simulated) {
    if (!b->body || !b->kinematic || !b->kinematicMoving) continue;
    // Bullet derives the velocity from the pose change over dt: 0.1 m in 0.02 s gives 5 m/s. One
    // more save after the target is gone sees no change and brings it back to zero, which is why
    // the flag is cleared after saving, not before.
    b->body->saveKinematicState(dt);
    // Saved without a new target, it has come to rest (its velocity is zero again).
    if (!b->hasTargetPos && !b->hasTargetRot) b->kinematicMoving = false;
  }
}

// Hands the gathered forces and velocity changes to Bullet, applies drag, then updates joint
// motors and wheels, which therefore see the velocities after impulses and drag.
void WorldImpl::PreStep(float dt) {
  for (BodyRec* bp : simulated) {
    BodyRec& b = *bp;
    if (!b.body) continue;
    btRigidBody& body = *b.body;
    b.preStepVelocity = body.getLinearVelocity();
    if (!b.kinematic) {
      const Rigidbody& rb = *b.rb;
      bool push = false;
      if (NonZero(b.deltaV) || NonZero(b.deltaW) || NonZero(b.angularAccel)) {
        // deltaV and deltaW are whole velocity changes, while angularAccel is scaled by dt. The
        // factor multiplies the complete sum, so a frozen axis loses the speed it already had as
        // well.
        body.setLinearVelocity((body.getLinearVelocity() + ToBt(b.deltaV)) * body.getLinearFactor());
        body.setAngularVelocity((body.getAngularVelocity() + ToBt(b.deltaW + b.angularAccel * dt)) *
                                body.getAngularFactor());
        push = true;
      }
      if (NonZero(b.force) || NonZero(b.torque)) {
        body.applyCentralForce(ToBt(b.force));
        body.applyTorque(ToBt(b.torque));
        push = true;
      }
      if (push) body.activate(true);
      if (body.isActive()) {
        // Drag acts on velocity including this step's impulses, but not on the forces above, which
        // Bullet integrates later. At 10 m/s with a deltaV of 2, drag 0.5 and dt 0.02, the result
        // is 12 / 1.01, about 11.88.
        if (rb.drag_ > 0) body.setLinearVelocity(body.getLinearVelocity() * (1.0f / (1.0f + rb.drag_ * dt)));
        if (rb.angularDrag_ > 0)
          body.setAngularVelocity(body.getAngularVelocity() * (1.0f / (1.0f + rb.angularDrag_ * dt)));
      }
      b.preStepVelocity = body.getLinearVelocity();
    }
    // Cleared for kinematic bodies too, so that pushes gathered while kinematic do not burst out
    // when the body becomes dynamic.
    b.force = b.torque = b.deltaV = b.deltaW = b.angularAccel = Vec3::Zero();
  }

  for (auto& jp : joints) {
    JointRec& j = *jp;
    if (!j.constraint) continue;
    if (j.params) ApplyJointParams(j);
    if (j.joint->kind_ == Joint::Kind::Hinge) {
      // A free-spinning motor only drives the hinge up to its target speed, never brakes it.
      auto& h = static_cast<HingeJoint&>(*j.joint);
      if (h.useMotor_ && h.motor_.FreeSpin) {
        // The hinge turns about the X axis of its joint frame, which is first moved into the
        // centre-of-mass frame and then into world space.
        const btVector3 axis = j.own->body->getWorldTransform().getBasis() * (j.own->com.inverse() * j.frameOwn).getBasis().getColumn(0);
        btVector3 rel = j.own->body->getAngularVelocity();
        if (j.connected) rel -= j.connected->body->getAngularVelocity();
        const float speed = rel.dot(axis);
        const float target = h.motor_.TargetVelocity * kDeg2Rad;
        // The sign of the target picks the comparison. At a target of 90 degrees per second (1.57
        // rad/s) a speed of 2 switches the motor off; at -90, a speed of -2 does.
        const bool beyond = target >= 0 ? speed >= target : speed <= target;
        j.constraint->enableMotor(3, !beyond);
      }
    }
  }

  for (BodyRec* b : wheelBodies)
    if (b->body) UpdateWheels(*b, dt);
}

// Copies results to the Transforms after a step and finishes pending moves.
void WorldImpl::WriteBack() {
  for (BodyRec* bp : simulated) {
    BodyRec& b = *bp;
    if (!b.body) continue;
    Transform& t = b.rb->GetTransform();
    if (b.kinematic) {
      if (b.hasTargetPos || b.hasTargetRot) {
        t.SetPositionAndRotation(b.hasTargetPos ? b.targetPos : t.Position(), b.hasTargetRot ? b.targetRot : t.Rotation());
        b.hasTargetPos = b.hasTargetRot = false;
        b.pos = t.Position();
        b.rot = t.Rotation();
      }
      continue;
    }
    // Sleeping bodies have not moved, and writing their Transform would only report a change for
    // the next sync.
    if (!b.body->isActive()) continue;
    const btTransform obj = b.body->getWorldTransform() * b.com.inverse();
    t.SetPositionAndRotation(FromBt(obj.getOrigin()), FromBt(obj.getRotation()));
    // Read back what the transform holds, so that the next sync sees no move. Bodies under
    // this one moved with it; the sync takes them in as moved.
    b.pos = t.Position();
    b.rot = t.Rotation();
    world.updateSingleAabb(b.body.get());
  }
  // Query-only bodies with a target jump there (they are asleep: Bullet moves nothing).
  for (BodyRec* b : queryOnlyBodies)
    if (b->hasTargetPos || b->hasTargetRot) {
      Transform& t = b->rb->GetTransform();
      t.SetPositionAndRotation(b->hasTargetPos ? b->targetPos : t.Position(), b->hasTargetRot ? b->targetRot : t.Rotation());
      b->hasTargetPos = b->hasTargetRot = false;
      // The Bullet pose is not touched here; the next query on these layers takes it in through
      // RefreshQueryOnly.
      queryOnlyStale = true;
    }
}

}  // namespace eng::detail
