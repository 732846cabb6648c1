// Moving data between Transforms and Bullet around each step.
#include <BulletDynamics/ConstraintSolver/btGeneric6DofSpring2Constraint.h>

#include <cmath>

#include "engine/physics/detail/Poses.h"
#include "engine/physics/detail/WorldImpl.h"

namespace eng::detail {

namespace {
bool NonZero(Vec3 v) { return v.x != 0 || v.y != 0 || v.z != 0; }
}  // namespace

void WorldImpl::SyncTransforms() {
  for (auto& bp : bodies) {
    BodyRec& b = *bp;
    if (!b.body) continue;
    btRigidBody& body = *b.body;
    const Transform& bodyT = b.rb->GetTransform();
    Vec3 P = bodyT.Position();
    Quat R = bodyT.Rotation();
    bool moved = !(P == b.pos) || !(R == b.rot);
    if (b.kinematic) {
      if (moved) {
        const btTransform t = ToBt(P, R) * b.com;
        body.setWorldTransform(t);
        body.setInterpolationWorldTransform(t);
        world.updateSingleAabb(&body);
      }
      if (b.hasTargetPos || b.hasTargetRot)
        b.motion.target = ToBt(b.hasTargetPos ? b.targetPos : P, b.hasTargetRot ? b.targetRot : R) * b.com;
      else
        b.motion.target = body.getWorldTransform();
    } else {
      if (b.hasTargetPos || b.hasTargetRot) {
        if (b.hasTargetPos) P = b.targetPos;
        if (b.hasTargetRot) R = b.targetRot;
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
        c->localInBody = b.com.inverse() * ToBt(p, q);
        b.compound->updateChildTransform(c->childIndex, c->localInBody, true);
        childMoved = true;
      }
      if (!(ct.LossyScale() == c->scale)) {
        c->shapeDirty = true;
        structureDirty = true;
      }
    }
    if (childMoved) {
      body.activate(true);
      world.updateSingleAabb(&body);
    }
  }

  for (auto& cp : colliders) {
    ColliderRec& c = *cp;
    const GameObject& go = c.collider->GetGameObject();
    if (go.Layer() != c.layer || c.collider->ExcludeLayers() != c.exclude) {
      UpdateTags(c);
      if (c.object) RefreshFilters(c.object.get());
      if (c.body && c.body->body && c.childIndex >= 0) RefreshFilters(c.body->body.get());
    }
    if (c.object && !c.body) {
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
  }
  FollowTriggers();
}

void WorldImpl::FollowTriggers() {
  for (auto& cp : colliders) {
    ColliderRec& c = *cp;
    if (!c.object || !c.body) continue;
    Vec3 p;
    Quat q;
    CenterWorldPose(c.collider->GetTransform(), c.center, p, q);
    c.pos = p;
    c.rot = q;
    c.object->setWorldTransform(ToBt(p, q));
  }
}

void WorldImpl::PreStep(float dt) {
  for (auto& bp : bodies) {
    BodyRec& b = *bp;
    if (!b.body) continue;
    btRigidBody& body = *b.body;
    b.preStepVelocity = body.getLinearVelocity();
    if (!b.kinematic) {
      const Rigidbody& rb = *b.rb;
      bool push = false;
      if (NonZero(b.deltaV) || NonZero(b.deltaW) || NonZero(b.angularAccel)) {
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
        if (rb.drag_ > 0) body.setLinearVelocity(body.getLinearVelocity() * (1.0f / (1.0f + rb.drag_ * dt)));
        if (rb.angularDrag_ > 0)
          body.setAngularVelocity(body.getAngularVelocity() * (1.0f / (1.0f + rb.angularDrag_ * dt)));
      }
      b.preStepVelocity = body.getLinearVelocity();
    }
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
        const btVector3 axis = j.own->body->getWorldTransform().getBasis() * (j.own->com.inverse() * j.frameOwn).getBasis().getColumn(0);
        btVector3 rel = j.own->body->getAngularVelocity();
        if (j.connected) rel -= j.connected->body->getAngularVelocity();
        const float speed = rel.dot(axis);
        const float target = h.motor_.TargetVelocity * kDeg2Rad;
        const bool beyond = target >= 0 ? speed >= target : speed <= target;
        j.constraint->enableMotor(3, !beyond);
      }
    }
  }

  for (auto& bp : bodies)
    if (bp->body) UpdateWheels(*bp, dt);
}

void WorldImpl::WriteBack() {
  for (auto& bp : bodies) {
    BodyRec& b = *bp;
    if (!b.body) continue;
    Transform& t = b.rb->GetTransform();
    if (b.kinematic) {
      if (b.hasTargetPos || b.hasTargetRot) {
        t.SetPositionAndRotation(b.hasTargetPos ? b.targetPos : t.Position(), b.hasTargetRot ? b.targetRot : t.Rotation());
        b.hasTargetPos = b.hasTargetRot = false;
      }
      continue;
    }
    if (!b.body->isActive()) continue;
    const btTransform obj = b.body->getWorldTransform() * b.com.inverse();
    t.SetPositionAndRotation(FromBt(obj.getOrigin()), FromBt(obj.getRotation()));
  }
  // Read back after all writes: children moved with their parents.
  for (auto& bp : bodies) {
    if (!bp->body) continue;
    const Transform& t = bp->rb->GetTransform();
    bp->pos = t.Position();
    bp->rot = t.Rotation();
  }
}

}  // namespace eng::detail
