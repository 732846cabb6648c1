#pragma once
// Plan-view geometry of the city: axis-aligned rectangles on the ground (x, z), oriented
// boxes turned about the vertical, and poses. The city is a grid, so almost everything is an
// axis-aligned rectangle; boxes keep a yaw so that a building knows which way it faces.
//
// Yaw: degrees about Y, 0 facing +Z (north), 90 facing +X (east), as the engine turns things.
#include <vector>

#include "engine/core/Math.h"

namespace game {

// A rectangle on the ground plane (x, z). Min <= Max on both axes.
struct CityRect {
  float MinX = 0, MinZ = 0, MaxX = 0, MaxZ = 0;

  static CityRect FromCenter(float cx, float cz, float width, float depth) {
    return {cx - width * 0.5f, cz - depth * 0.5f, cx + width * 0.5f, cz + depth * 0.5f};
  }
  float Width() const { return MaxX - MinX; }   // along x
  float Depth() const { return MaxZ - MinZ; }   // along z
  float Area() const { return Width() * Depth(); }
  float CenterX() const { return (MinX + MaxX) * 0.5f; }
  float CenterZ() const { return (MinZ + MaxZ) * 0.5f; }
  eng::Vec3 Center(float y = 0) const { return {CenterX(), y, CenterZ()}; }
  // Inclusive of the edges, widened by eps.
  bool Contains(float x, float z, float eps = 0) const {
    return x >= MinX - eps && x <= MaxX + eps && z >= MinZ - eps && z <= MaxZ + eps;
  }
  bool Contains(eng::Vec3 p, float eps = 0) const { return Contains(p.x, p.z, eps); }
  bool Contains(const CityRect& o, float eps = 0) const {
    return o.MinX >= MinX - eps && o.MaxX <= MaxX + eps && o.MinZ >= MinZ - eps && o.MaxZ <= MaxZ + eps;
  }
  CityRect Expanded(float by) const { return {MinX - by, MinZ - by, MaxX + by, MaxZ + by}; }
  bool operator==(const CityRect&) const = default;
};

// Area shared by two rectangles (0 when they only touch or are apart).
float OverlapArea(const CityRect& a, const CityRect& b);
// Interiors overlap by more than `eps` along both axes; rectangles that share an edge do not.
bool Overlaps(const CityRect& a, const CityRect& b, float eps = 1e-3f);
// Apart by at most `eps` and sharing a stretch of edge longer than `minShared` (neighbours
// such as a sidewalk and the road along its kerb).
bool Adjacent(const CityRect& a, const CityRect& b, float minShared = 0.5f, float eps = 1e-3f);

// A box turned about the vertical: centre, full size in its own frame (x across its front,
// y up, z along its facing) and yaw.
struct CityBox {
  eng::Vec3 Center;
  eng::Vec3 Size{1, 1, 1};
  float YawDegrees = 0;

  eng::Quat Rotation() const { return eng::Quat::Euler(0, YawDegrees, 0); }
  float Bottom() const { return Center.y - Size.y * 0.5f; }
  float Top() const { return Center.y + Size.y * 0.5f; }
  // The four plan corners, in order around the box.
  std::vector<eng::Vec2> Corners() const;
  // Whether p lies inside (shrunk by eps on every side, so points on a face are outside).
  bool Contains(eng::Vec3 p, float eps = 0) const;
  bool operator==(const CityBox&) const = default;
};

// The plan rectangle around a box.
CityRect FootprintOf(const CityBox& box);
// Whether the plan segment a-b passes through the box's footprint (separating axes).
bool SegmentCrossesBox(eng::Vec2 a, eng::Vec2 b, const CityBox& box);
// Whether two boxes' footprints overlap by more than eps (separating axes in plan).
bool BoxesOverlapInPlan(const CityBox& a, const CityBox& b, float eps = 1e-3f);

// A position with a heading.
struct CityPose {
  eng::Vec3 Position;
  float YawDegrees = 0;

  eng::Quat Rotation() const { return eng::Quat::Euler(0, YawDegrees, 0); }
  eng::Vec3 Forward() const;
  bool operator==(const CityPose&) const = default;
};

// The unit plan direction of a yaw (0 -> +Z, 90 -> +X).
eng::Vec3 YawDirection(float yawDegrees);
// The yaw of a plan direction (the inverse of YawDirection), 0 for a zero direction.
float YawOf(eng::Vec3 direction);

}  // namespace game
