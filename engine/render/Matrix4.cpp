/*
 * Builds and applies 4 x 4 matrices for column vectors, stored column by column and read through
 * At(row, column). Translate, Rotate and Scale combine into TRS, and the two projections map view
 * space, looking down +Z, to a clip depth of -1..1. Points go through Transform4, with or without
 * the division by w, while directions go through MultiplyVector. The builders that set only some
 * cells rely on a new Mat4 being the identity.
 */
#include "engine/render/Matrix4.h"

#include <cmath>

namespace eng {

Mat4 Mat4::Translate(Vec3 t) {
  Mat4 r;
  r.At(0, 3) = t.x;
  r.At(1, 3) = t.y;
  r.At(2, 3) = t.z;
  return r;
}

Mat4 Mat4::Scale(Vec3 s) {
  Mat4 r;
  r.At(0, 0) = s.x;
  r.At(1, 1) = s.y;
  r.At(2, 2) = s.z;
  return r;
}

Mat4 Mat4::Rotate(Quat q) {
  // Columns are the rotated basis vectors, so this agrees with Quat's own rotation.
  const Vec3 x = q * Vec3::Right(), y = q * Vec3::Up(), z = q * Vec3::Forward();
  Mat4 r;
  r.At(0, 0) = x.x; r.At(1, 0) = x.y; r.At(2, 0) = x.z;
  r.At(0, 1) = y.x; r.At(1, 1) = y.y; r.At(2, 1) = y.z;
  r.At(0, 2) = z.x; r.At(1, 2) = z.y; r.At(2, 2) = z.z;
  return r;
}

// The rightmost factor acts first: scale, then rotation, then translation. With scale 2, no
// rotation and a move of (1, 0, 0), the point (1, 0, 0) goes to (3, 0, 0); the other order would
// scale the move too.
Mat4 Mat4::TRS(Vec3 t, Quat r, Vec3 s) { return Translate(t) * Rotate(r) * Scale(s); }

Mat4 Mat4::Perspective(float fovYDegrees, float aspect, float n, float f) {
  const float t = 1.0f / std::tan(Deg2Rad(fovYDegrees) * 0.5f);
  Mat4 r;
  // Clears the identity's diagonal, since the bottom right cell must be 0 for w to be z alone.
  r.m.fill(0);
  r.At(0, 0) = t / (aspect > 0 ? aspect : 1.0f);
  r.At(1, 1) = t;
  // View space looks down +Z: clip w = z.
  r.At(2, 2) = (f + n) / (f - n);
  // Together with the cell above, this puts n at -1 and f at 1 after the division by w. For n = 1,
  // f = 3 the cells are 2 and -3: z = 1 gives -1 / 1 = -1, and z = 3 gives 3 / 3 = 1. n and f must
  // differ.
  r.At(2, 3) = -2.0f * f * n / (f - n);
  r.At(3, 2) = 1.0f;
  return r;
}

Mat4 Mat4::Orthographic(float halfHeight, float aspect, float n, float f) {
  Mat4 r;
  const float hw = halfHeight * (aspect > 0 ? aspect : 1.0f);
  r.At(0, 0) = 1.0f / hw;
  r.At(1, 1) = 1.0f / halfHeight;
  r.At(2, 2) = 2.0f / (f - n);
  // Depth is linear here and w stays 1. For n = 1, f = 3 the cells are 1 and -2, so z = 1 gives -1
  // and z = 3 gives 1.
  r.At(2, 3) = -(f + n) / (f - n);
  return r;
}

Mat4 Mat4::operator*(const Mat4& o) const {
  // The product is gathered in a separate matrix, so both operands stay readable throughout, even
  // when they are the same object.
  Mat4 r;
  for (int c = 0; c < 4; ++c)
    for (int row = 0; row < 4; ++row) {
      float s = 0;
      for (int k = 0; k < 4; ++k) s += At(row, k) * o.At(k, c);
      r.At(row, c) = s;
    }
  return r;
}

std::array<float, 4> Mat4::Transform4(Vec3 p) const {
  std::array<float, 4> out{};
  for (int row = 0; row < 4; ++row)
    out[row] = At(row, 0) * p.x + At(row, 1) * p.y + At(row, 2) * p.z + At(row, 3);
  return out;
}

Vec3 Mat4::MultiplyPoint(Vec3 p) const {
  auto v = Transform4(p);
  // A w of 0 has no finite point, so the undivided values are returned. Under a perspective matrix
  // a point behind the camera has negative w and comes out mirrored, so callers that care must
  // check w through Transform4.
  const float w = v[3] != 0 ? v[3] : 1.0f;
  return {v[0] / w, v[1] / w, v[2] / w};
}

// Leaves w out, which is right only for matrices with bottom row 0, 0, 0, 1, such as TRS; a
// projection needs MultiplyPoint.
Vec3 Mat4::MultiplyPoint3x4(Vec3 p) const {
  auto v = Transform4(p);
  return {v[0], v[1], v[2]};
}

// Skips the fourth column, so translation does not move a direction; scale still changes its
// length.
Vec3 Mat4::MultiplyVector(Vec3 v) const {
  return {At(0, 0) * v.x + At(0, 1) * v.y + At(0, 2) * v.z,
          At(1, 0) * v.x + At(1, 1) * v.y + At(1, 2) * v.z,
          At(2, 0) * v.x + At(2, 1) * v.y + At(2, 2) * v.z};
}

Mat4 Mat4::Transposed() const {
  Mat4 r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) r.At(i, j) = At(j, i);
  return r;
}

Mat4 Mat4::Inverse() const {
  // Cofactor expansion (column-major layout as in the classic GLU routine).
  const auto& a = m;
  std::array<float, 16> inv{};
  inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] + a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
  inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] - a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
  inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] + a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
  inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] - a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
  inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] - a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
  inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] + a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
  inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] - a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
  inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] + a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
  inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] + a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
  inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] - a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
  inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] + a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
  inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] - a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
  inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] - a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
  inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] + a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
  inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] - a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
  inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] + a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
  // The first column of the matrix times the first row of the cofactors gives the determinant,
  // reusing the terms already worked out.
  const float det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
  // A matrix that cannot be inverted, such as one with a zero scale, gives the identity, which the
  // caller cannot tell from a real result.
  if (det == 0 || !std::isfinite(det)) return Identity();
  Mat4 r;
  for (int i = 0; i < 16; ++i) r.m[i] = inv[i] / det;
  return r;
}

}  // namespace eng
