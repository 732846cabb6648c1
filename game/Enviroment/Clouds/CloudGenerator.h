#pragma once
// The cloud layer: a square texture of drifting fractal noise, made by the cloud compute
// program in 8 x 8 chunks and shown on the cloud layer's material. The texture is rebuilt
// continuously one chunk at a time, into a second texture that replaces the shown one only
// when it is complete.
#include <memory>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"

namespace eng {
class ComputeProgram;
class Renderer;
class Texture2D;
}  // namespace eng

namespace game {

class CloudGenerator : public eng::Component {
 public:
  static constexpr int kChunks = 8;
  // Real seconds after each chunk. A chunk is about 2 ms of one core; the layer drifts by
  // a 8640th of its width per game second, so a rebuild every 3.2 s (64 chunks) looks the
  // same as one a second and costs a sixteenth.
  static constexpr float kChunkWait = 0.05f;

  std::unique_ptr<eng::ComputeProgram> m_ComputeShader;
  eng::Ref<eng::Renderer> clouds;
  float density = 1;
  float amount = 0.46f;
  float alpha = 0.77f;
  int quality = 1;  // the texture is quality x 1024 pixels square
  eng::Vec2 offset{0, 0};

  ~CloudGenerator() override;

  // Makes a texture and fills it at once, then shows it.
  void GenerateTexture();
  // Starts the continuous rebuild (the first texture at once).
  void StartUpdating();
  // The texture shown now (null before the first).
  const std::shared_ptr<eng::Texture2D>& Shown() const { return shown_; }
  int Generations() const { return generations_; }

  void Awake() override;

 private:
  std::shared_ptr<eng::Texture2D> MakeTexture();
  bool DispatchChunk(int x, int y);
  void Show(std::shared_ptr<eng::Texture2D> texture);
  eng::Routine KeepUpdatingClouds();

  std::shared_ptr<eng::Texture2D> shown_;
  int generations_ = 0;
  eng::RoutineHandle routine_;
};

}  // namespace game
