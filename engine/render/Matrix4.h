#pragma once
// 4x4 matrices for placing meshes and cameras. Column-major storage (m[column * 4 + row]),
// column vectors: (A * B) applies B first. World space is left-handed (Y up, Z forward).
#include <array>

#include "engine/core/Math.h"

namespace eng {

struct Mat4 {
  std::array<float, 16> m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

  static Mat4 Identity() { return {}; }
  static Mat4 Translate(Vec3 t);
  static Mat4 Scale(Vec3 s);
  static Mat4 Rotate(Quat q);
  // Translation * rotation * scale: scales first, then rotates, then moves.
  static Mat4 TRS(Vec3 t, Quat r, Vec3 s);
  // Projection into OpenGL clip space for a view space that looks down +Z (left-handed):
  // depth maps near..far to -1..1. fovY in degrees.
  static Mat4 Perspective(float fovYDegrees, float aspect, float nearPlane, float farPlane);
  static Mat4 Orthographic(float halfHeight, float aspect, float nearPlane, float farPlane);

  float& At(int row, int column) { return m[column * 4 + row]; }
  float At(int row, int column) const { return m[column * 4 + row]; }

  Mat4 operator*(const Mat4& o) const;
  Vec3 MultiplyPoint(Vec3 p) const;  // with the perspective divide
  Vec3 MultiplyPoint3x4(Vec3 p) const;  // affine part only
  Vec3 MultiplyVector(Vec3 v) const;  // rotation and scale only
  // Clip-space position (x, y, z, w) of p.
  std::array<float, 4> Transform4(Vec3 p) const;
  // General inverse; the identity when the matrix is singular.
  Mat4 Inverse() const;
  Mat4 Transposed() const;
  bool operator==(const Mat4&) const = default;
};

}  // namespace eng
