#pragma once
// Moves its object along a planned path over the navigation mesh at a steady speed, turning
// to face where it goes. It re-plans from where it stands whenever the mesh changes (an
// obstacle switched), so it walks around obstacles that appear on its way.
#include <cstdint>

#include "engine/core/Object.h"
#include "engine/nav/NavAreas.h"
#include "engine/nav/NavMeshTypes.h"

namespace eng {

class NavMeshAgent : public Component {
 public:
  float Speed = 3.5f;             // metres per second
  float AngularSpeed = 360.0f;    // degrees per second
  float StoppingDistance = 0.0f;  // stops this short of the destination
  float BaseOffset = 0.0f;        // the object's height above the mesh
  std::uint32_t AreaMask = NavAreas::kAllAreas;
  bool UpdatePosition = true;
  bool UpdateRotation = true;
  bool IsStopped = false;
  bool AutoRepath = true;

  // Plans to `target` at once; false when no path (the agent then stands still).
  bool SetDestination(Vec3 target);
  void ResetPath();
  // Puts the agent on the mesh near `position` (dropping its path); false if off the mesh.
  bool Warp(Vec3 position);

  bool HasPath() const { return hasDestination_ && path_.Status != NavPathStatus::Invalid; }
  NavPathStatus PathStatus() const { return path_.Status; }
  // The path last planned; corners before SteeringTarget() are already behind.
  const NavPath& Path() const { return path_; }
  Vec3 Destination() const { return destination_; }
  Vec3 SteeringTarget() const;
  float RemainingDistance() const;
  // Reached the end of its path (the destination, or the closest point of a partial path).
  bool Arrived() const;
  Vec3 Velocity() const { return velocity_; }
  // Where the agent is on the mesh (differs from the object while UpdatePosition is off).
  Vec3 NextPosition() const { return position_; }

  void Update() override;

 private:
  bool Plan();
  Vec3 Feet();

  NavPath path_;
  std::size_t next_ = 1;
  Vec3 destination_;
  bool hasDestination_ = false;
  std::uint64_t plannedVersion_ = 0;
  Vec3 velocity_;
  Vec3 position_;
  bool positionKnown_ = false;
};

}  // namespace eng
