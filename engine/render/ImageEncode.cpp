/*
 * Encodes RGBA pixels as JPEG or PNG in memory with stb_image_write, and writes finished bytes to
 * disk. The pixel encoders first pass their input through Flip, which checks the size and puts the
 * top row first, then let stb hand its output to Append. The texture overload brings other formats
 * to RGBA32 bytes and joins the same path.
 */
#include "engine/render/ImageEncode.h"

#include <stb_image_write.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "engine/render/Texture.h"

namespace eng {

namespace {

// stb's write callback, called with one piece of the file after another; `context` is the vector
// given as &out, and pieces must be added at its end to keep the file in order.
void Append(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(context);
  const auto* p = static_cast<const std::uint8_t*>(data);
  out->insert(out->end(), p, p + size);
}

// Copies the rows in reverse order, so with height 3 output row 0 is input row 2. The exact size
// check comes first because the copy trusts width and height when it reads.
bool Flip(const std::vector<std::uint8_t>& rgba, int width, int height, std::vector<std::uint8_t>& out) {
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384 ||
      rgba.size() != static_cast<std::size_t>(width) * height * 4)
    return false;
  out.resize(rgba.size());
  const std::size_t row = static_cast<std::size_t>(width) * 4;
  for (int y = 0; y < height; ++y)
    std::copy_n(rgba.data() + static_cast<std::size_t>(height - 1 - y) * row, row, out.data() + static_cast<std::size_t>(y) * row);
  return true;
}

}  // namespace

std::vector<std::uint8_t> EncodeJpeg(const std::vector<std::uint8_t>& rgba, int width, int height, int quality) {
  std::vector<std::uint8_t> top, out;
  if (!Flip(rgba, width, height, top)) return {};
  if (!stbi_write_jpg_to_func(&Append, &out, width, height, 4, top.data(), std::clamp(quality, 1, 100))) return {};
  return out;
}

std::vector<std::uint8_t> EncodePng(const std::vector<std::uint8_t>& rgba, int width, int height) {
  std::vector<std::uint8_t> top, out;
  if (!Flip(rgba, width, height, top)) return {};
  if (!stbi_write_png_to_func(&Append, &out, width, height, 4, top.data(), width * 4)) return {};
  return out;
}

std::vector<std::uint8_t> EncodeJpeg(const Texture2D& texture, int quality) {
  if (texture.Format() != TextureFormat::RGBA32) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(texture.Width()) * texture.Height() * 4);
    for (int y = 0; y < texture.Height(); ++y)
      for (int x = 0; x < texture.Width(); ++x) {
        const Rgba c = texture.GetPixel(x, y);
        const std::size_t i = (static_cast<std::size_t>(y) * texture.Width() + x) * 4;
        // Clamping keeps the cast within a byte, and the added half rounds to nearest: 0.5 gives
        // 127.5 + 0.5 = 128.
        bytes[i] = static_cast<std::uint8_t>(Clamp01(c.r) * 255 + 0.5f);
        bytes[i + 1] = static_cast<std::uint8_t>(Clamp01(c.g) * 255 + 0.5f);
        bytes[i + 2] = static_cast<std::uint8_t>(Clamp01(c.b) * 255 + 0.5f);
        bytes[i + 3] = static_cast<std::uint8_t>(Clamp01(c.a) * 255 + 0.5f);
      }
    return EncodeJpeg(bytes, texture.Width(), texture.Height(), quality);
  }
  return EncodeJpeg(texture.Bytes(), texture.Width(), texture.Height(), quality);
}

bool WriteFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string* error) {
  // The temporary file sits beside the target, so the rename stays within one file system.
  const std::string tmp = path + ".tmp";
  {
    // The inner block closes the stream before the rename, since Windows refuses to rename a file
    // held open this way.
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
      if (error) *error = "cannot write " + tmp;
      return false;
    }
  }
  std::error_code ec;
  std::filesystem::rename(tmp, path, ec);
  if (ec) {
    if (error) *error = "cannot replace " + path + ": " + ec.message();
    // This reuses `ec`, so the rename's message has to be taken before it.
    std::filesystem::remove(tmp, ec);
    return false;
  }
  return true;
}

}  // namespace eng
