#include "ShadowCascades.h"

#include <algorithm>
#include <cmath>

namespace frontend {

using eng::Mat4;
using eng::Vec3;

Mat4 LookAlong(Vec3 eye, Vec3 forward) {
  forward = forward.Normalized();
  const Vec3 up = std::fabs(forward.y) > 0.99f ? Vec3::Forward() : Vec3::Up();
  return Mat4::TRS(eye, eng::Quat::LookRotation(forward, up), Vec3::One()).Inverse();
}

std::array<float, kMaxCascades + 1> CascadeSplits(float nearPlane, float distance, int count, float blend) {
  std::array<float, kMaxCascades + 1> out{};
  count = std::clamp(count, 1, kMaxCascades);
  const float n = std::max(nearPlane, 0.01f), f = std::max(distance, n + 0.01f);
  // The geometric part starts at a metre at least, or the first slice would be a sliver.
  const float g0 = std::max(n, 1.0f);
  out[0] = n;
  for (int i = 1; i <= count; ++i) {
    const float t = static_cast<float>(i) / count;
    const float even = n + (f - n) * t;
    const float geometric = g0 * std::pow(f / g0, t);
    out[i] = blend * geometric + (1 - blend) * even;
  }
  out[count] = f;
  return out;
}

CascadeSet FitCascades(const CascadeView& view, Vec3 lightDirection, float distance, int count, int resolution) {
  CascadeSet set;
  if (count <= 0 || !(distance > 0) || resolution <= 0 || lightDirection.SqrMagnitude() < 1e-8f) return set;
  set.count = std::min(count, kMaxCascades);
  set.lightDirection = lightDirection.Normalized();
  const auto splits = CascadeSplits(view.nearPlane, distance, set.count);
  const float ty = view.tanHalfFovY, tx = view.tanHalfFovY * view.aspect;
  const Mat4 lightAxes = LookAlong(Vec3::Zero(), set.lightDirection);
  const Mat4 lightAxesInverse = lightAxes.Inverse();

  for (int i = 0; i < set.count; ++i) {
    Cascade& c = set.cascades[i];
    c.nearDepth = splits[i];
    c.farDepth = splits[i + 1];
    // The slice's sphere: its centre on the view axis where it is as far from the near
    // corners as from the far ones.
    const float n = c.nearDepth, f = c.farDepth;
    const float k2 = tx * tx + ty * ty;
    float z = 0.5f * (n + f) * (1 + k2);
    z = std::min(z, f);
    const float rFar = std::sqrt((f - z) * (f - z) + f * f * k2);
    const float rNear = std::sqrt((z - n) * (z - n) + n * n * k2);
    float radius = std::max(rFar, rNear);
    // Sizes on a coarse ladder, so a small change of field of view does not resize the map.
    radius = std::ceil(radius * 4.0f) / 4.0f;
    Vec3 center = view.eye + view.forward * z;

    const float texel = 2 * radius / resolution;
    Vec3 inLight = lightAxes.MultiplyPoint3x4(center);
    inLight.x = std::floor(inLight.x / texel) * texel;
    inLight.y = std::floor(inLight.y / texel) * texel;
    center = lightAxesInverse.MultiplyPoint3x4(inLight);

    const Vec3 eye = center - set.lightDirection * (radius + kCasterReach);
    const Mat4 lightView = LookAlong(eye, set.lightDirection);
    const Mat4 proj = Mat4::Orthographic(radius, 1.0f, 0.0f, 2 * radius + kCasterReach);
    c.center = center;
    c.radius = radius;
    c.texelWorld = texel;
    c.lightViewProj = proj * lightView;
    // Clip space to this slice's column of the atlas, depth to 0..1.
    Mat4 bias;
    bias.At(0, 0) = 0.5f / set.count;
    bias.At(0, 3) = (i + 0.5f) / set.count;
    bias.At(1, 1) = 0.5f;
    bias.At(1, 3) = 0.5f;
    bias.At(2, 2) = 0.5f;
    bias.At(2, 3) = 0.5f;
    c.atlasMatrix = bias * c.lightViewProj;
  }
  return set;
}

}  // namespace frontend
