#pragma once
// Reading pictures (JPEG, PNG) back into pixels, for pictures the game wrote to its data
// folder (the map picture) and reads on a later run.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace eng {

class Texture2D;

struct DecodedImage {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgba;  // width x height x 4, bottom row first (as textures keep them)
};

// False (with the reason in `error`) for bytes that are no picture this reads, or one
// larger than 16384 pixels on a side.
bool DecodeImage(const std::vector<std::uint8_t>& bytes, DecodedImage& out, std::string* error = nullptr);
// Reads and decodes a file.
bool ReadImageFile(const std::string& path, DecodedImage& out, std::string* error = nullptr);
// An RGBA32 texture holding the pixels (without mipmaps when asked).
std::shared_ptr<Texture2D> TextureFromImage(const DecodedImage& image, bool mipmaps = true);

}  // namespace eng
