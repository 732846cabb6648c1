#pragma once
// Encoding pictures (a render texture's read-back pixels, a generated texture) as JPEG or PNG
// files, for pictures the game writes to its data folder.
#include <cstdint>
#include <string>
#include <vector>

namespace eng {

class Texture2D;

// `rgba` holds width x height pixels of 4 bytes, bottom row first (as GL and the texture
// model store them); the file's rows run from the top. Empty on bad sizes.
std::vector<std::uint8_t> EncodeJpeg(const std::vector<std::uint8_t>& rgba, int width, int height, int quality = 90);
std::vector<std::uint8_t> EncodePng(const std::vector<std::uint8_t>& rgba, int width, int height);
// An RGBA32 texture's pixels.
std::vector<std::uint8_t> EncodeJpeg(const Texture2D& texture, int quality = 90);

// Writes bytes to a file (replacing it through a temporary file); false with `error`.
bool WriteFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string* error = nullptr);

}  // namespace eng
