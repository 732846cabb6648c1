#pragma once
// Vectors, rotations, colours and the scalar helpers the game uses.
// Axes: Y up, Z forward, X right (left-handed). Angles are degrees at every interface.
// Degenerate input (zero vectors, zero-length axes) gives zero or identity, never NaN.
#include <cmath>
#include <cstdint>

namespace eng {

inline constexpr float kPi = 3.14159265358979323846f;
inline constexpr float kDeg2Rad = kPi / 180.0f;
inline constexpr float kRad2Deg = 180.0f / kPi;
inline constexpr float kInfinity = INFINITY;
// Vectors at most this long normalise to zero.
inline constexpr float kNormaliseEpsilon = 1e-5f;

struct Vec2 {
  float x = 0, y = 0;

  constexpr Vec2() = default;
  constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}

  static constexpr Vec2 Zero() { return {0, 0}; }
  static constexpr Vec2 One() { return {1, 1}; }

  constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
  constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
  constexpr Vec2 operator-() const { return {-x, -y}; }
  constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
  constexpr Vec2 operator/(float s) const { return {x / s, y / s}; }
  Vec2& operator+=(Vec2 o) { x += o.x; y += o.y; return *this; }
  Vec2& operator-=(Vec2 o) { x -= o.x; y -= o.y; return *this; }
  Vec2& operator*=(float s) { x *= s; y *= s; return *this; }
  constexpr bool operator==(const Vec2&) const = default;

  float Magnitude() const { return std::sqrt(x * x + y * y); }
  constexpr float SqrMagnitude() const { return x * x + y * y; }
  Vec2 Normalized() const;

  static constexpr float Dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
  static float Distance(Vec2 a, Vec2 b) { return (a - b).Magnitude(); }
  static Vec2 Lerp(Vec2 a, Vec2 b, float t);           // t clamped to 0..1
  static Vec2 LerpUnclamped(Vec2 a, Vec2 b, float t);
  static Vec2 MoveTowards(Vec2 current, Vec2 target, float maxDelta);
  static Vec2 ClampMagnitude(Vec2 v, float maxLength);
  // Unsigned angle in degrees, 0..180.
  static float Angle(Vec2 from, Vec2 to);
  // Signed angle in degrees, positive counter-clockwise.
  static float SignedAngle(Vec2 from, Vec2 to);
};
constexpr Vec2 operator*(float s, Vec2 v) { return v * s; }

struct Vec3 {
  float x = 0, y = 0, z = 0;

  constexpr Vec3() = default;
  constexpr Vec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

  static constexpr Vec3 Zero() { return {0, 0, 0}; }
  static constexpr Vec3 One() { return {1, 1, 1}; }
  static constexpr Vec3 Up() { return {0, 1, 0}; }
  static constexpr Vec3 Down() { return {0, -1, 0}; }
  static constexpr Vec3 Forward() { return {0, 0, 1}; }
  static constexpr Vec3 Back() { return {0, 0, -1}; }
  static constexpr Vec3 Right() { return {1, 0, 0}; }
  static constexpr Vec3 Left() { return {-1, 0, 0}; }

  constexpr Vec3 operator+(Vec3 o) const { return {x + o.x, y + o.y, z + o.z}; }
  constexpr Vec3 operator-(Vec3 o) const { return {x - o.x, y - o.y, z - o.z}; }
  constexpr Vec3 operator-() const { return {-x, -y, -z}; }
  constexpr Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
  constexpr Vec3 operator/(float s) const { return {x / s, y / s, z / s}; }
  Vec3& operator+=(Vec3 o) { x += o.x; y += o.y; z += o.z; return *this; }
  Vec3& operator-=(Vec3 o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
  Vec3& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
  Vec3& operator/=(float s) { x /= s; y /= s; z /= s; return *this; }
  constexpr bool operator==(const Vec3&) const = default;
  float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
  float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }

  float Magnitude() const { return std::sqrt(x * x + y * y + z * z); }
  constexpr float SqrMagnitude() const { return x * x + y * y + z * z; }
  Vec3 Normalized() const;

  static constexpr float Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
  static constexpr Vec3 Cross(Vec3 a, Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
  }
  static constexpr Vec3 Scale(Vec3 a, Vec3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
  static float Distance(Vec3 a, Vec3 b) { return (a - b).Magnitude(); }
  static Vec3 Lerp(Vec3 a, Vec3 b, float t);  // t clamped to 0..1
  static Vec3 LerpUnclamped(Vec3 a, Vec3 b, float t);
  // Spherical interpolation of directions (magnitudes interpolated linearly); t clamped.
  static Vec3 Slerp(Vec3 a, Vec3 b, float t);
  static Vec3 MoveTowards(Vec3 current, Vec3 target, float maxDelta);
  static Vec3 ClampMagnitude(Vec3 v, float maxLength);
  static Vec3 Project(Vec3 v, Vec3 onNormal);
  static Vec3 ProjectOnPlane(Vec3 v, Vec3 planeNormal);
  static Vec3 Reflect(Vec3 direction, Vec3 normal);
  // Unsigned angle in degrees, 0..180; 0 when either vector is degenerate.
  static float Angle(Vec3 from, Vec3 to);
  // Angle from `from` to `to` in degrees, its sign that of the rotation about `axis`
  // (positive clockwise when looking along the axis, as in a left-handed system).
  static float SignedAngle(Vec3 from, Vec3 to, Vec3 axis);
  static Vec3 Min(Vec3 a, Vec3 b) { return {std::fmin(a.x, b.x), std::fmin(a.y, b.y), std::fmin(a.z, b.z)}; }
  static Vec3 Max(Vec3 a, Vec3 b) { return {std::fmax(a.x, b.x), std::fmax(a.y, b.y), std::fmax(a.z, b.z)}; }
  // Critically damped approach of `current` to `target`; updates `velocity`.
  static Vec3 SmoothDamp(Vec3 current, Vec3 target, Vec3& velocity, float smoothTime, float deltaTime,
                         float maxSpeed = kInfinity);
};
constexpr Vec3 operator*(float s, Vec3 v) { return v * s; }

struct Quat {
  float x = 0, y = 0, z = 0, w = 1;

  constexpr Quat() = default;
  constexpr Quat(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

  static constexpr Quat Identity() { return {0, 0, 0, 1}; }
  // Rotation by z degrees about Z, then x about X, then y about Y (applied in that order).
  static Quat Euler(float x, float y, float z);
  static Quat Euler(Vec3 degrees) { return Euler(degrees.x, degrees.y, degrees.z); }
  static Quat AngleAxis(float degrees, Vec3 axis);
  // Rotation whose forward (Z) is `forward` and whose up is as close to `up` as possible.
  // A zero forward gives identity.
  static Quat LookRotation(Vec3 forward, Vec3 up = Vec3::Up());
  static Quat FromToRotation(Vec3 from, Vec3 to);
  static Quat Slerp(Quat a, Quat b, float t);  // t clamped; shortest path
  static Quat SlerpUnclamped(Quat a, Quat b, float t);
  static Quat Lerp(Quat a, Quat b, float t);  // normalised lerp, t clamped; shortest path
  static Quat RotateTowards(Quat from, Quat to, float maxDegreesDelta);
  static Quat Inverse(Quat q);
  static Quat Normalize(Quat q);  // a zero quaternion gives identity
  static float Dot(Quat a, Quat b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
  // Angle in degrees between two rotations, 0..180.
  static float Angle(Quat a, Quat b);

  // Euler angles (x, y, z) in degrees, each in 0..360, such that Euler(EulerAngles()) == *this.
  Vec3 EulerAngles() const;
  Quat Normalized() const { return Normalize(*this); }
  void ToAngleAxis(float& degrees, Vec3& axis) const;

  // Composition: (a * b) applies b first, then a.
  Quat operator*(Quat o) const {
    return {w * o.x + x * o.w + y * o.z - z * o.y, w * o.y + y * o.w + z * o.x - x * o.z,
            w * o.z + z * o.w + x * o.y - y * o.x, w * o.w - x * o.x - y * o.y - z * o.z};
  }
  Vec3 operator*(Vec3 v) const;  // rotates v
  constexpr bool operator==(const Quat&) const = default;
};

struct Rgba {
  float r = 0, g = 0, b = 0, a = 1;

  constexpr Rgba() = default;
  constexpr Rgba(float r_, float g_, float b_, float a_ = 1.0f) : r(r_), g(g_), b(b_), a(a_) {}

  static constexpr Rgba White() { return {1, 1, 1, 1}; }
  static constexpr Rgba Black() { return {0, 0, 0, 1}; }
  static constexpr Rgba Clear() { return {0, 0, 0, 0}; }
  static constexpr Rgba Red() { return {1, 0, 0, 1}; }
  static constexpr Rgba Green() { return {0, 1, 0, 1}; }
  static constexpr Rgba Blue() { return {0, 0, 1, 1}; }
  static constexpr Rgba Yellow() { return {1, 0.92f, 0.016f, 1}; }

  constexpr Rgba operator+(Rgba o) const { return {r + o.r, g + o.g, b + o.b, a + o.a}; }
  constexpr Rgba operator-(Rgba o) const { return {r - o.r, g - o.g, b - o.b, a - o.a}; }
  constexpr Rgba operator*(float s) const { return {r * s, g * s, b * s, a * s}; }
  constexpr Rgba operator*(Rgba o) const { return {r * o.r, g * o.g, b * o.b, a * o.a}; }
  constexpr bool operator==(const Rgba&) const = default;

  static Rgba Lerp(Rgba a, Rgba b, float t);  // t clamped
  // Hue, saturation, value in 0..1.
  static Rgba FromHsv(float h, float s, float v, float a = 1.0f);
  void ToHsv(float& h, float& s, float& v) const;
  // "#RRGGBB" or "#RRGGBBAA"; false (and `out` unchanged) when malformed.
  static bool FromHex(const char* text, Rgba& out);
};

// ---- Scalar helpers -------------------------------------------------------------------
float Clamp(float v, float lo, float hi);
int Clamp(int v, int lo, int hi);
float Clamp01(float v);
float Lerp(float a, float b, float t);  // t clamped to 0..1
float LerpUnclamped(float a, float b, float t);
// Where v lies between a and b, 0..1; 0 when a == b.
float InverseLerp(float a, float b, float v);
float LerpAngle(float a, float b, float t);
float MoveTowards(float current, float target, float maxDelta);
float MoveTowardsAngle(float current, float target, float maxDelta);
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float deltaTime,
                 float maxSpeed = kInfinity);
float SmoothDampAngle(float current, float target, float& velocity, float smoothTime, float deltaTime,
                      float maxSpeed = kInfinity);
float SmoothStep(float from, float to, float t);
// Shortest difference between two angles in degrees, -180..180.
float DeltaAngle(float current, float target);
// Wraps t into 0..length (never negative; 0 when length is 0).
float Repeat(float t, float length);
float PingPong(float t, float length);
float Sign(float v);  // 1 for v >= 0, else -1
bool Approximately(float a, float b);
inline float Deg2Rad(float d) { return d * kDeg2Rad; }
inline float Rad2Deg(float r) { return r * kRad2Deg; }

}  // namespace eng
