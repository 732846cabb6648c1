#pragma once
// The walkable geometry a navigation mesh is built from, in world space.
//
// Surfaces are triangles tagged with an area. A triangle faces up when its corners run
// clockwise seen from above (the engine's front-face order); only up-facing triangles no
// steeper than the agent's slope are walkable, every other triangle is solid (a wall).
// Where surfaces overlap, the one on top gives the area (a kerbed sidewalk laid on the street
// plane is sidewalk); surfaces at the same height (to a cell) give the higher area index. A
// "Not Walkable" surface blocks only where it stands above the floor; to cut a hole in a
// floor or paint an area onto part of it, use MarkArea.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/core/Math.h"

namespace eng {

class NavMeshSources {
 public:
  // A box volume whose footprint (turned by yaw) and height range mark an area.
  struct AreaVolume {
    Vec3 Center;
    Vec3 HalfExtents;
    float YawDegrees = 0;
    int Area = 0;
    // The inside of a solid box: paints from just under its bottom to a cell and a half
    // under its top, so floors inside it go but its own top stays.
    bool Interior = false;
  };

  // Adds a triangle list (3 indices per triangle). Refuses the whole list, with a log line,
  // if an index is out of range, a vertex is not a number or the area is out of range.
  bool AddTriangles(std::span<const Vec3> vertices, std::span<const int> indices, int area = 0);
  // A flat up-facing rectangle of size.x by size.y (along x and z), turned by yaw.
  bool AddQuad(Vec3 center, Vec2 size, int area = 0, float yawDegrees = 0);
  // A solid box: its top is walkable where flat enough, its sides are walls, and nothing
  // inside it is walkable (voxels only see surfaces, so a closed box would otherwise hold a
  // floor of its own). The inside is cleared for boxes turned about Y only.
  bool AddBox(Vec3 center, Vec3 size, int area = 0, Quat rotation = Quat::Identity());
  // Paints `area` on every walkable surface inside the box, over what the triangles said.
  // Painting "Not Walkable" cuts a hole that agents keep their radius away from.
  bool MarkArea(Vec3 center, Vec3 size, int area, float yawDegrees = 0);
  // Appends another set.
  void Append(const NavMeshSources& other);
  void Clear();

  const std::vector<Vec3>& Vertices() const { return vertices_; }
  const std::vector<int>& Indices() const { return indices_; }
  const std::vector<std::uint8_t>& TriangleAreas() const { return areas_; }
  const std::vector<AreaVolume>& Volumes() const { return volumes_; }
  std::size_t TriangleCount() const { return areas_.size(); }
  bool Empty() const { return areas_.empty(); }
  // World bounds of the triangles (zero when empty).
  Vec3 BoundsMin() const { return min_; }
  Vec3 BoundsMax() const { return max_; }

 private:
  bool CheckArea(int area, const char* what) const;
  void Grow(Vec3 p);

  std::vector<Vec3> vertices_;
  std::vector<int> indices_;
  std::vector<std::uint8_t> areas_;
  std::vector<AreaVolume> volumes_;
  Vec3 min_, max_;
};

}  // namespace eng
