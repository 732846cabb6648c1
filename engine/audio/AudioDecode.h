#pragma once
// Decoding sound files from memory: WAV (PCM 8/16/24/32-bit, float 32/64-bit, including the
// extensible header) by our own parser, OGG Vorbis through libvorbisfile. The format is
// taken from the data ("RIFF....WAVE" or "OggS"), never from a file name or link. Input is
// untrusted (downloads): every size is checked, and a clip longer than kMaxDecodedSeconds
// or with more than 8 channels is refused.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/audio/AudioClip.h"

namespace eng {

class Content;

inline constexpr double kMaxDecodedSeconds = 20 * 60;

enum class AudioFormat { Unknown, Wav, OggVorbis };
AudioFormat DetectAudioFormat(std::span<const std::uint8_t> bytes);

// A clip, or the reason there is none.
struct AudioDecodeResult {
  std::shared_ptr<AudioClip> clip;
  std::string error;
  bool Ok() const { return clip != nullptr; }
};

AudioDecodeResult DecodeWav(std::span<const std::uint8_t> bytes, std::string name);
AudioDecodeResult DecodeOggVorbis(std::span<const std::uint8_t> bytes, std::string name);
// By the detected format; unknown data is refused.
AudioDecodeResult DecodeAudio(std::span<const std::uint8_t> bytes, std::string name);
inline AudioDecodeResult DecodeAudio(std::string_view bytes, std::string name) {
  return DecodeAudio(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), std::move(name));
}

// A WAV file of the clip: 16-bit PCM, or 32-bit float.
std::vector<std::uint8_t> EncodeWav(const AudioClip& clip, bool floatSamples = false);

// Loads a clip from a content file; throws ContentError naming the file when it is missing
// or cannot be decoded. The clip is named after the file (without folder and extension).
std::shared_ptr<AudioClip> LoadAudioClip(const Content& content, std::string_view relativePath);

}  // namespace eng
