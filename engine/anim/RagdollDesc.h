#pragma once
// Which bones of a skeleton carry ragdoll bodies, their shapes and masses, and the joint
// limits between them: plain data read with the skeleton (RagdollBuilder.h assembles the
// physics components from it).
#include <string>
#include <vector>

#include "engine/core/Math.h"

namespace eng {

enum class RagdollShape { Box, Capsule, Sphere };

struct RagdollBodyDesc {
  std::string bone;
  RagdollShape shape = RagdollShape::Capsule;
  // Shape in the bone's own frame. A capsule's height includes its caps; direction is its
  // axis (0 X, 1 Y, 2 Z).
  Vec3 center;
  Vec3 size = Vec3::One();  // Box
  float radius = 0.1f;      // Capsule, Sphere
  float height = 0.5f;      // Capsule
  int direction = 1;        // Capsule
  float mass = 1;           // kg
  // The body this one hangs from (empty for the root body), and the joint to it: twist about
  // `axis` between lowTwist and highTwist, swing about `swingAxis` up to swing1 and about the
  // third axis up to swing2 (degrees, axes in the bone's frame).
  std::string parent;
  Vec3 axis = Vec3::Right();
  Vec3 swingAxis = Vec3::Forward();
  float lowTwist = -20, highTwist = 20;
  float swing1 = 30, swing2 = 0;
};

struct RagdollDesc {
  float totalMass = 0;
  std::vector<RagdollBodyDesc> bodies;  // root body first, parents before children

  int Find(const std::string& bone) const {
    for (size_t i = 0; i < bodies.size(); ++i)
      if (bodies[i].bone == bone) return static_cast<int>(i);
    return -1;
  }
};

}  // namespace eng
