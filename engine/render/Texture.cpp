/*
 * Holds the pixels of textures in memory and the read-back copy of render targets. Texture2D
 * stores either bytes or floats by format, and a generator can delay making the bytes:
 * SetGenerator drops the buffer, and the first pixel access runs Generate under fillMutex_.
 * SetPixel leaves the revision alone, so a caller writing pixels singly ends with Apply, while
 * Fill raises it itself.
 */
#include "engine/render/Texture.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace eng {

namespace {
// Incremented before use, so the first texture gets id 1 and 0 names none.
std::atomic<std::uint64_t> lastTextureId{0};
int ClampSize(int v) { return std::clamp(v, 1, 16384); }
std::uint8_t ToByte(float v) { return static_cast<std::uint8_t>(std::lround(Clamp01(v) * 255.0f)); }
}  // namespace

Texture::Texture(int width, int height)
    : width_(ClampSize(width)), height_(ClampSize(height)), id_(++lastTextureId) {}

Texture2D::Texture2D(int width, int height, TextureFormat format, bool mipmaps)
    : Texture(width, height), format_(format), mipmaps_(mipmaps) {
  const std::size_t n = static_cast<std::size_t>(width_) * height_ * 4;
  if (format_ == TextureFormat::RGBA32)
    bytes_.assign(n, 0);
  else
    floats_.assign(n, 0.0f);
}

void Texture2D::SetGenerator(PixelFill fill) {
  if (format_ != TextureFormat::RGBA32 || !fill) return;
  std::lock_guard lock(fillMutex_);
  fill_ = std::move(fill);
  std::vector<std::uint8_t>().swap(bytes_);  // no memory until the pixels are made
  pending_.store(true, std::memory_order_release);
  Touch();
}

// Checks pending_ twice: once without the lock, so finished textures cost little, and again under
// it, as another thread may have filled the pixels meanwhile. The fill must use the vector it is
// given; reading this texture from inside it would wait on the mutex already held.
void Texture2D::Generate() const {
  if (!pending_.load(std::memory_order_acquire)) return;
  std::lock_guard lock(fillMutex_);
  if (!pending_.load(std::memory_order_relaxed)) return;
  PixelFill fill = std::move(fill_);
  fill_ = nullptr;
  bytes_.assign(static_cast<std::size_t>(width_) * height_ * 4, 0);
  fill(width_, height_, bytes_);
  // A fill that resized the buffer would break every reader: it gets the size it was given.
  bytes_.resize(static_cast<std::size_t>(width_) * height_ * 4, 0);
  // Stored last, so a thread that sees false without locking also sees the finished bytes.
  pending_.store(false, std::memory_order_release);
}

void Texture2D::SetPixel(int x, int y, Rgba c) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  Generate();
  const std::size_t i = (static_cast<std::size_t>(y) * width_ + x) * 4;
  if (format_ == TextureFormat::RGBA32) {
    bytes_[i] = ToByte(c.r);
    bytes_[i + 1] = ToByte(c.g);
    bytes_[i + 2] = ToByte(c.b);
    bytes_[i + 3] = ToByte(c.a);
  } else {
    floats_[i] = c.r;
    floats_[i + 1] = c.g;
    floats_[i + 2] = c.b;
    floats_[i + 3] = c.a;
  }
}

Rgba Texture2D::GetPixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return Rgba::Clear();
  Generate();
  const std::size_t i = (static_cast<std::size_t>(y) * width_ + x) * 4;
  if (format_ == TextureFormat::RGBA32)
    return {bytes_[i] / 255.0f, bytes_[i + 1] / 255.0f, bytes_[i + 2] / 255.0f, bytes_[i + 3] / 255.0f};
  return {floats_[i], floats_[i + 1], floats_[i + 2], floats_[i + 3]};
}

Rgba Texture2D::GetPixelBilinear(float u, float v) const {
  auto wrap = [&](int i, int n) {
    if (Wrap() == TextureWrapMode::Clamp) return std::clamp(i, 0, n - 1);
    const int r = i % n;
    return r < 0 ? r + n : r;
  };
  if (!std::isfinite(u) || !std::isfinite(v)) return GetPixel(0, 0);
  // Texel centres lie at half steps: with width 4, u = 0.125 gives fx = 0, exactly texel 0. At u =
  // 0, fx is -0.5, an even mix of texels -1 and 0, which Repeat turns into 3 and 0.
  const float fx = u * width_ - 0.5f, fy = v * height_ - 0.5f;
  const int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
  const float tx = fx - x0, ty = fy - y0;
  const Rgba a = GetPixel(wrap(x0, width_), wrap(y0, height_));
  const Rgba b = GetPixel(wrap(x0 + 1, width_), wrap(y0, height_));
  const Rgba c = GetPixel(wrap(x0, width_), wrap(y0 + 1, height_));
  const Rgba d = GetPixel(wrap(x0 + 1, width_), wrap(y0 + 1, height_));
  return Rgba::Lerp(Rgba::Lerp(a, b, tx), Rgba::Lerp(c, d, tx), ty);
}

void Texture2D::Fill(Rgba c) {
  for (int y = 0; y < height_; ++y)
    for (int x = 0; x < width_; ++x) SetPixel(x, y, c);
  Touch();
}

RenderTexture::RenderTexture(int width, int height, int depthBits, bool hdr)
    : Texture(width, height), depthBits_(depthBits), hdr_(hdr) {}

// Ends the request, so each copy has to be asked for again; the raised count tells a waiting
// reader that new pixels are in.
void RenderTexture::CompleteReadback(std::vector<std::uint8_t> pixels) {
  readback_ = std::move(pixels);
  readbackRequested_ = false;
  ++readbackCount_;
}

}  // namespace eng
