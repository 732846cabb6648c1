/*
 * Implements vector, quaternion, colour and scalar arithmetic. Angles are taken and returned in
 * degrees and become radians only around the trigonometric calls, much of it in double before
 * rounding back to float. Vectors too short to have a direction normalise to zero, and unusable
 * quaternions to identity; other functions test for those results or rely on them. The vector and
 * colour blends rest on the scalar LerpUnclamped, and the angle helpers on Repeat, which does the
 * wrapping.
 */
#include "engine/core/Math.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <limits>

namespace eng {

namespace {

// Rotations are composed and decomposed in double so that Euler round trips stay exact to
// float precision even next to the poles.
struct DQuat {
  double x, y, z, w;
};

DQuat ToD(Quat q) { return {q.x, q.y, q.z, q.w}; }

// Hamilton product: the result applies b first and then a, so the order of the arguments matters.
DQuat Mul(DQuat a, DQuat b) {
  return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
          a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// Below this squared length a quaternion or axis is treated as zero.
constexpr double kTinySqr = 1e-24;

// Converts an orthonormal basis (the images of X, Y and Z) to a unit quaternion.
Quat FromBasis(const double r[3], const double u[3], const double f[3]) {
  // m[row][col] with columns r, u, f.
  const double m00 = r[0], m01 = u[0], m02 = f[0];
  const double m10 = r[1], m11 = u[1], m12 = f[1];
  const double m20 = r[2], m21 = u[2], m22 = f[2];
  // Each branch solves first for a component of at least about one half, so the division by s
  // (four times that component) stays well conditioned. For the identity basis the trace is 3, s
  // is 4 and w is 1.
  const double trace = m00 + m11 + m22;
  double x, y, z, w;
  if (trace > 0) {
    const double s = std::sqrt(trace + 1.0) * 2.0;
    w = 0.25 * s;
    x = (m21 - m12) / s;
    y = (m02 - m20) / s;
    z = (m10 - m01) / s;
  } else if (m00 > m11 && m00 > m22) {
    const double s = std::sqrt(1.0 + m00 - m11 - m22) * 2.0;
    w = (m21 - m12) / s;
    x = 0.25 * s;
    y = (m01 + m10) / s;
    z = (m02 + m20) / s;
  } else if (m11 > m22) {
    const double s = std::sqrt(1.0 + m11 - m00 - m22) * 2.0;
    w = (m02 - m20) / s;
    x = (m01 + m10) / s;
    y = 0.25 * s;
    z = (m12 + m21) / s;
  } else {
    const double s = std::sqrt(1.0 + m22 - m00 - m11) * 2.0;
    w = (m10 - m01) / s;
    x = (m02 + m20) / s;
    y = (m12 + m21) / s;
    z = 0.25 * s;
  }
  // The basis comes from rounded floats, so the leftover length error is divided out here.
  const double len = std::sqrt(x * x + y * y + z * z + w * w);
  return {static_cast<float>(x / len), static_cast<float>(y / len), static_cast<float>(z / len),
          static_cast<float>(w / len)};
}

// Any unit vector perpendicular to the unit vector v.
Vec3 AnyPerpendicular(Vec3 v) {
  // The cross product with X vanishes when v lies along X; Y cannot be parallel to v as well, so
  // the second attempt always has a usable length.
  Vec3 axis = Vec3::Cross(Vec3::Right(), v);
  if (axis.SqrMagnitude() < 1e-6f) axis = Vec3::Cross(Vec3::Up(), v);
  return axis.Normalized();
}

// Wraps degrees into 0..360 (360 itself becomes 0).
float WrapDegrees(double d) {
  // fmod keeps the sign of d, so -30 stays -30 and needs a full turn added to give 330.
  double r = std::fmod(d, 360.0);
  if (r < 0) r += 360.0;
  float f = static_cast<float>(r);
  // A tiny negative angle such as -1e-9 ends just under 360 in double but rounds to 360 as a
  // float.
  if (f >= 360.0f) f = 0.0f;
  return f;
}

}  // namespace

// ---- Vec2 -----------------------------------------------------------------------------

Vec2 Vec2::Normalized() const {
  const double len = std::sqrt(double(x) * x + double(y) * y);
  if (len <= kNormaliseEpsilon) return Zero();
  return {static_cast<float>(x / len), static_cast<float>(y / len)};
}

Vec2 Vec2::Lerp(Vec2 a, Vec2 b, float t) { return LerpUnclamped(a, b, Clamp01(t)); }

Vec2 Vec2::LerpUnclamped(Vec2 a, Vec2 b, float t) {
  return {eng::LerpUnclamped(a.x, b.x, t), eng::LerpUnclamped(a.y, b.y, t)};
}

Vec2 Vec2::MoveTowards(Vec2 current, Vec2 target, float maxDelta) {
  const Vec2 diff = target - current;
  const float dist = diff.Magnitude();
  // A negative maxDelta moves away from the target; the separate zero test then keeps the division
  // below from being 0 / 0.
  if (dist <= maxDelta || dist == 0.0f) return target;
  return current + diff / dist * maxDelta;
}

Vec2 Vec2::ClampMagnitude(Vec2 v, float maxLength) {
  // Without this, squaring would turn a limit of -2 into one of 2.
  maxLength = std::max(maxLength, 0.0f);
  if (v.SqrMagnitude() <= maxLength * maxLength) return v;
  return v.Normalized() * maxLength;
}

float Vec2::Angle(Vec2 from, Vec2 to) { return std::fabs(SignedAngle(from, to)); }

float Vec2::SignedAngle(Vec2 from, Vec2 to) {
  // Positive means turning from X towards Y: (1,0) to (0,1) has cross 1 and dot 0, giving 90. Both
  // terms scale with the product of the lengths, so the inputs need not be unit vectors.
  const double cross = double(from.x) * to.y - double(from.y) * to.x;
  const double dot = double(from.x) * to.x + double(from.y) * to.y;
  if (cross == 0.0 && dot == 0.0) return 0.0f;
  return static_cast<float>(std::atan2(cross, dot) * (180.0 / 3.14159265358979323846));
}

// ---- Vec3 -----------------------------------------------------------------------------

Vec3 Vec3::Normalized() const {
  // Squaring in double keeps very large or very small components from overflowing or vanishing.
  // Slerp, LookRotation and FromToRotation compare the result with Zero() to detect a missing
  // direction.
  const double len = std::sqrt(double(x) * x + double(y) * y + double(z) * z);
  if (len <= kNormaliseEpsilon) return Zero();
  return {static_cast<float>(x / len), static_cast<float>(y / len), static_cast<float>(z / len)};
}

Vec3 Vec3::Lerp(Vec3 a, Vec3 b, float t) { return LerpUnclamped(a, b, Clamp01(t)); }

Vec3 Vec3::LerpUnclamped(Vec3 a, Vec3 b, float t) {
  return {eng::LerpUnclamped(a.x, b.x, t), eng::LerpUnclamped(a.y, b.y, t), eng::LerpUnclamped(a.z, b.z, t)};
}

// Turns the direction along the arc and blends the length separately: halfway between vectors of
// length 1 and 3 the result has length 2.
Vec3 Vec3::Slerp(Vec3 a, Vec3 b, float t) {
  t = Clamp01(t);
  const float magA = a.Magnitude();
  const float magB = b.Magnitude();
  const Vec3 ua = a.Normalized();
  const Vec3 ub = b.Normalized();
  // Without two directions there is no arc to follow.
  if (ua == Zero() || ub == Zero()) return LerpUnclamped(a, b, t);
  const float angle = Angle(ua, ub);
  Vec3 axis = Cross(ua, ub);
  if (axis.SqrMagnitude() < 1e-12f) {
    // A vanishing cross product means parallel or opposite directions. Parallel ones need no arc;
    // opposite ones have no unique axis, so some perpendicular is picked.
    if (Dot(ua, ub) > 0) return LerpUnclamped(a, b, t);
    axis = AnyPerpendicular(ua);
  }
  const Vec3 dir = Quat::AngleAxis(angle * t, axis) * ua;
  return dir * eng::LerpUnclamped(magA, magB, t);
}

Vec3 Vec3::MoveTowards(Vec3 current, Vec3 target, float maxDelta) {
  const Vec3 diff = target - current;
  const float dist = diff.Magnitude();
  if (dist <= maxDelta || dist == 0.0f) return target;
  return current + diff / dist * maxDelta;
}

Vec3 Vec3::ClampMagnitude(Vec3 v, float maxLength) {
  maxLength = std::max(maxLength, 0.0f);
  if (v.SqrMagnitude() <= maxLength * maxLength) return v;
  return v.Normalized() * maxLength;
}

Vec3 Vec3::Project(Vec3 v, Vec3 onNormal) {
  const float sqr = onNormal.SqrMagnitude();
  // Dividing by the squared length lets onNormal have any usable length: (3,4,0) onto (2,0,0)
  // gives 6 / 4 = 1.5 and so (3,0,0).
  if (sqr < 1e-15f) return Zero();
  return onNormal * (Dot(v, onNormal) / sqr);
}

Vec3 Vec3::ProjectOnPlane(Vec3 v, Vec3 planeNormal) {
  const float sqr = planeNormal.SqrMagnitude();
  // A zero normal defines no plane, so nothing is removed from v.
  if (sqr < 1e-15f) return v;
  return v - planeNormal * (Dot(v, planeNormal) / sqr);
}

Vec3 Vec3::Reflect(Vec3 direction, Vec3 normal) {
  // The normal is normalised here so that callers passing a surface normal of any length
  // still get a mirror image, not a scaled one.
  const Vec3 n = normal.Normalized();
  // Taking away the part along n twice flips it: (1,-1,0) against a normal of (0,5,0) gives
  // (1,1,0). A zero normal returns the direction unchanged.
  return direction - n * (2.0f * Dot(direction, n));
}

float Vec3::Angle(Vec3 from, Vec3 to) {
  const double ax = from.x, ay = from.y, az = from.z, bx = to.x, by = to.y, bz = to.z;
  const double sa = ax * ax + ay * ay + az * az;
  const double sb = bx * bx + by * by + bz * bz;
  if (sa < kTinySqr || sb < kTinySqr) return 0.0f;
  const double cx = ay * bz - az * by, cy = az * bx - ax * bz, cz = ax * by - ay * bx;
  // The length of the cross product with atan2 stays accurate near 0 and 180 degrees, where acos
  // of the dot product loses precision. It is never negative, so the angle lies in 0..180.
  const double cross = std::sqrt(cx * cx + cy * cy + cz * cz);
  const double dot = ax * bx + ay * by + az * bz;
  return static_cast<float>(std::atan2(cross, dot) * (180.0 / 3.14159265358979323846));
}

float Vec3::SignedAngle(Vec3 from, Vec3 to, Vec3 axis) {
  const float angle = Angle(from, to);
  // Only the side of the axis matters, not its length. A zero dot product, as for exactly opposite
  // vectors, keeps the angle positive.
  return Dot(axis, Cross(from, to)) < 0 ? -angle : angle;
}

Vec3 Vec3::SmoothDamp(Vec3 current, Vec3 target, Vec3& velocity, float smoothTime, float deltaTime, float maxSpeed) {
  // Written negated so that a NaN step is caught too; position and velocity both stay as they are.
  if (!(deltaTime > 0.0f)) return current;
  smoothTime = std::max(smoothTime, 1e-4f);
  // Spring rate of a critically damped approach. The velocity carries the motion between calls, so
  // the caller must pass the same variable back on every step.
  const float omega = 2.0f / smoothTime;
  const float x = omega * deltaTime;
  // Approximates e^-x without a call to exp: x = 1 gives 1 / 2.715, about 0.368. For positive x it
  // stays below one, so a long frame decays instead of blowing up.
  const float exp = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
  const Vec3 originalTarget = target;
  // Limits speed by limiting the distance the spring sees: maxSpeed 10 with smoothTime 0.5 allows
  // 5 units. The target is then moved to match, and the real one is kept for the overshoot test.
  const Vec3 change = ClampMagnitude(current - target, std::max(maxSpeed, 0.0f) * smoothTime);
  target = current - change;
  const Vec3 temp = (velocity + change * omega) * deltaTime;
  velocity = (velocity - temp * omega) * exp;
  Vec3 output = target + (change + temp) * exp;
  // Never step past the target: once the output lies beyond it, settle there.
  if (Dot(originalTarget - current, output - originalTarget) > 0) {
    output = originalTarget;
    velocity = Zero();
  }
  return output;
}

// ---- Quat -----------------------------------------------------------------------------

Quat Quat::Euler(float x, float y, float z) {
  // Pi / 360 converts degrees to radians and halves them in one step, as quaternion terms use the
  // half angle.
  const double hx = double(x) * (3.14159265358979323846 / 360.0);
  const double hy = double(y) * (3.14159265358979323846 / 360.0);
  const double hz = double(z) * (3.14159265358979323846 / 360.0);
  const DQuat qx{std::sin(hx), 0, 0, std::cos(hx)};
  const DQuat qy{0, std::sin(hy), 0, std::cos(hy)};
  const DQuat qz{0, 0, std::sin(hz), std::cos(hz)};
  // A vector is turned about Z first, then X, then Y. EulerAngles decomposes this same order, so
  // the two must change together.
  const DQuat q = Mul(Mul(qy, qx), qz);
  return {static_cast<float>(q.x), static_cast<float>(q.y), static_cast<float>(q.z), static_cast<float>(q.w)};
}

Quat Quat::AngleAxis(float degrees, Vec3 axis) {
  const double ax = axis.x, ay = axis.y, az = axis.z;
  const double len = std::sqrt(ax * ax + ay * ay + az * az);
  if (len * len < kTinySqr || !std::isfinite(len)) return Identity();
  const double half = double(degrees) * (3.14159265358979323846 / 360.0);
  // Dividing by len here normalises the axis, so callers may pass one of any usable length.
  const double s = std::sin(half) / len;
  return {static_cast<float>(ax * s), static_cast<float>(ay * s), static_cast<float>(az * s),
          static_cast<float>(std::cos(half))};
}

Quat Quat::LookRotation(Vec3 forward, Vec3 up) {
  const Vec3 f = forward.Normalized();
  if (f == Vec3::Zero()) return Identity();
  // When up is missing or parallel to forward, fall back to world up, and for a forward that
  // looks straight up or down, to the up a pitched camera would have.
  const Vec3 candidates[] = {up, Vec3::Up(), f.y > 0 ? Vec3::Back() : Vec3::Forward()};
  Vec3 r;
  for (const Vec3& c : candidates) {
    // Up cross forward gives the local X axis. A near-zero result means this candidate is zero or
    // parallel to f, so the next one is tried.
    r = Vec3::Cross(c.Normalized(), f);
    if (r.SqrMagnitude() > 1e-8f) break;
  }
  r = r.Normalized();
  // Recomputed from f and r, so the given up need not be perpendicular to forward; it only settles
  // the roll.
  const Vec3 u = Vec3::Cross(f, r);
  const double rd[3] = {r.x, r.y, r.z};
  const double ud[3] = {u.x, u.y, u.z};
  const double fd[3] = {f.x, f.y, f.z};
  return FromBasis(rd, ud, fd);
}

Quat Quat::FromToRotation(Vec3 from, Vec3 to) {
  const Vec3 a = from.Normalized();
  const Vec3 b = to.Normalized();
  if (a == Vec3::Zero() || b == Vec3::Zero()) return Identity();
  const float d = Vec3::Dot(a, b);
  // For opposite directions both the cross product and 1 + d approach zero, leaving nothing to
  // normalise. A half turn about any perpendicular axis does the job, and its w is 0.
  if (d < -0.999999f) {
    const Vec3 axis = AnyPerpendicular(a);
    return {axis.x, axis.y, axis.z, 0.0f};
  }
  const Vec3 c = Vec3::Cross(a, b);
  // By the half-angle identities this has the direction of the wanted quaternion: X to Y gives
  // (0,0,1,1), which normalises to 90 degrees about Z.
  return Normalize({c.x, c.y, c.z, 1.0f + d});
}

Quat Quat::Slerp(Quat a, Quat b, float t) { return SlerpUnclamped(a, b, Clamp01(t)); }

Quat Quat::SlerpUnclamped(Quat a, Quat b, float t) {
  a = Normalize(a);
  b = Normalize(b);
  double d = Dot(a, b);
  double sign = 1.0;
  if (d < 0) {  // the other hemisphere: same rotation, shorter arc
    d = -d;
    sign = -1.0;
  }
  double wa, wb;
  // For nearly equal rotations sin(theta) approaches zero, so linear weights replace the division;
  // the final Normalize restores unit length.
  if (d > 0.9999) {
    wa = 1.0 - t;
    wb = t;
  } else {
    const double theta = std::acos(std::min(d, 1.0));
    const double s = std::sin(theta);
    wa = std::sin((1.0 - t) * theta) / s;
    wb = std::sin(t * theta) / s;
  }
  wb *= sign;
  return Normalize({static_cast<float>(wa * a.x + wb * b.x), static_cast<float>(wa * a.y + wb * b.y),
                    static_cast<float>(wa * a.z + wb * b.z), static_cast<float>(wa * a.w + wb * b.w)});
}

Quat Quat::Lerp(Quat a, Quat b, float t) {
  t = Clamp01(t);
  a = Normalize(a);
  b = Normalize(b);
  // q and -q are the same rotation, so flipping b takes the shorter way. Unlike Slerp, the
  // normalised straight blend does not turn at constant speed.
  const float sign = Dot(a, b) < 0 ? -1.0f : 1.0f;
  const float wa = 1.0f - t;
  const float wb = t * sign;
  return Normalize({wa * a.x + wb * b.x, wa * a.y + wb * b.y, wa * a.z + wb * b.z, wa * a.w + wb * b.w});
}

Quat Quat::RotateTowards(Quat from, Quat to, float maxDegreesDelta) {
  const float angle = Angle(from, to);
  // Also keeps the division below away from zero.
  if (angle == 0.0f) return Normalize(to);
  // With 90 degrees to go and a step of 30, t is 1/3. A negative step gives a negative t and turns
  // away from the target.
  return SlerpUnclamped(from, to, std::min(1.0f, maxDegreesDelta / angle));
}

Quat Quat::Inverse(Quat q) {
  // Dividing the conjugate by the squared length inverts non-unit quaternions as well. The negated
  // comparison that follows also sends NaN to identity.
  const float sqr = Dot(q, q);
  if (!(sqr > 1e-24f) || !std::isfinite(sqr)) return Identity();
  return {-q.x / sqr, -q.y / sqr, -q.z / sqr, q.w / sqr};
}

Quat Quat::Normalize(Quat q) {
  const double len = std::sqrt(double(q.x) * q.x + double(q.y) * q.y + double(q.z) * q.z + double(q.w) * q.w);
  if (len * len < kTinySqr || !std::isfinite(len)) return Identity();
  return {static_cast<float>(q.x / len), static_cast<float>(q.y / len), static_cast<float>(q.z / len),
          static_cast<float>(q.w / len)};
}

float Quat::Angle(Quat a, Quat b) {
  // The angle of the relative rotation, from atan2 so that tiny angles keep their precision.
  const DQuat ad = ToD(Normalize(a));
  const DQuat bd = ToD(Normalize(b));
  const DQuat rel = Mul({-ad.x, -ad.y, -ad.z, ad.w}, bd);
  const double v = std::sqrt(rel.x * rel.x + rel.y * rel.y + rel.z * rel.z);
  // The absolute value makes q and -q count as equal, which keeps the angle within 0..180.
  return static_cast<float>(2.0 * std::atan2(v, std::fabs(rel.w)) * (180.0 / 3.14159265358979323846));
}

Vec3 Quat::EulerAngles() const {
  // Normalised in double: a float-rounded unit quaternion gives a matrix that is not quite
  // orthogonal, and next to the poles that error would swamp the small entries used below.
  const double len = std::sqrt(double(x) * x + double(y) * y + double(z) * z + double(w) * w);
  if (len * len < kTinySqr || !std::isfinite(len)) return Vec3::Zero();
  const double qx = x / len, qy = y / len, qz = z / len, qw = w / len;
  // Entries of the rotation matrix R = Ry * Rx * Rz that the decomposition needs.
  const double m01 = 2 * (qx * qy - qw * qz);
  const double m00 = 1 - 2 * (qy * qy + qz * qz);
  const double m02 = 2 * (qx * qz + qw * qy);
  const double m10 = 2 * (qx * qy + qw * qz);
  const double m11 = 1 - 2 * (qx * qx + qz * qz);
  const double m12 = 2 * (qy * qz - qw * qx);
  const double m22 = 1 - 2 * (qx * qx + qy * qy);
  // m10 and m11 are cos x times the sine and cosine of z, so this root is the size of cos x.
  // Taking it as positive puts x in -90..90 before wrapping, so a pitch of -30 is returned as 330.
  const double cosX = std::sqrt(m10 * m10 + m11 * m11);
  const double toDeg = 180.0 / 3.14159265358979323846;
  double ex, ey, ez;
  if (cosX > 1e-7) {
    // -m12 is sin x; pairing it with cosX in atan2 holds precision near the poles, where asin
    // would lose it.
    ex = std::atan2(-m12, cosX);
    ey = std::atan2(m02, m22);
    ez = std::atan2(m10, m11);
  } else {
    // Gimbal lock: only y - z (looking down) or y + z (looking up) is defined; put it all in y.
    ex = m12 < 0 ? 3.14159265358979323846 / 2 : -3.14159265358979323846 / 2;
    ez = 0;
    ey = m12 < 0 ? std::atan2(m01, m00) : std::atan2(-m01, m00);
  }
  return {WrapDegrees(ex * toDeg), WrapDegrees(ey * toDeg), WrapDegrees(ez * toDeg)};
}

void Quat::ToAngleAxis(float& degrees, Vec3& axis) const {
  const Quat n = Normalize(*this);
  const double v = std::sqrt(double(n.x) * n.x + double(n.y) * n.y + double(n.z) * n.z);
  // Without rotation there is no axis, so X is reported to give the caller a unit vector anyway.
  if (v < 1e-12) {
    degrees = 0.0f;
    axis = Vec3::Right();
    return;
  }
  // w keeps its sign, unlike in Angle, so a quaternion with negative w reports more than 180
  // degrees.
  degrees = static_cast<float>(2.0 * std::atan2(v, double(n.w)) * (180.0 / 3.14159265358979323846));
  axis = {static_cast<float>(n.x / v), static_cast<float>(n.y / v), static_cast<float>(n.z / v)};
}

// Nothing is normalised here, so a quaternion that is not of unit length distorts the vector.
Vec3 Quat::operator*(Vec3 v) const {
  // v' = v + 2w(u x v) + 2 u x (u x v), the expanded form of q v q* for a unit q.
  const Vec3 u{x, y, z};
  const Vec3 t = Vec3::Cross(u, v) * 2.0f;
  return v + t * w + Vec3::Cross(u, t);
}

// ---- Rgba -----------------------------------------------------------------------------

Rgba Rgba::Lerp(Rgba a, Rgba b, float t) {
  t = Clamp01(t);
  return {eng::LerpUnclamped(a.r, b.r, t), eng::LerpUnclamped(a.g, b.g, t), eng::LerpUnclamped(a.b, b.b, t),
          eng::LerpUnclamped(a.a, b.a, t)};
}

Rgba Rgba::FromHsv(float h, float s, float v, float a) {
  // Hue is a fraction of a full turn and wraps, so 1.25 equals 0.25. Value has no upper limit,
  // which lets colours brighter than 1 through.
  h = Repeat(h, 1.0f);
  s = Clamp01(s);
  v = std::max(v, 0.0f);
  if (s == 0.0f) return {v, v, v, a};
  const float h6 = h * 6.0f;
  int sector = static_cast<int>(std::floor(h6));
  const float f = h6 - static_cast<float>(sector);
  sector = ((sector % 6) + 6) % 6;
  // p is the lowest channel, q falls across the sector and t rises. Hue 1/12 with s = v = 1 lies
  // in sector 0 with f = 0.5, giving (1, 0.5, 0).
  const float p = v * (1.0f - s);
  const float q = v * (1.0f - s * f);
  const float t = v * (1.0f - s * (1.0f - f));
  switch (sector) {
    case 0: return {v, t, p, a};
    case 1: return {q, v, p, a};
    case 2: return {p, v, t, a};
    case 3: return {p, q, v, a};
    case 4: return {t, p, v, a};
    default: return {v, p, q, a};
  }
}

void Rgba::ToHsv(float& h, float& s, float& v) const {
  const float mx = std::max({r, g, b});
  const float mn = std::min({r, g, b});
  const float delta = mx - mn;
  v = mx;
  s = mx > 0.0f ? delta / mx : 0.0f;
  // Greys have no hue; returning here also avoids dividing by zero.
  if (!(delta > 0.0f)) {
    h = 0.0f;
    return;
  }
  float hue;
  if (mx == r) {
    hue = (g - b) / delta;
  } else if (mx == g) {
    hue = 2.0f + (b - r) / delta;
  } else {
    hue = 4.0f + (r - g) / delta;
  }
  // Hue is negative when red leads and blue exceeds green: (1, 0, 0.5) gives -0.5 / 6, which wraps
  // to about 0.917.
  h = Repeat(hue / 6.0f, 1.0f);
}

bool Rgba::FromHex(const char* text, Rgba& out) {
  if (text == nullptr || text[0] != '#') return false;
  const size_t len = std::strlen(text + 1);
  if (len != 6 && len != 8) return false;
  // Alpha starts at 1 and stays there when only six digits are given.
  float channels[4] = {0, 0, 0, 1};
  for (size_t i = 0; i < len; i += 2) {
    int byte = 0;
    for (size_t k = 0; k < 2; ++k) {
      const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[1 + i + k])));
      int digit;
      if (c >= '0' && c <= '9') {
        digit = c - '0';
      } else if (c >= 'a' && c <= 'f') {
        digit = 10 + (c - 'a');
      } else {
        return false;
      }
      byte = byte * 16 + digit;
    }
    channels[i / 2] = static_cast<float>(byte) / 255.0f;
  }
  // Written only after every digit has parsed, so a failed call leaves out untouched.
  out = {channels[0], channels[1], channels[2], channels[3]};
  return true;
}

// ---- Scalars --------------------------------------------------------------------------

float Clamp(float v, float lo, float hi) {
  // NaN fails both comparisons and is returned unchanged, here and through Clamp01.
  if (v < lo) return lo;
  if (v > hi) return hi;
  return v;
}

int Clamp(int v, int lo, int hi) {
  if (v < lo) return lo;
  if (v > hi) return hi;
  return v;
}

float Clamp01(float v) { return Clamp(v, 0.0f, 1.0f); }

float Lerp(float a, float b, float t) { return LerpUnclamped(a, b, Clamp01(t)); }

// At t = 1 rounding can miss b when the ends differ hugely in size.
float LerpUnclamped(float a, float b, float t) { return a + (b - a) * t; }

float InverseLerp(float a, float b, float v) {
  // An empty range has no position to report. The NaN test below covers infinite ends in the same
  // way.
  if (a == b) return 0.0f;
  const float t = (v - a) / (b - a);
  return std::isnan(t) ? 0.0f : Clamp01(t);
}

// Takes the shorter way round and does not wrap the result: 350 to 10 at one half gives 360.
float LerpAngle(float a, float b, float t) { return a + DeltaAngle(a, b) * Clamp01(t); }

float MoveTowards(float current, float target, float maxDelta) {
  if (std::fabs(target - current) <= maxDelta) return target;
  return current + Sign(target - current) * maxDelta;
}

float MoveTowardsAngle(float current, float target, float maxDelta) {
  const float delta = DeltaAngle(current, target);
  // Within reach the caller's own target value is returned: from 350 to 10 with a step of 30 this
  // gives 10, not 370.
  if (-maxDelta < delta && delta < maxDelta) return target;
  return MoveTowards(current, current + delta, maxDelta);
}

// Scalar counterpart of Vec3::SmoothDamp with the same decay and speed limit; a change to the
// formula belongs in both.
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float deltaTime, float maxSpeed) {
  if (!(deltaTime > 0.0f)) return current;
  smoothTime = std::max(smoothTime, 1e-4f);
  const float omega = 2.0f / smoothTime;
  const float x = omega * deltaTime;
  const float exp = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
  const float originalTarget = target;
  const float maxChange = std::max(maxSpeed, 0.0f) * smoothTime;
  const float change = Clamp(current - target, -maxChange, maxChange);
  target = current - change;
  const float temp = (velocity + omega * change) * deltaTime;
  velocity = (velocity - omega * temp) * exp;
  float output = target + (change + temp) * exp;
  // Never step past the target: once the output lies beyond it, settle there.
  if ((originalTarget - current > 0.0f) == (output > originalTarget)) {
    output = originalTarget;
    // Otherwise the leftover speed would carry the next step past the target again.
    velocity = 0.0f;
  }
  return output;
}

float SmoothDampAngle(float current, float target, float& velocity, float smoothTime, float deltaTime, float maxSpeed) {
  // Moves the target to within half a turn of current, so the spring takes the shorter way; the
  // result is not wrapped.
  target = current + DeltaAngle(current, target);
  return SmoothDamp(current, target, velocity, smoothTime, deltaTime, maxSpeed);
}

float SmoothStep(float from, float to, float t) {
  t = Clamp01(t);
  // This cubic has zero slope at both ends, easing in and out: 0.25 becomes 0.15625.
  t = t * t * (3.0f - 2.0f * t);
  return to * t + from * (1.0f - t);
}

float DeltaAngle(float current, float target) {
  // The result lies above -180 and up to 180: from 10 to 350 Repeat gives 340, which becomes -20.
  // An exact half turn stays positive.
  float delta = Repeat(target - current, 360.0f);
  if (delta > 180.0f) delta -= 360.0f;
  return delta;
}

float Repeat(float t, float length) {
  length = std::fabs(length);
  if (!(length > 0.0f) || !std::isfinite(t)) return 0.0f;
  // Adding an infinite length to a negative remainder would give infinity, so negative values
  // become 0 here.
  if (std::isinf(length)) return t >= 0.0f ? t : 0.0f;
  float r = std::fmod(t, length);  // exact, unlike t - floor(t / length) * length
  if (r < 0.0f) r += length;
  if (r >= length) r = 0.0f;  // a tiny negative remainder can round up to length
  return r;
}

float PingPong(float t, float length) {
  length = std::fabs(length);
  if (!(length > 0.0f)) return 0.0f;
  // Folds a double-length cycle back on itself: with length 3, t = 4 gives 3 - |4 - 3| = 2.
  t = Repeat(t, length * 2.0f);
  return length - std::fabs(t - length);
}

// Zero counts as positive, so the result is never 0.
float Sign(float v) { return v >= 0.0f ? 1.0f : -1.0f; }

bool Approximately(float a, float b) {
  // Also needed for equal infinities, whose difference is NaN and would fail the test below.
  if (a == b) return true;
  // Relative to the larger magnitude, with a floor just above zero. The floor is the
  // smallest normal float (not a denormal) so that flush-to-zero hardware agrees.
  const float tolerance =
      std::max(1e-6f * std::max(std::fabs(a), std::fabs(b)), std::numeric_limits<float>::min() * 8.0f);
  return std::fabs(b - a) < tolerance;
}

}  // namespace eng
