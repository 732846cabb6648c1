/*
 * Decodes OGG Vorbis bytes held in memory into an AudioClip, and loads clips of either supported
 * format from the content folder. LoadAudioClip() reads a whole file and hands it to
 * DecodeAudio(), which picks the decoder from the leading bytes, not from the file extension. The
 * Vorbis library pulls its input through callbacks over a MemoryFile. The decoders report bad data
 * in their result, while LoadAudioClip() turns that into a thrown ContentError.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <fmt/format.h>
#include <vorbis/vorbisfile.h>

#include "engine/audio/AudioDecode.h"
#include "engine/content/Content.h"

namespace eng {

namespace {

// A read cursor over bytes it does not own; they must outlive the decoder. The callbacks keep pos
// between 0 and size, which makes size - pos in ReadCb() free of wraparound.
struct MemoryFile {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t pos = 0;
};

// Follows fread: copies whole items and returns their number. With 10 bytes left, size 1 and count
// 4096 it returns 10, and the next call returns 0, which the library takes as the end of the file.
std::size_t ReadCb(void* ptr, std::size_t size, std::size_t count, void* source) {
  auto* f = static_cast<MemoryFile*>(source);
  if (size == 0) return 0;
  const std::size_t n = std::min(count, (f->size - f->pos) / size);
  std::memcpy(ptr, f->data + f->pos, n * size);
  f->pos += n * size;
  return n;
}

int SeekCb(void* source, ogg_int64_t offset, int whence) {
  auto* f = static_cast<MemoryFile*>(source);
  ogg_int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<ogg_int64_t>(f->pos)
                                                                 : static_cast<ogg_int64_t>(f->size);
  const ogg_int64_t target = base + offset;
  // A target equal to the size is allowed, since seeking to the end is how the library learns the
  // length. A refused seek leaves pos where it was.
  if (target < 0 || target > static_cast<ogg_int64_t>(f->size)) return -1;
  f->pos = static_cast<std::size_t>(target);
  return 0;
}

long TellCb(void* source) { return static_cast<long>(static_cast<MemoryFile*>(source)->pos); }

const char* VorbisError(int code) {
  switch (code) {
    case OV_EREAD: return "read error";
    case OV_ENOTVORBIS: return "not Vorbis data";
    case OV_EVERSION: return "unsupported Vorbis version";
    case OV_EBADHEADER: return "bad Vorbis header";
    case OV_EFAULT: return "decoder fault";
    case OV_HOLE: return "data interrupted";
    case OV_EBADLINK: return "bad stream link";
    default: return "damaged data";
  }
}

}  // namespace

AudioDecodeResult DecodeOggVorbis(std::span<const std::uint8_t> bytes, std::string name) {
  if (DetectAudioFormat(bytes) != AudioFormat::OggVorbis) return {nullptr, name + ": not an OGG file (no OggS header)"};
  MemoryFile file{bytes.data(), bytes.size()};
  // The close callback is null because the bytes belong to the caller.
  ov_callbacks cb{ReadCb, SeekCb, nullptr, TellCb};
  OggVorbis_File vf;
  const int open = ov_open_callbacks(&file, &vf, nullptr, 0, cb);
  if (open < 0) return {nullptr, fmt::format("{}: not a usable OGG Vorbis file: {}", name, VorbisError(open))};
  // Declared after the open check, since a failed open leaves nothing to clear. From here each
  // return path, errors included, frees the decoder state.
  struct Closer {
    OggVorbis_File* f;
    ~Closer() { ov_clear(f); }
  } closer{&vf};
  // -1 asks for the current stream's format, which at this point is the first one's.
  vorbis_info* info = ov_info(&vf, -1);
  if (!info || info->channels < 1 || info->channels > kMaxAudioChannels || info->rate < kMinAudioFrequency ||
      info->rate > kMaxAudioFrequency)
    return {nullptr, fmt::format("{}: OGG Vorbis stream with unsupported channels or sample rate", name)};
  const int channels = info->channels;
  const long rate = info->rate;
  const std::size_t maxFrames = static_cast<std::size_t>(kMaxDecodedSeconds * rate);
  std::vector<float> out;
  int section = 0;
  while (true) {
    float** pcm = nullptr;
    // Returns up to 4096 frames, counted per channel. The pcm arrays belong to the decoder and
    // hold good until the next read, so they are copied at once.
    const long n = ov_read_float(&vf, &pcm, 4096, &section);
    if (n == 0) break;
    if (n < 0) {
      if (n == OV_HOLE) continue;  // a gap in the pages: skip it, as players do
      return {nullptr, fmt::format("{}: OGG Vorbis data is damaged: {}", name, VorbisError(static_cast<int>(n)))};
    }
    // Chained streams may change format; keep to the first one's.
    vorbis_info* now = ov_info(&vf, section);
    if (!now || now->channels != channels || now->rate != rate)
      return {nullptr, name + ": OGG stream changes its channels or sample rate"};
    // Tested before the block is appended, so a long stream is refused without growing the buffer
    // past the limit.
    if (out.size() / channels + static_cast<std::size_t>(n) > maxFrames) return {nullptr, name + ": longer than 20 minutes"};
    for (long i = 0; i < n; ++i)
      for (int c = 0; c < channels; ++c) {
        // The decoder gives one array per channel, the clip wants them interleaved: stereo comes
        // out as L0, R0, L1, R1. Values beyond full scale are clamped and non-finite ones become
        // silence.
        const float v = pcm[c][i];
        out.push_back(std::isfinite(v) ? std::fmax(-1.0f, std::fmin(1.0f, v)) : 0.0f);
      }
  }
  if (out.empty()) return {nullptr, name + ": OGG Vorbis file holds no samples"};
  return {std::make_shared<AudioClip>(std::move(name), channels, static_cast<int>(rate), std::move(out)), {}};
}

AudioDecodeResult DecodeAudio(std::span<const std::uint8_t> bytes, std::string name) {
  switch (DetectAudioFormat(bytes)) {
    case AudioFormat::Wav: return DecodeWav(bytes, std::move(name));
    case AudioFormat::OggVorbis: return DecodeOggVorbis(bytes, std::move(name));
    case AudioFormat::Unknown: break;
  }
  return {nullptr, name + ": not a WAV or OGG Vorbis file"};
}

std::shared_ptr<AudioClip> LoadAudioClip(const Content& content, std::string_view relativePath) {
  const std::string file = Content::DisplayName(relativePath);
  const std::filesystem::path path = content.Resolve(relativePath);
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ContentError(file, "", "cannot be opened");
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The clip is named after the file without folder or extension, so "sfx/horn.ogg" gives "horn".
  // A decoder error then reads "content/sfx/horn.ogg: horn: ...".
  AudioDecodeResult r = DecodeAudio(std::span<const std::uint8_t>(bytes), path.stem().string());
  if (!r.Ok()) throw ContentError(file, "", r.error);
  return r.clip;
}

}  // namespace eng
