/*
 * Keeps a box as middle and half size and derives its corners on demand, so growing or rebuilding
 * it goes through corners and back in SetMinMax: corners 2 and 6 on one axis give centre 4 and
 * extent 2.
 */
#pragma once
// An axis-aligned box: centre and half-extents.
#include "engine/core/Math.h"
#include "engine/render/Matrix4.h"

namespace eng {

struct Bounds {
  Vec3 Center;
  Vec3 Extents;  // half the size

  Bounds() = default;
  Bounds(Vec3 center, Vec3 size) : Center(center), Extents(size * 0.5f) {}
  static Bounds FromMinMax(Vec3 min, Vec3 max) {
    Bounds b;
    b.SetMinMax(min, max);
    return b;
  }

  Vec3 Size() const { return Extents * 2.0f; }
  Vec3 Min() const { return Center - Extents; }
  Vec3 Max() const { return Center + Extents; }
  void SetMinMax(Vec3 min, Vec3 max) {
    Center = (min + max) * 0.5f;
    Extents = (max - min) * 0.5f;
  }
  void Encapsulate(Vec3 p) { SetMinMax(Vec3::Min(Min(), p), Vec3::Max(Max(), p)); }
  void Encapsulate(const Bounds& b) {
    SetMinMax(Vec3::Min(Min(), b.Min()), Vec3::Max(Max(), b.Max()));
  }
  bool Contains(Vec3 p) const {
    const Vec3 lo = Min(), hi = Max();
    return p.x >= lo.x && p.y >= lo.y && p.z >= lo.z && p.x <= hi.x && p.y <= hi.y && p.z <= hi.z;
  }
  // The box around this box after a transform (its eight corners).
  Bounds Transformed(const Mat4& m) const {
    Bounds out;
    bool first = true;
    for (int i = 0; i < 8; ++i) {
      // The bits of i pick the corner: i = 5 takes the maximum x, the minimum y and the maximum z.
      const Vec3 corner{i & 1 ? Max().x : Min().x, i & 2 ? Max().y : Min().y, i & 4 ? Max().z : Min().z};
      const Vec3 p = m.MultiplyPoint3x4(corner);
      if (first) {
        // The first corner replaces the default box instead of growing it, otherwise the result
        // would also enclose wherever that default box lies.
        out = Bounds(p, Vec3::Zero());
        first = false;
      } else {
        out.Encapsulate(p);
      }
    }
    return out;
  }
  bool operator==(const Bounds&) const = default;
};

}  // namespace eng
