// Ray-cast wheels: suspension, tyre forces and wheel spin.
//
// The tyre forces of all wheels of a body are solved together, implicitly: each tyre's force
// is the friction curve at its slip at the end of the step, where that slip depends on the
// force (through the wheel's inertia and the body's motion, gravity and suspension included);
// each wheel's equation is solved exactly, in a few Gauss-Seidel passes over the wheels
// against a scratch copy of the body's velocity. At low
// speed this tends to "no sliding" (a parked car holds on a slope, a launch is not jittery);
// at speed it follows the friction curves. Both directions are capped by the curves' peak
// grip and share a friction ellipse.
#include <algorithm>
#include <cmath>

#include "engine/physics/detail/QueryFilter.h"

namespace eng::detail {

namespace {

// Below this forward speed, slips are measured against it (no division by zero at rest).
constexpr float kSlipSpeedFloor = 0.05f;

float Sign(float v) { return v > 0 ? 1.0f : (v < 0 ? -1.0f : 0.0f); }

float Peak(const WheelFrictionCurve& c) { return std::max(c.ExtremumValue, c.AsymptoteValue) * c.Stiffness; }

// Least-change share of the body's mass per wheel such that the shares hold the centre of
// mass level: sum w = M, sum w·x = 0, sum w·z = 0 (x, z: wheel positions about the centre of
// mass in the body's horizontal plane).
void SprungMasses(const std::vector<Vec3>& p, float mass, std::vector<float>& out) {
  const std::size_t n = p.size();
  out.assign(n, n ? mass / static_cast<float>(n) : 0.0f);
  if (n < 2) return;
  double sx = 0, sz = 0, sxx = 0, sxz = 0, szz = 0;
  for (const Vec3& v : p) {
    sx += v.x;
    sz += v.z;
    sxx += double(v.x) * v.x;
    sxz += double(v.x) * v.z;
    szz += double(v.z) * v.z;
  }
  const double w0 = mass / static_cast<double>(n);
  const double N = static_cast<double>(n);
  double l0 = 0, l1 = 0, l2 = 0;
  // G λ = (0, -w0·Σx, -w0·Σz) with G = [[n, Σx, Σz], [Σx, Σxx, Σxz], [Σz, Σxz, Σzz]].
  const double r1 = -w0 * sx, r2 = -w0 * sz;
  const double det = N * (sxx * szz - sxz * sxz) - sx * (sx * szz - sxz * sz) + sz * (sx * sxz - sxx * sz);
  const double scale = N * (sxx + szz) * (sxx + szz) + 1e-12;
  if (std::fabs(det) > 1e-9 * scale) {
    // Cramer's rule with the first right-hand side zero.
    l0 = (-sx * (r1 * szz - sxz * r2) + sz * (r1 * sxz - sxx * r2)) / det;
    l1 = (N * (r1 * szz - sxz * r2) + sz * (sx * r2 - r1 * sz)) / det;
    l2 = (N * (sxx * r2 - r1 * sxz) - sx * (sx * r2 - r1 * sz)) / det;
  } else {
    // Wheels in a line: balance along the axis that spreads them.
    const bool alongZ = szz - sz * sz / N >= sxx - sx * sx / N;
    const double s = alongZ ? sz : sx, ss = alongZ ? szz : sxx, r = alongZ ? r2 : r1;
    const double d2 = N * ss - s * s;
    if (std::fabs(d2) > 1e-9) {
      l0 = (-s * r) / d2;
      const double la = (N * r) / d2;
      (alongZ ? l2 : l1) = la;
    }
  }
  double sum = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double w = std::max(0.0, w0 + l0 + l1 * p[i].x + l2 * p[i].z);
    out[i] = static_cast<float>(w);
    sum += w;
  }
  if (sum <= 0) {
    out.assign(n, mass / static_cast<float>(n));
    return;
  }
  for (float& w : out) w = static_cast<float>(w * mass / sum);
}

}  // namespace

namespace {

constexpr int kSolverPasses = 6;
// How long a vehicle with no wheel driven rests before it is put to sleep.
constexpr float kParkedRestSeconds = 0.5f;

// One grounded wheel's data for the solve.
struct Contact {
  WheelCollider* w;
  btVector3 P, C;      // force application point, ground contact
  btVector3 up, fwd, side;
  btVector3 groundVel{0, 0, 0};
  btRigidBody* ground = nullptr;
  float N = 0;
  float r = 0, It = 0, drive = 0, Tb = 0;
  float vLong0 = 0, vLat0 = 0, denom = 1;
  float FxMax = 0, FyMax = 0;
  const WheelFrictionCurve* cf = nullptr;
  const WheelFrictionCurve* cs = nullptr;
  float invMx = 0, invMy = 0;  // inverse effective mass of the body at P
  float Fx = 0, Fy = 0;
  float omega = 0;
  bool locked = false;
};

struct Scratch {
  btRigidBody& body;
  btVector3 v, w;
  btVector3 VelocityAt(const btVector3& p) const { return v + w.cross(p - body.getCenterOfMassPosition()); }
  void Push(const btVector3& p, const btVector3& impulse) {
    v += impulse * body.getInvMass() * body.getLinearFactor();
    w += body.getInvInertiaTensorWorld() * (p - body.getCenterOfMassPosition()).cross(impulse) * body.getAngularFactor();
  }
};

// Solves x + kappa·G(x) = |free| for the end-of-step slip velocity x >= 0, where G (the
// tyre's force magnitude at slip x) rises to its peak `peak` at xPeak; returns the signed force.
// Below the peak the root is unique and G is the curve's rising part, the quadratic
// peak·u·(2 - u) with u = x / xPeak: the root has a closed form. Past the peak the
// curve falls (or rises again) to its asymptote and the root is bracketed by bisection.
template <typename G>
float SolveTyre(float free, float kappa, float xPeak, float peak, G&& force) {
  const float target = std::fabs(free);
  if (target == 0) return 0;
  const float kp = kappa * peak;
  if (xPeak >= target || xPeak + kp >= target) {
    // x + kp·(2u - u²) = target, u = x / xPeak: c·x² - b·x + target = 0 with c = kp / xPeak²
    // and b = 1 + 2·kp / xPeak; the smaller root, in the form that does not cancel.
    const float c = kp / (xPeak * xPeak);
    const float b = 1.0f + 2.0f * kp / xPeak;
    const float x = 2.0f * target / (b + std::sqrt(std::max(0.0f, b * b - 4.0f * c * target)));
    const float u = std::min(x / xPeak, 1.0f);
    return Sign(free) * peak * u * (2.0f - u);
  }
  const auto phi = [&](float x) { return x + kappa * force(x) - target; };
  float lo = xPeak, hi = target;
  for (int i = 0; i < 16; ++i) {
    const float mid = 0.5f * (lo + hi);
    (phi(mid) < 0 ? lo : hi) = mid;
  }
  return Sign(free) * force(hi);
}

// Longitudinal force for the current scratch state, with the wheel's spin and brake.
void SolveLongitudinal(Contact& c, float vLong, float dt) {
  const float compliance = dt * c.invMx;
  const WheelFrictionCurve& cf = *c.cf;
  const auto force = [&](float x) { return c.N * cf.Stiffness * cf.Evaluate(x / c.denom); };
  const float xPeak = cf.ExtremumSlip * c.denom;
  const float peak = c.N * cf.Stiffness * cf.ExtremumValue;  // the force at xPeak
  const float vBody = vLong - c.Fx * compliance;  // the velocity without this tyre's force
  c.locked = false;
  float turn = 1;
  if (c.Tb > 0) {
    const float Fl = SolveTyre(-vBody, compliance, xPeak, peak, force);
    const float need = c.r * Fl - c.drive;  // brake torque that holds the wheel still
    if (std::fabs(need) <= c.Tb) {
      c.locked = true;
      c.Fx = Fl;
      c.omega = 0;
      return;
    }
    turn = need > 0 ? -1.0f : 1.0f;
  }
  const float brake = c.Tb > 0 ? -c.Tb * turn : 0.0f;
  const float sigmaFree = c.r * (c.drive + brake) / c.It - vBody;
  c.Fx = SolveTyre(sigmaFree, c.r * c.r / c.It + compliance, xPeak, peak, force);
  c.omega = (c.drive + brake - c.r * c.Fx) / c.It;
  if (c.Tb > 0 && c.omega * turn < 0) c.omega = 0;  // a brake stops a wheel, never reverses it
}

void SolveLateral(Contact& c, float vLat, float dt) {
  const float compliance = dt * c.invMy;
  const WheelFrictionCurve& cs = *c.cs;
  // Sideways slip as the ratio of sliding to rolling speed (the tangent of the slip angle).
  const auto force = [&](float x) { return c.N * cs.Stiffness * cs.Evaluate(x / c.denom); };
  const float xPeak = c.denom * cs.ExtremumSlip;
  const float peak = c.N * cs.Stiffness * cs.ExtremumValue;
  const float vBody = vLat - c.Fy * compliance;
  c.Fy = -SolveTyre(vBody, compliance, xPeak, peak, force);
}

// The tyre forces of all grounded wheels of a body, together: Gauss-Seidel passes over the
// wheels against the scratch velocity, each wheel's two directions solved exactly and held
// to the friction ellipse.
void SolveTyres(std::vector<Contact>& contacts, Scratch& scratch, float dt) {
  // Passes alternate direction so that no wheel is favoured by its place in the list.
  for (int pass = 0; pass < kSolverPasses; ++pass) {
    for (std::size_t n = 0; n < contacts.size(); ++n) {
      Contact& c = contacts[pass % 2 == 0 ? n : contacts.size() - 1 - n];
      if (c.N <= 0 || c.fwd.fuzzyZero()) continue;
      const btVector3 vel = scratch.VelocityAt(c.P) - c.groundVel;
      const float oldX = c.Fx, oldY = c.Fy;
      SolveLongitudinal(c, vel.dot(c.fwd), dt);
      SolveLateral(c, vel.dot(c.side), dt);
      if (c.FxMax > 0 && c.FyMax > 0) {
        const float e = (c.Fx / c.FxMax) * (c.Fx / c.FxMax) + (c.Fy / c.FyMax) * (c.Fy / c.FyMax);
        if (e > 1) {
          const float s = 1.0f / std::sqrt(e);
          c.Fx *= s;
          c.Fy *= s;
        }
      }
      scratch.Push(c.P, (c.fwd * (c.Fx - oldX) + c.side * (c.Fy - oldY)) * dt);
    }
  }
}

}  // namespace

void WorldImpl::UpdateWheels(BodyRec& b, float dt) {
  const std::vector<WheelCollider*>& wheels = b.wheels;
  if (wheels.empty()) return;
  btRigidBody& body = *b.body;
  const bool pushes = !b.kinematic;
  bool changed = false;
  for (WheelCollider* w : wheels) {
    changed = changed || w->motorTorque_ != w->lastMotor_ || w->brakeTorque_ != w->lastBrake_ ||
              w->steerAngle_ != w->lastSteer_;
    w->lastMotor_ = w->motorTorque_;
    w->lastBrake_ = w->brakeTorque_;
    w->lastSteer_ = w->steerAngle_;
  }
  if (pushes && !body.isActive()) {
    if (!changed) return;  // a parked car sleeps until its inputs change
    body.activate(true);
  }

  const Transform& bodyT = b.rb->GetTransform();
  const Quat bodyInv = Quat::Inverse(bodyT.Rotation());
  const btVector3 com = body.getCenterOfMassPosition();
  if (pushes) {
    // Scratch kept between calls (the world steps on one thread, one body at a time).
    static thread_local std::vector<Vec3> local;
    static thread_local std::vector<float> shares;
    local.clear();
    for (WheelCollider* w : wheels)
      local.push_back(bodyInv * (w->GetTransform().TransformPoint(w->center_) - FromBt(com)));
    SprungMasses(local, b.rb->mass_, shares);
    for (std::size_t i = 0; i < wheels.size(); ++i) wheels[i]->sprungMass_ = shares[i];
  }

  const Vec3 g = b.rb->useGravity_ ? Gravity() : Vec3::Zero();
  Scratch scratch{body, body.getLinearVelocity() + ToBt(g) * dt * body.getLinearFactor(), body.getAngularVelocity()};
  static thread_local std::vector<Contact> contacts;
  contacts.clear();

  // Ground probes and suspension.
  for (WheelCollider* wp : wheels) {
    WheelCollider& w = *wp;
    const ColliderRec& rec = *w.rec_;
    const Transform& t = w.GetTransform();
    const Quat rot = t.Rotation();
    const Vec3 up = (rot * Vec3::Up()).Normalized();
    const Vec3 origin = t.TransformPoint(w.center_);
    const float r = w.radius_, D = w.suspensionDistance_;
    const float Iw = 0.5f * w.mass_ * r * r;
    const float It = Iw / dt + w.dampingRate_;
    const float drive = Iw * w.angularVelocity_ / dt + (pushes ? w.motorTorque_ : 0.0f);
    const float Tb = pushes ? w.brakeTorque_ : 0.0f;

    QueryFilter filter;
    filter.mask = matrix[rec.layer] & ~rec.exclude;
    filter.touching = Layers::Bit(rec.layer);  // the ground is what the wheel may touch
    filter.ignoreBody = &b;
    const btVector3 from = ToBt(origin), to = ToBt(origin - up * (D + r));
    RayCollector ray(filter, false, from, to);
    RayTest(ray, 0);  // never a query-only body: they touch nothing
    const QueryHit* hit = ray.Nearest();
    if (!hit) {
      w.grounded_ = false;
      w.compression_ = 0;
      w.hitCollider_.Reset();
      float omega = std::fabs(drive) <= Tb ? 0.0f : (drive - Tb * Sign(drive)) / It;
      if (Tb > 0 && omega * w.angularVelocity_ < 0) omega = 0;
      w.angularVelocity_ = omega;
      continue;
    }
    const float h = hit->fraction * (D + r);
    const float centre = h - r;  // wheel centre below the origin
    const float x = D - std::clamp(centre, 0.0f, D);
    const float penetration = std::max(0.0f, -centre);
    const Vec3 n = FromBt(hit->normal);
    btVector3 groundVel(0, 0, 0);
    btRigidBody* ground = nullptr;
    if (const BodyRec* gb = hit->collider->body; gb && gb->body) {
      groundVel = gb->body->getVelocityInLocalPoint(hit->point - gb->body->getCenterOfMassPosition());
      if (!gb->kinematic) ground = gb->body.get();
    }
    const Vec3 v = FromBt(body.getVelocityInLocalPoint(hit->point - com) - groundVel);
    w.grounded_ = true;
    w.compression_ = x;
    w.hitCollider_ = hit->collider->collider;

    const float ms = w.sprungMass_;
    const float target = w.spring_.TargetPosition * D;
    const float xdot = -Vec3::Dot(v, up);
    const float damper = ms > 0 ? std::min(w.spring_.Damper, ms / dt) : w.spring_.Damper;
    float Fs = ms * std::max(0.0f, -Vec3::Dot(g, up)) + w.spring_.Spring * (x - target) + damper * xdot;
    if (penetration > 0) Fs += ms * std::max(0.0f, xdot) / dt * 0.5f;  // bottoming out
    const float N = pushes ? std::max(0.0f, Fs) : 0.0f;

    Contact c;
    c.w = &w;
    c.P = ToBt(origin - up * (D - target + r) + up * w.forceAppPointDistance_);
    c.C = hit->point;
    c.up = ToBt(up);
    const Vec3 wheelFwd = rot * (Quat::AngleAxis(w.steerAngle_, Vec3::Up()) * Vec3::Forward());
    const Vec3 fwd = (wheelFwd - n * Vec3::Dot(wheelFwd, n)).Normalized();
    c.fwd = ToBt(fwd);
    c.side = ToBt(Vec3::Cross(n, fwd).Normalized());
    c.groundVel = groundVel;
    c.ground = ground;
    c.N = N;
    c.r = r;
    c.It = It;
    c.drive = drive;
    c.Tb = Tb;
    c.vLong0 = Vec3::Dot(v, fwd);
    c.vLat0 = Vec3::Dot(v, FromBt(c.side));
    c.denom = std::max(std::fabs(c.vLong0), kSlipSpeedFloor);
    c.omega = w.angularVelocity_;
    w.hit_.Point = FromBt(hit->point);
    w.hit_.Normal = n;
    w.hit_.ForwardDir = fwd;
    w.hit_.SidewaysDir = FromBt(c.side);
    w.hit_.Force = N;
    if (pushes && N > 0) scratch.Push(c.P, c.up * (N * dt));
    contacts.push_back(c);
  }

  // Tyres.
  for (Contact& c : contacts) {
    WheelCollider& w = *c.w;
    if (!pushes) {
      c.omega = c.vLong0 / c.r;
      continue;
    }
    if (c.N <= 0 || c.fwd.fuzzyZero()) {
      c.omega = std::fabs(c.drive) <= c.Tb ? 0.0f : (c.drive - c.Tb * Sign(c.drive)) / c.It;
      continue;
    }
    c.cf = &w.forwardFriction_;
    c.cs = &w.sidewaysFriction_;
    c.FxMax = c.N * Peak(*c.cf);
    c.FyMax = c.N * Peak(*c.cs);
    c.invMx = body.computeImpulseDenominator(c.P, c.fwd);
    c.invMy = body.computeImpulseDenominator(c.P, c.side);
  }
  if (pushes) SolveTyres(contacts, scratch, dt);

  for (Contact& c : contacts) {
    WheelCollider& w = *c.w;
    if (pushes && c.N > 0) {
      const btVector3 F = c.up * c.N + c.fwd * c.Fx + c.side * c.Fy;
      body.applyForce(F, c.P - com);
      if (c.ground) {
        c.ground->applyForce(-F, c.C - c.ground->getCenterOfMassPosition());
        c.ground->activate(true);
      }
    }
    w.angularVelocity_ = c.omega;
    w.hit_.ForwardSlip = (c.vLong0 - c.omega * c.r) / c.denom;
    w.hit_.SidewaysSlip = c.vLat0 / c.denom;
  }
  for (WheelCollider* w : wheels) {
    w->spinAngle_ = std::fmod(w->spinAngle_ + w->angularVelocity_ * dt * kRad2Deg, 360.0f);
    if (w->spinAngle_ < 0) w->spinAngle_ += 360.0f;
  }

  // A vehicle left standing (no wheel driven, the body still) sleeps after a short rest
  // rather than the world's usual two seconds; it wakes when its inputs change, when it is
  // touched or moved.
  if (!pushes) return;
  bool driven = false;
  for (const WheelCollider* w : wheels) driven = driven || w->motorTorque_ != 0;
  const float lin = body.getLinearSleepingThreshold(), ang = body.getAngularSleepingThreshold();
  const bool still = body.getLinearVelocity().length2() < lin * lin && body.getAngularVelocity().length2() < ang * ang;
  b.restTime = !driven && still ? b.restTime + dt : 0.0f;
  if (b.restTime >= kParkedRestSeconds) {
    b.restTime = 0;
    body.setLinearVelocity(btVector3(0, 0, 0));
    body.setAngularVelocity(btVector3(0, 0, 0));
    body.setActivationState(ISLAND_SLEEPING);
    for (WheelCollider* w : wheels) w->angularVelocity_ = 0;
  }
}

}  // namespace eng::detail
