/*
 * Tells audio formats apart by their leading bytes, and converts between WAV bytes and clips of
 * interleaved float samples. DecodeWav() works in three stages: it walks the chunks to find the
 * format and the data, checks that the format fields agree with each other, then converts sample
 * by sample to -1..1. The conversion loop has no bounds checks of its own and relies on those
 * earlier stages. EncodeWav() writes a plain 44-byte header followed by 16-bit or float samples.
 */
#include <cmath>
#include <cstring>

#include <fmt/format.h>

#include "engine/audio/AudioDecode.h"
#include "engine/core/CompilerQuirks.h"

namespace eng {

namespace {

// Little-endian whatever the host: 44 AC 00 00 reads as 44100. The top byte is cast before its
// shift because a byte of 0x80 or more would not fit a signed int there.
std::uint32_t U32(const std::uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24); }
std::uint16_t U16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

AudioDecodeResult Fail(std::string name, std::string why) {
  return {nullptr, fmt::format("{}: not a usable WAV file: {}", name, why)};
}

void Put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(v & 0xFF);
  out.push_back(v >> 8);
}
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back((v >> (8 * i)) & 0xFF);
}

}  // namespace

AudioFormat DetectAudioFormat(std::span<const std::uint8_t> b) {
  // The size tests come first so that short input is never read past its end. DecodeWav() also
  // relies on the 12 bytes checked here.
  if (b.size() >= 12 && std::memcmp(b.data(), "RIFF", 4) == 0 && std::memcmp(b.data() + 8, "WAVE", 4) == 0)
    return AudioFormat::Wav;
  if (b.size() >= 4 && std::memcmp(b.data(), "OggS", 4) == 0) return AudioFormat::OggVorbis;
  return AudioFormat::Unknown;
}

AudioDecodeResult DecodeWav(std::span<const std::uint8_t> b, std::string name) {
  if (DetectAudioFormat(b) != AudioFormat::Wav) return Fail(name, "no RIFF/WAVE header");
  // The RIFF size may be larger than the data we have (a cut download) or smaller (junk
  // after the end); chunks are read only as far as both allow.
  const std::size_t riffEnd = std::min<std::size_t>(b.size(), 8 + static_cast<std::size_t>(U32(b.data() + 4)));
  std::size_t pos = 12;
  bool haveFormat = false;
  int format = 0, channels = 0, bits = 0, blockAlign = 0;
  std::uint32_t rate = 0;
  const std::uint8_t* data = nullptr;
  std::size_t dataSize = 0;
  // Guarantees a whole chunk header is readable and that body is at most riffEnd, so riffEnd -
  // body below cannot wrap.
  while (pos + 8 <= riffEnd) {
    const std::uint8_t* chunk = b.data() + pos;
    const std::size_t size = U32(chunk + 4);
    const std::size_t body = pos + 8;
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      if (size < 16 || body + size > riffEnd) return Fail(name, "format chunk is cut short");
      const std::uint8_t* f = b.data() + body;
      format = U16(f);
      channels = U16(f + 2);
      rate = U32(f + 4);
      blockAlign = U16(f + 12);
      bits = U16(f + 14);
      if (format == 0xFFFE) {  // extensible: the real format is the sub-format GUID's first two bytes
        if (size < 40) return Fail(name, "extensible format chunk is cut short");
        // The sub-format GUID starts 24 bytes into the chunk body and ends at 40, hence the size
        // test above.
        format = U16(f + 24);
      }
      haveFormat = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (!haveFormat) return Fail(name, "data comes before the format chunk");
      // A data chunk that runs past the end is an error; the part that is there is not decoded.
      if (body + size > riffEnd) return Fail(name, fmt::format("data chunk says {} bytes but only {} are there", size, riffEnd - body));
      data = b.data() + body;
      dataSize = size;
      break;
    }
    // Chunks are padded to an even size.
    if (size > riffEnd - body) break;
    // A chunk of 5 bytes moves pos on by 6, so the next header is read from the right place.
    pos = body + size + (size & 1);
  }
  if (!haveFormat) return Fail(name, "no format chunk");
  if (!data) return Fail(name, "no data chunk");
  if (format != 1 && format != 3) return Fail(name, fmt::format("sample format {} is not PCM or float", format));
  if (channels < 1 || channels > kMaxAudioChannels) return Fail(name, fmt::format("{} channels (1..8 allowed)", channels));
  if (rate < static_cast<std::uint32_t>(kMinAudioFrequency) || rate > static_cast<std::uint32_t>(kMaxAudioFrequency))
    return Fail(name, fmt::format("sample rate {} Hz is out of range", rate));
  const bool okBits = format == 1 ? (bits == 8 || bits == 16 || bits == 24 || bits == 32) : (bits == 32 || bits == 64);
  if (!okBits) return Fail(name, fmt::format("{}-bit {} samples are not supported", bits, format == 1 ? "PCM" : "float"));
  const int bytesPerSample = bits / 8;
  // Channels and bits are already known to be good, so passing this test also means blockAlign is
  // not zero for the division below.
  if (blockAlign != bytesPerSample * channels)
    return Fail(name, fmt::format("block size {} does not match {} channels of {} bits", blockAlign, channels, bits));
  // A partial frame at the end is dropped: 10 bytes with a block size of 4 make 2 frames.
  const std::size_t frames = dataSize / blockAlign;
  // Checked before the sample buffer is allocated, so an overlong file costs no memory.
  if (frames > static_cast<std::size_t>(kMaxDecodedSeconds * rate)) return Fail(name, "longer than 20 minutes");
  std::vector<float> s(frames * channels);
  const std::uint8_t* p = data;
  for (std::size_t i = 0; i < s.size(); ++i, p += bytesPerSample) {
    float v = 0;
    if (format == 1) {
      switch (bits) {
        // 8-bit WAV samples are unsigned with silence at 128: 0 becomes -1, 128 becomes 0 and 255
        // about 0.992. The wider sizes are signed.
        case 8: v = (p[0] - 128) / 128.0f; break;
        case 16: v = static_cast<std::int16_t>(U16(p)) / 32768.0f; break;
        case 24: {
          std::int32_t x = p[0] | (p[1] << 8) | (p[2] << 16);
          // Extends the sign by hand, as there is no 24-bit type: 0xFFFFFF is 16777215, less
          // 16777216 gives -1.
          if (x & 0x800000) x -= 0x1000000;
          v = x / 8388608.0f;
          break;
        }
        // Divided as a double, because a float cannot hold all 32-bit integers exactly; rounding
        // happens once, in the final cast.
        case 32: v = static_cast<float>(static_cast<std::int32_t>(U32(p)) / 2147483648.0); break;
      }
    } else if (bits == 32) {
      const std::uint32_t u = U32(p);
      // Copies the bit pattern; a pointer cast would break the aliasing rules.
      std::memcpy(&v, &u, 4);
    } else {
      std::uint64_t u = U32(p) | (static_cast<std::uint64_t>(U32(p + 4)) << 32);
      double d;
      std::memcpy(&d, &u, 8);
      v = static_cast<float>(d);
    }
    // Non-finite float samples would poison the mix.
    s[i] = std::isfinite(v) ? std::fmax(-1.0f, std::fmin(1.0f, v)) : 0.0f;
  }
  return {std::make_shared<AudioClip>(std::move(name), channels, static_cast<int>(rate), std::move(s)), {}};
}

// GCC 12 reports an overflowing copy in the inserts of the header's tags into the reserved
// vector (a known false positive of that compiler).
ENG_GCC_FALSE_POSITIVE_BEGIN("-Wstringop-overflow")
std::vector<std::uint8_t> EncodeWav(const AudioClip& clip, bool floatSamples) {
  auto data = clip.Data();
  const int bytes = floatSamples ? 4 : 2;
  const std::uint32_t dataSize = static_cast<std::uint32_t>(data->size() * bytes);
  std::vector<std::uint8_t> out;
  out.reserve(44 + dataSize);
  out.insert(out.end(), {'R', 'I', 'F', 'F'});
  // The 44-byte header less the 8 bytes the RIFF size leaves out.
  Put32(out, 36 + dataSize);
  out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  Put32(out, 16);
  // 3 marks float samples and 1 PCM, the two codes DecodeWav() accepts.
  Put16(out, floatSamples ? 3 : 1);
  Put16(out, static_cast<std::uint16_t>(clip.Channels()));
  Put32(out, static_cast<std::uint32_t>(clip.Frequency()));
  Put32(out, static_cast<std::uint32_t>(clip.Frequency() * clip.Channels() * bytes));
  Put16(out, static_cast<std::uint16_t>(clip.Channels() * bytes));
  Put16(out, static_cast<std::uint16_t>(bytes * 8));
  out.insert(out.end(), {'d', 'a', 't', 'a'});
  Put32(out, dataSize);
  for (float v : *data) {
    if (floatSamples) {
      std::uint32_t u;
      std::memcpy(&u, &v, 4);
      Put32(out, u);
    } else {
      const float c = std::fmax(-1.0f, std::fmin(1.0f, v));
      // Scaled by 32767 because +1.0 times 32768 would not fit 16 bits. A sample of 0.5 becomes
      // 16383.5 and is rounded to 16384.
      Put16(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(c * 32767.0f))));
    }
  }
  return out;
}
ENG_GCC_FALSE_POSITIVE_END

}  // namespace eng
