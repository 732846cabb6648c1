#pragma once
// A screenshot read back for checks: pixels, their colour near a point, and whether a pixel
// looks like a lit surface of a given colour.
#include <stb_image.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Math.h"

namespace shot {

struct Picture {
  int width = 0, height = 0;
  std::vector<std::uint8_t> px;
  bool Load(const std::string& path) {
    int n = 0;
    stbi_uc* data = stbi_load(path.c_str(), &width, &height, &n, 4);
    if (!data) return false;
    px.assign(data, data + static_cast<std::size_t>(width) * height * 4);
    stbi_image_free(data);
    return true;
  }
  // The mean colour of the (2r+1)^2 pixels round (x, y), y down from the top.
  eng::Rgba At(float fx, float fy, int r = 1) const {
    const int x = static_cast<int>(std::lround(fx)), y = static_cast<int>(std::lround(fy));
    float c[3] = {0, 0, 0};
    int n = 0;
    for (int dy = -r; dy <= r; ++dy)
      for (int dx = -r; dx <= r; ++dx) {
        const int xx = std::clamp(x + dx, 0, width - 1), yy = std::clamp(y + dy, 0, height - 1);
        for (int k = 0; k < 3; ++k) c[k] += px[(static_cast<std::size_t>(yy) * width + xx) * 4 + k] / 255.0f;
        ++n;
      }
    return {c[0] / n, c[1] / n, c[2] / n, 1};
  }
};

inline float Luma(eng::Rgba c) { return 0.299f * c.r + 0.587f * c.g + 0.114f * c.b; }

// A lit surface keeps its colour's proportions; light and shade change its brightness.
inline bool LooksLike(eng::Rgba seen, eng::Rgba albedo, float tolerance = 0.06f) {
  const float s = seen.r + seen.g + seen.b, a = albedo.r + albedo.g + albedo.b;
  if (s < 0.08f || a <= 0) return false;
  const float ratio = Luma(seen) / std::max(0.01f, Luma(albedo));
  if (ratio < 0.3f || ratio > 2.5f) return false;
  return std::fabs(seen.r / s - albedo.r / a) < tolerance && std::fabs(seen.g / s - albedo.g / a) < tolerance &&
         std::fabs(seen.b / s - albedo.b / a) < tolerance;
}

}  // namespace shot
