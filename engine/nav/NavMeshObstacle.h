#pragma once
// An obstacle that carves the navigation mesh while it is enabled and active: a parked car,
// a fallen motorcycle, road works. Enabling and disabling it switches the carving on and off;
// moving it further than MoveThreshold (or turning it more than a degree) carves it anew.
// Change the shape fields and call Refresh() to re-carve at once.
#include "engine/core/Object.h"
#include "engine/nav/NavMeshTypes.h"
#include "engine/nav/NavMeshWorld.h"

namespace eng {

class NavMeshObstacle : public Component {
 public:
  NavObstacleShape Shape = NavObstacleShape::Box;
  Vec3 Center;             // local
  Vec3 Size{1, 1, 1};      // box, local
  float Radius = 0.5f;     // cylinder, scaled by the larger of the x and z scales
  float Height = 2.0f;     // cylinder, scaled by the y scale
  bool Carving = true;
  float MoveThreshold = 0.1f;

  // The shape in world space now.
  NavObstacleDesc WorldShape() const;
  // True while it carves its runtime's mesh.
  bool IsCarving() const { return id_ != 0; }
  void Refresh();

  void OnEnable() override;
  void OnDisable() override;
  void LateUpdate() override;

 private:
  void Register();
  void Unregister();

  NavMeshWorld::ObstacleId id_ = 0;
  Vec3 carvedPosition_;
  Quat carvedRotation_;
};

}  // namespace eng
