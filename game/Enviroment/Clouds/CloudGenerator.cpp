/*
 * Fills cloud textures with a compute program, chunk by chunk, and puts each finished one on the
 * cloud material. GenerateTexture does this in one go, while KeepUpdatingClouds spreads the same
 * work over time. Both call MakeTexture first, since it binds the target and parameters that
 * DispatchChunk then relies on, and both call Show only after the last chunk.
 */
#include "game/Enviroment/Clouds/CloudGenerator.h"

#include "engine/core/Log.h"
#include "engine/render/CloudNoise.h"
#include "engine/render/ComputeProgram.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"

namespace game {

// Defined here because the header only declares ComputeProgram, and unique_ptr needs the complete
// type to delete it.
CloudGenerator::~CloudGenerator() = default;

void CloudGenerator::Awake() {
  if (!m_ComputeShader) m_ComputeShader = eng::ComputeProgram::Create(eng::kCloudNoiseProgram);
}

std::shared_ptr<eng::Texture2D> CloudGenerator::MakeTexture() {
  if (!m_ComputeShader) return nullptr;
  const int size = quality * 1024;
  auto texture = eng::Texture2D::Create(size, size, eng::TextureFormat::RGBA32, true);
  texture->SetSrgb(false);
  m_ComputeShader->SetTexture(0, "res", texture);
  // Sent again for each texture, so a changed field takes effect from the next texture on.
  m_ComputeShader->SetFloat("density", density);
  m_ComputeShader->SetFloat("amount", amount);
  m_ComputeShader->SetFloat("alpha", alpha);
  m_ComputeShader->SetFloat("offsetX", offset.x);
  m_ComputeShader->SetFloat("offsetY", offset.y);
  m_ComputeShader->SetInt("quality", quality);
  return texture;
}

bool CloudGenerator::DispatchChunk(int x, int y) {
  const int size = quality * 1024;
  m_ComputeShader->SetFloat("x", static_cast<float>(x));
  m_ComputeShader->SetFloat("y", static_cast<float>(y));
  return m_ComputeShader->Dispatch(0, size / 32, size / 32, 1);
}

void CloudGenerator::Show(std::shared_ptr<eng::Texture2D> texture) {
  shown_ = std::move(texture);  // the old one goes with its last user
  ++generations_;
  // Without a renderer or material the texture still counts as shown and the generation still goes
  // up.
  if (eng::Renderer* r = clouds.Get())
    if (const std::shared_ptr<eng::Material>& m = r->SharedMaterial()) m->SetMainTexture(eng::TextureRef(std::shared_ptr<eng::Texture>(shown_)));
}

void CloudGenerator::GenerateTexture() {
  auto texture = MakeTexture();
  if (!texture) return;
  for (int x = 0; x < kChunks; ++x)
    for (int y = 0; y < kChunks; ++y)
      if (!DispatchChunk(x, y)) return;
  Show(std::move(texture));
}

void CloudGenerator::StartUpdating() {
  // Ends an earlier rebuild first, so that two loops do not share the one program.
  StopRoutine(routine_);
  routine_ = StartRoutine(KeepUpdatingClouds());
}

eng::Routine CloudGenerator::KeepUpdatingClouds() {
  GenerateTexture();
  // GenerateTexture copes with a missing program by itself, but DispatchChunk in the loop below
  // does not.
  if (!m_ComputeShader) co_return;
  while (true) {
    auto next = MakeTexture();
    for (int x = 0; x < kChunks; ++x) {
      for (int y = 0; y < kChunks; ++y) {
        if (!DispatchChunk(x, y)) co_return;  // logged by the program
        co_await eng::WaitForRealSeconds(kChunkWait);
      }
    }
    Show(std::move(next));
  }
}

}  // namespace game
