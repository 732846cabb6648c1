#pragma once
// Fitting the sun's shadow maps to a camera: the view out to the shadow distance is cut into
// slices (near slices short, far ones long), and each slice gets an orthographic view from
// the sun that covers the sphere round the slice. Spheres keep their size when the camera
// turns, and each map's origin is snapped to whole texels, so shadow edges stay still while
// the camera moves instead of crawling.
//
// The maps sit side by side in one atlas: slice i takes the i-th of `count` equal columns.
#include <array>

#include "engine/core/Math.h"
#include "engine/render/Matrix4.h"

namespace frontend {

inline constexpr int kMaxCascades = 4;
// How far behind a slice (towards the sun) casters are still caught: tall buildings and
// trees outside the view throw shadows into it.
inline constexpr float kCasterReach = 250.0f;

struct CascadeView {
  eng::Vec3 eye;
  eng::Vec3 forward, right, up;  // unit, right-handed as the camera sees the world
  float tanHalfFovY = 0.577f;
  float aspect = 16.0f / 9.0f;
  float nearPlane = 0.3f;
};

struct Cascade {
  float nearDepth = 0, farDepth = 0;  // along the camera's forward, metres
  eng::Vec3 center;                   // of the covering sphere
  float radius = 0;
  eng::Mat4 lightViewProj;            // world to this slice's clip space
  eng::Mat4 atlasMatrix;              // world to atlas (u, v in its column, depth 0..1)
  float texelWorld = 0;               // metres per shadow-map texel
};

struct CascadeSet {
  int count = 0;
  std::array<Cascade, kMaxCascades> cascades{};
  eng::Vec3 lightDirection;  // the way the sun shines (unit)
};

// The split depths of `count` slices between `nearPlane` and `distance`: a blend of even and
// geometric spacing (`blend` 0 = even, 1 = geometric). Returns count + 1 depths.
std::array<float, kMaxCascades + 1> CascadeSplits(float nearPlane, float distance, int count, float blend = 0.8f);

// Fits `count` (1..4) slices out to `distance` for a sun shining along `lightDirection`,
// each map `resolution` texels square. count 0 (or a distance of 0) gives an empty set.
CascadeSet FitCascades(const CascadeView& view, eng::Vec3 lightDirection, float distance, int count, int resolution);

// A world-to-view matrix for a view from `eye` looking along `forward` (left-handed like the
// cameras: +Z forward, +Y up).
eng::Mat4 LookAlong(eng::Vec3 eye, eng::Vec3 forward);

}  // namespace frontend
