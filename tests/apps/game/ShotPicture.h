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

// The same in linear light, where the renderer lights and shades: a pixel darker or brighter
// than its albedo keeps the proportions of the albedo's linear colour, not of its sRGB one
// (a red in shade turns deeper red on screen). Both colours are sRGB as stored and shown.
inline float SrgbToLinear(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }
inline bool LooksLikeLit(eng::Rgba seen, eng::Rgba albedo, float tolerance = 0.06f) {
  auto lin = [](eng::Rgba c) { return eng::Rgba{SrgbToLinear(c.r), SrgbToLinear(c.g), SrgbToLinear(c.b), 1}; };
  const eng::Rgba s = lin(seen), a = lin(albedo);
  const float ss = s.r + s.g + s.b, as = a.r + a.g + a.b;
  if (Luma(seen) < 0.03f || as <= 0) return false;
  const float ratio = Luma(s) / std::max(0.001f, Luma(a));
  if (ratio < 0.1f || ratio > 6.0f) return false;
  return std::fabs(s.r / ss - a.r / as) < tolerance && std::fabs(s.g / ss - a.g / as) < tolerance &&
         std::fabs(s.b / ss - a.b / as) < tolerance;
}

}  // namespace shot
