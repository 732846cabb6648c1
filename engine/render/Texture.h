#pragma once
// Textures of the render model. The game fills pixels (generated textures, compute output)
// or names a content file; the front end uploads them. Each texture has a generated id that
// stays unique for the process, so materials and light-map sets can name it.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/Math.h"

namespace eng {

enum class TextureFormat { RGBA32, RGBAFloat };
enum class FilterMode { Point, Bilinear, Trilinear };
enum class TextureWrapMode { Repeat, Clamp };

class Texture {
 public:
  Texture(int width, int height);
  virtual ~Texture() = default;
  Texture(const Texture&) = delete;
  Texture& operator=(const Texture&) = delete;

  std::uint64_t Id() const { return id_; }
  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  int Width() const { return width_; }
  int Height() const { return height_; }
  FilterMode Filter() const { return filter_; }
  void SetFilter(FilterMode f) { filter_ = f; ++revision_; }
  TextureWrapMode Wrap() const { return wrap_; }
  void SetWrap(TextureWrapMode w) { wrap_ = w; ++revision_; }
  // Bumped whenever the contents change, so the front end knows to upload again.
  std::uint64_t Revision() const { return revision_; }

 protected:
  void Touch() { ++revision_; }
  int width_, height_;

 private:
  std::uint64_t id_;
  std::string name_;
  FilterMode filter_ = FilterMode::Bilinear;
  TextureWrapMode wrap_ = TextureWrapMode::Repeat;
  std::uint64_t revision_ = 1;
};

// A texture whose pixels live in memory (rows bottom to top, as uv (0,0) is bottom left).
class Texture2D : public Texture {
 public:
  // Sizes are clamped to 1..16384. A float texture keeps 4 floats per pixel.
  Texture2D(int width, int height, TextureFormat format = TextureFormat::RGBA32, bool mipmaps = true);
  static std::shared_ptr<Texture2D> Create(int width, int height,
                                           TextureFormat format = TextureFormat::RGBA32,
                                           bool mipmaps = true) {
    return std::make_shared<Texture2D>(width, height, format, mipmaps);
  }

  TextureFormat Format() const { return format_; }
  bool HasMipmaps() const { return mipmaps_; }
  // Whether the RGBA32 bytes are colours in sRGB (the default: pictures, albedo) or linear
  // data (masks, noise); float textures are always linear.
  bool Srgb() const { return format_ == TextureFormat::RGBA32 && srgb_; }
  void SetSrgb(bool srgb) { srgb_ = srgb; Touch(); }

  // Pixels made on first use (RGBA32 only): `fill` gets the bytes (width x height x 4, rows
  // bottom first) and runs once, the first time anything reads or writes the pixels, so a
  // peer that never draws never pays for them. Threads reading one texture wait for it.
  using PixelFill = std::function<void(int width, int height, std::vector<std::uint8_t>& rgba)>;
  void SetGenerator(PixelFill fill);
  // Whether a generator is still to run.
  bool IsGenerated() const { return !pending_.load(std::memory_order_acquire); }
  // Out-of-range pixels are ignored on write and read as clear.
  void SetPixel(int x, int y, Rgba c);
  Rgba GetPixel(int x, int y) const;
  // Bilinear, uv wrapped as the wrap mode says.
  Rgba GetPixelBilinear(float u, float v) const;
  void Fill(Rgba c);
  // Marks the pixels as changed (SetPixel does not, so many writes cost one upload).
  void Apply() { Touch(); }

  const std::vector<std::uint8_t>& Bytes() const { Generate(); return bytes_; }    // RGBA32
  const std::vector<float>& Floats() const { return floats_; }                      // RGBAFloat
  std::vector<std::uint8_t>& MutableBytes() { Generate(); return bytes_; }
  std::vector<float>& MutableFloats() { return floats_; }

 private:
  void Generate() const;

  TextureFormat format_;
  bool mipmaps_;
  bool srgb_ = true;
  mutable std::vector<std::uint8_t> bytes_;
  std::vector<float> floats_;
  mutable PixelFill fill_;
  mutable std::atomic<bool> pending_{false};
  mutable std::mutex fillMutex_;
};

// What a camera draws into (an off-screen target). The front end renders into it and,
// when asked, copies the pixels back into `ReadbackPixels()`.
class RenderTexture : public Texture {
 public:
  RenderTexture(int width, int height, int depthBits = 24, bool hdr = false);
  static std::shared_ptr<RenderTexture> Create(int width, int height, int depthBits = 24, bool hdr = false) {
    return std::make_shared<RenderTexture>(width, height, depthBits, hdr);
  }

  int DepthBits() const { return depthBits_; }
  bool Hdr() const { return hdr_; }
  // Compute programs may write it (their CPU form writes the read-back copy).
  bool EnableRandomWrite() const { return randomWrite_; }
  void SetEnableRandomWrite(bool on) { randomWrite_ = on; }

  // Asks the front end for the pixels after the next render; `ReadbackFrame()` counts the
  // renders whose pixels are in `ReadbackPixels()` (RGBA32, bottom row first).
  void RequestReadback() { readbackRequested_ = true; }
  bool ReadbackRequested() const { return readbackRequested_; }
  void CompleteReadback(std::vector<std::uint8_t> pixels);
  const std::vector<std::uint8_t>& ReadbackPixels() const { return readback_; }
  std::uint64_t ReadbackCount() const { return readbackCount_; }
  // Counts the frames the front end rendered into this texture.
  std::uint64_t RenderCount() const { return renderCount_; }
  void MarkRendered() { ++renderCount_; }

 private:
  int depthBits_;
  bool hdr_;
  bool randomWrite_ = false;
  bool readbackRequested_ = false;
  std::vector<std::uint8_t> readback_;
  std::uint64_t readbackCount_ = 0, renderCount_ = 0;
};

// A material's or light map's texture: a content file by path, or a texture object.
struct TextureRef {
  std::string Path;                 // relative to the content folder
  std::shared_ptr<Texture> Handle;  // a generated or render texture

  TextureRef() = default;
  TextureRef(std::string path) : Path(std::move(path)) {}
  TextureRef(const char* path) : Path(path) {}
  TextureRef(std::shared_ptr<Texture> t) : Handle(std::move(t)) {}
  bool Empty() const { return Path.empty() && !Handle; }
  bool operator==(const TextureRef& o) const { return Path == o.Path && Handle == o.Handle; }
};

}  // namespace eng
