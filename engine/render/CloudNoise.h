#pragma once
// The cloud layer's program ("CloudNoise", kernel 0 "CSMain"): fills one chunk of a square
// cloud texture with drifting fractal noise. The texture "res" is S x S pixels (S = quality x
// 1024) and is split into 8 x 8 chunks; a dispatch of (S / 32, S / 32, 1) groups of 4 x 4
// threads fills chunk ("x", "y"). Parameters: floats "density", "amount", "alpha", "offsetX",
// "offsetY", "x", "y" and int "quality".
//
// A pixel's cover is c = clamp((n - (1 - amount)) * density * 2, 0, 1) for fractal value
// noise n in 0..1 sampled at (u * 6 + offsetX, v * 6 + offsetY) with a slow third coordinate;
// the colour is white with alpha c * alpha.
#include <memory>

#include "engine/render/ComputeProgram.h"

namespace eng {

inline constexpr const char* kCloudNoiseProgram = "CloudNoise";

std::unique_ptr<ComputeProgram> MakeCloudNoiseProgram();

// Fractal (five octaves) 3D value noise in 0..1, smooth and deterministic.
float FractalValueNoise(float x, float y, float z);

}  // namespace eng
