#pragma once
// Assembles a skeleton's ragdoll with the physics layer: on each bone the ragdoll description
// names, a Rigidbody of its mass, its collider, and (all but the root body) a
// ConfigurableJoint to the body it hangs from, positions locked and angles limited as the
// description says. The character's ragdoll controller switches the bodies between kinematic
// (the animator drives the bones) and simulated.
#include <vector>

#include "engine/anim/Skeleton.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Joints.h"
#include "engine/physics/Rigidbody.h"

namespace eng {

struct RagdollBuildOptions {
  bool kinematic = true;      // bodies start driven by the animation
  PhysicsMaterial material;   // given to every collider
  int layer = -1;             // physics layer of the bone objects (-1: leave them)
};

struct RagdollParts {
  std::vector<Rigidbody*> bodies;  // in description order; bodies[0] is the root's
  std::vector<Collider*> colliders;
  std::vector<ConfigurableJoint*> joints;  // joints[i] holds bodies[i + 1]
};

// Bones named by the description but missing from the skeleton are skipped with a log line
// (and their children's joints go to the nearest body above). Building twice reuses the
// components already there.
RagdollParts BuildRagdoll(Skeleton& skeleton, const RagdollBuildOptions& options = {});

}  // namespace eng
