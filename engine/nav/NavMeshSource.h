#pragma once
// Scene components that hand walkable geometry to the navigation mesh build
// (NavMeshWorld::BuildFromScene collects them from the active objects).
#include <vector>

#include "engine/core/Object.h"
#include "engine/nav/NavAreas.h"
#include "engine/nav/NavMeshSources.h"

namespace eng {

// A surface in the object's local space: a solid box, a flat quad (Size.x by Size.z, facing
// the object's up) or a triangle mesh, tagged with an area.
class NavMeshSource : public Component {
 public:
  enum class SourceShape { Box, Quad, Mesh };

  SourceShape Shape = SourceShape::Box;
  Vec3 Center;                 // local
  Vec3 Size{1, 1, 1};          // local, scaled by the transform
  std::vector<Vec3> Vertices;  // Mesh: local vertices
  std::vector<int> Indices;    // Mesh: 3 per triangle
  int Area = NavAreas::kWalkable;

  // Adds this surface, in world space, to `out`.
  void AppendTo(NavMeshSources& out) const;
};

// A box in the object's space (turned by the object's yaw) that paints Area on the surfaces
// inside it: a sidewalk painted on a flat street, a "Not Walkable" cut-out.
class NavMeshAreaVolume : public Component {
 public:
  Vec3 Center;
  Vec3 Size{1, 1, 1};
  int Area = NavAreas::kWalkable;

  void AppendTo(NavMeshSources& out) const;
};

}  // namespace eng
