/*
 * Turns encoded picture bytes into RGBA pixels with stb_image, and those pixels into a texture.
 * ReadImageFile loads a whole file into memory and hands it to DecodeImage, whose result
 * TextureFromImage copies into a Texture2D. A refused picture leaves `out` as it was, so the
 * return value must be checked before the pixels are used.
 */
#include "engine/render/ImageDecode.h"

#include <stb_image.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>

#include "engine/render/Texture.h"

namespace eng {

bool DecodeImage(const std::vector<std::uint8_t>& bytes, DecodedImage& out, std::string* error) {
  auto fail = [&](std::string why) {
    if (error) *error = std::move(why);
    return false;
  };
  if (bytes.empty()) return fail("empty file");
  // stb_image takes the length as an int, so a longer buffer would not survive the cast below.
  if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return fail("file too large");
  int w = 0, h = 0, n = 0;
  const int length = static_cast<int>(bytes.size());
  // Asks for the size first, so an oversized picture is refused before its pixels are decoded; at
  // the limit they take 16384 x 16384 x 4 bytes, 1 GiB.
  if (!stbi_info_from_memory(bytes.data(), length, &w, &h, &n)) return fail(stbi_failure_reason());
  if (w <= 0 || h <= 0 || w > 16384 || h > 16384) return fail("picture size out of range");
  stbi_uc* px = stbi_load_from_memory(bytes.data(), length, &w, &h, &n, 4);
  if (!px) return fail(stbi_failure_reason());
  out.width = w;
  out.height = h;
  out.rgba.resize(static_cast<std::size_t>(w) * h * 4);
  // The file's rows run from the top.
  const std::size_t row = static_cast<std::size_t>(w) * 4;
  // Turns the picture over: with h = 3, file rows 0, 1, 2 land in rows 2, 1, 0.
  for (int y = 0; y < h; ++y) std::memcpy(out.rgba.data() + static_cast<std::size_t>(h - 1 - y) * row, px + y * row, row);
  stbi_image_free(px);
  return true;
}

bool ReadImageFile(const std::string& path, DecodedImage& out, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error) *error = "cannot read " + path;
    return false;
  }
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return DecodeImage(bytes, out, error);
}

std::shared_ptr<Texture2D> TextureFromImage(const DecodedImage& image, bool mipmaps) {
  if (image.width <= 0 || image.height <= 0 ||
      image.rgba.size() != static_cast<std::size_t>(image.width) * image.height * 4)
    return nullptr;
  auto t = Texture2D::Create(image.width, image.height, TextureFormat::RGBA32, mipmaps);
  t->MutableBytes() = image.rgba;
  t->Apply();
  return t;
}

}  // namespace eng
