/*
 * Builds a CPU compute program that paints one tile of a square cloud texture with layered value
 * noise. Before a dispatch, Prepare validates the parameters and copies them into a state object
 * that both kernel callbacks share. Run then reads that state for each thread and writes one
 * pixel, so it relies on Prepare having succeeded first.
 */
#include "engine/render/CloudNoise.h"

#include <cmath>
#include <cstdint>

#include <fmt/format.h>

namespace eng {

namespace {

float Hash(int x, int y, int z) {
  // The sums wrap modulo 2^32 as unsigned arithmetic, so negative coordinates hash predictably
  // too.
  std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u + static_cast<std::uint32_t>(y) * 668265263u +
                    static_cast<std::uint32_t>(z) * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  h ^= h >> 16;
  // Only 24 bits are kept because a float holds them exactly, giving a value from 0 to 1
  // inclusive.
  return static_cast<float>(h & 0xFFFFFF) / static_cast<float>(0xFFFFFF);
}

float Smooth(float t) { return t * t * (3 - 2 * t); }

float ValueNoise(float x, float y, float z) {
  // Rounding down, not towards zero, keeps cells even across the origin: -0.3 lies in cell -1 at
  // fraction 0.7.
  const float fx = std::floor(x), fy = std::floor(y), fz = std::floor(z);
  const int ix = static_cast<int>(fx), iy = static_cast<int>(fy), iz = static_cast<int>(fz);
  const float tx = Smooth(x - fx), ty = Smooth(y - fy), tz = Smooth(z - fz);
  auto lerp = [](float a, float b, float t) { return a + (b - a) * t; };
  const float c00 = lerp(Hash(ix, iy, iz), Hash(ix + 1, iy, iz), tx);
  const float c10 = lerp(Hash(ix, iy + 1, iz), Hash(ix + 1, iy + 1, iz), tx);
  const float c01 = lerp(Hash(ix, iy, iz + 1), Hash(ix + 1, iy, iz + 1), tx);
  const float c11 = lerp(Hash(ix, iy + 1, iz + 1), Hash(ix + 1, iy + 1, iz + 1), tx);
  return lerp(lerp(c00, c10, ty), lerp(c01, c11, ty), tz);
}

// Parameters read once per dispatch (not once per pixel).
struct CloudState {
  Texture2D* target = nullptr;
  int size = 0;
  float density = 0, amount = 0, alpha = 0, offsetX = 0, offsetY = 0;
  int chunkX = 0, chunkY = 0;
};

}  // namespace

float FractalValueNoise(float x, float y, float z) {
  float sum = 0, amp = 0.5f, norm = 0;
  for (int o = 0; o < 5; ++o) {
    sum += ValueNoise(x, y, z) * amp;
    norm += amp;
    x *= 2.03f;
    y *= 2.03f;
    z *= 2.03f;
    amp *= 0.5f;
  }
  // The five weights add up to 0.96875, so dividing by their sum restores the full 0..1 range.
  return sum / norm;
}

std::unique_ptr<ComputeProgram> MakeCloudNoiseProgram() {
  auto program = std::make_unique<CpuComputeProgram>(kCloudNoiseProgram);
  auto state = std::make_shared<CloudState>();
  CpuComputeProgram::Kernel k;
  k.Name = "CSMain";
  k.GroupSize = {4, 4, 1};
  k.Prepare = [state](const ComputeProgram& p, int kernel) -> std::string {
    auto tex = std::dynamic_pointer_cast<Texture2D>(p.GetTexture(kernel, "res"));
    if (!tex) return "texture \"res\" is not set (a Texture2D is needed)";
    const int quality = p.GetInt("quality");
    if (quality < 1 || quality > 8) return fmt::format("quality {} must be 1..8", quality);
    const int size = quality * 1024;
    if (tex->Width() != size || tex->Height() != size)
      return fmt::format("texture \"res\" is {}x{}, quality {} needs {}x{}", tex->Width(), tex->Height(), quality, size, size);
    const float x = p.GetFloat("x"), y = p.GetFloat("y");
    // Written as a negated range test so that NaN is refused as well. Fractions pass and are cut
    // down later: 2.7 selects chunk 2.
    if (!(x >= 0 && x < 8 && y >= 0 && y < 8)) return fmt::format("chunk ({}, {}) must be within 0..7", x, y);
    state->target = tex.get();
    state->size = size;
    state->density = p.GetFloat("density");
    state->amount = p.GetFloat("amount");
    state->alpha = p.GetFloat("alpha");
    state->offsetX = p.GetFloat("offsetX");
    state->offsetY = p.GetFloat("offsetY");
    state->chunkX = static_cast<int>(x);
    state->chunkY = static_cast<int>(y);
    return {};
  };
  k.Run = [state](ComputeProgram&, int, const ComputeThread& t) {
    const CloudState& s = *state;
    const int chunk = s.size / 8;
    const int px = s.chunkX * chunk + t.DispatchThreadId[0];
    const int py = s.chunkY * chunk + t.DispatchThreadId[1];
    // Threads beyond the chunk are dropped, so a dispatch with too many groups cannot paint
    // neighbouring chunks. At quality 1 a chunk is 128 pixels wide, and chunk 2 covers columns 256
    // to 383.
    if (px >= s.size || py >= s.size || t.DispatchThreadId[0] >= chunk || t.DispatchThreadId[1] >= chunk) return;
    const float u = (px + 0.5f) / s.size, v = (py + 0.5f) / s.size;
    const float n = FractalValueNoise(u * 6 + s.offsetX, v * 6 + s.offsetY, s.offsetX * 0.25f);
    // For example, noise 0.75 with amount 0.5 and density 1 gives a cover of 0.5.
    const float cover = Clamp01((n - (1 - s.amount)) * s.density * 2);
    s.target->SetPixel(px, py, Rgba(1, 1, 1, cover * s.alpha));
  };
  program->AddKernel(std::move(k));
  return program;
}

}  // namespace eng
