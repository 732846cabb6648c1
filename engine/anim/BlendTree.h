#pragma once
// Weights of a blend tree's children for its parameter values.
//
//   Simple1D               linear between the two neighbouring thresholds, clamped at the ends.
//   SimpleDirectional2D    one motion per direction (and at most one at the centre): the point
//                          is split between the two directions around it and the centre.
//   FreeformDirectional2D  gradient bands in polar space (speed and direction blend apart,
//                          so walk and run in the same direction blend by speed); the usual
//                          choice for locomotion with an idle at the centre.
//   FreeformCartesian2D    gradient bands in plain (x, y) space.
// The weights always sum to 1 and a point on a child's position gives that child 1.
#include <vector>

#include "engine/anim/AnimatorController.h"

namespace eng {

// Writes one weight per direct child of `tree` into `weights` (resized to the child count).
void ComputeBlendWeights(const BlendTree& tree, float x, float y, std::vector<float>& weights);

}  // namespace eng
