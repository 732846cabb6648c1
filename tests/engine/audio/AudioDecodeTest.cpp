/*
 * Feeds WAV and Ogg Vorbis bytes to the decoder and checks either the clip that comes out or the
 * reason given for refusing it. The bytes come from EncodeWav for round trips, from the Wav helper
 * where a header must be unusual or wrong, and from EncodeOgg, which drives libvorbis. In the
 * decoding tests a failure is a result whose Ok() is false and whose error holds the text. The
 * content test goes through real files in a temporary folder instead, and there a failure is a
 * thrown ContentError.
 */
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include <gtest/gtest.h>
#include <vorbis/vorbisenc.h>

#include "engine/audio/AudioDecode.h"
#include "engine/content/Content.h"

namespace eng {
namespace {

// The span only views the vector. A temporary, as in Bytes(Wav(...)), lives just to the end of the
// full expression, so such a span must not be stored.
std::span<const std::uint8_t> Bytes(const std::vector<std::uint8_t>& v) { return {v.data(), v.size()}; }

TEST(WavDecode, GeneratedFilesRoundTrip) {
  auto tone = AudioClip::Sine("tone", 440, 0.1f, 22050, 0.8f);
  for (bool asFloat : {false, true}) {
    SCOPED_TRACE(asFloat ? "float" : "pcm16");
    const auto file = EncodeWav(*tone, asFloat);
    EXPECT_EQ(DetectAudioFormat(Bytes(file)), AudioFormat::Wav);
    AudioDecodeResult r = DecodeWav(Bytes(file), "tone");
    ASSERT_TRUE(r.Ok()) << r.error;
    EXPECT_EQ(r.clip->Channels(), 1);
    EXPECT_EQ(r.clip->Frequency(), 22050);
    EXPECT_EQ(r.clip->Samples(), tone->Samples());
    // Float files hold the sample itself, while 16-bit ones round it; 1/16000 allows about two
    // steps of 1/32768.
    for (int i = 0; i < tone->Samples(); i += 97)
      EXPECT_NEAR(r.clip->Sample(i, 0), tone->Sample(i, 0), asFloat ? 1e-7 : 1.0 / 16000) << i;
  }
}

// A hand-made header for the other sample sizes and the stereo layout.
std::vector<std::uint8_t> Wav(int format, int channels, int rate, int bits, const std::vector<std::uint8_t>& data,
                              int blockAlign = -1) {
  std::vector<std::uint8_t> out;
  // Writes the low n bytes of v, lowest first, as RIFF wants, whatever the host's byte order.
  auto put = [&](std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) out.push_back((v >> (8 * i)) & 0xFF);
  };
  out.insert(out.end(), {'R', 'I', 'F', 'F'});
  // The RIFF size leaves out its own first 8 bytes: 4 for WAVE, 24 for the fmt chunk and 8 for the
  // data header make 36.
  put(36 + static_cast<std::uint32_t>(data.size()), 4);
  out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  put(16, 4);
  put(format, 2);
  put(channels, 2);
  put(rate, 4);
  put(rate * channels * bits / 8, 4);
  // A negative blockAlign means work it out. An explicit one can contradict the rest: 16-bit
  // stereo needs 4, and a case below writes 2.
  put(blockAlign < 0 ? channels * bits / 8 : blockAlign, 2);
  put(bits, 2);
  out.insert(out.end(), {'d', 'a', 't', 'a'});
  put(static_cast<std::uint32_t>(data.size()), 4);
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

TEST(WavDecode, ReadsEightAndTwentyFourBitStereo) {
  // 8-bit samples are unsigned around 128: 0 gives -1, 128 gives 0 and 255 gives 127/128. Four
  // bytes over two channels make two frames.
  auto r8 = DecodeWav(Bytes(Wav(1, 2, 8000, 8, {0, 255, 128, 192})), "u8");
  ASSERT_TRUE(r8.Ok()) << r8.error;
  EXPECT_EQ(r8.clip->Samples(), 2);
  EXPECT_FLOAT_EQ(r8.clip->Sample(0, 0), -1.0f);
  EXPECT_NEAR(r8.clip->Sample(0, 1), 127 / 128.0f, 1e-6);
  EXPECT_FLOAT_EQ(r8.clip->Sample(1, 0), 0.0f);
  // 24-bit samples are signed, low byte first: 00 00 80 is the lowest value, -1, and FF FF 7F
  // falls one step short of 1.
  auto r24 = DecodeWav(Bytes(Wav(1, 1, 8000, 24, {0, 0, 0x80, 0xFF, 0xFF, 0x7F})), "s24");
  ASSERT_TRUE(r24.Ok()) << r24.error;
  EXPECT_FLOAT_EQ(r24.clip->Sample(0, 0), -1.0f);
  EXPECT_NEAR(r24.clip->Sample(1, 0), 1.0f, 1e-6);
}

TEST(WavDecode, MalformedFilesAreRefusedWithTheReason) {
  const std::vector<std::uint8_t> four(4, 0);
  auto good = Wav(1, 1, 8000, 16, four);
  auto cut = good;
  cut.resize(good.size() - 2);
  auto noData = good;
  // 36 bytes keep the RIFF header and the whole fmt chunk and end just before the data chunk's
  // name.
  noData.resize(36);
  auto hugeChunk = good;
  hugeChunk[40] = 0xFF;  // data size's low byte: past the end
  // This is the size's top byte, so the chunk claims 0x7F0000FF bytes where four follow.
  hugeChunk[43] = 0x7F;
  struct Bad {
    std::vector<std::uint8_t> bytes;
    const char* why;
  };
  // Each entry is meant to fail for its own reason: the nine-channel one, for instance, carries 18
  // bytes, exactly one 16-bit frame, so only the channel count is off.
  const std::vector<Bad> cases = {
      {{'R', 'I', 'F', 'F'}, "not a WAV or OGG"},
      {cut, "only 2 are there"},
      {noData, "no data chunk"},
      {hugeChunk, "data chunk says"},
      {Wav(2, 1, 8000, 4, four), "not PCM or float"},
      {Wav(1, 0, 8000, 16, four), "0 channels"},
      {Wav(1, 9, 8000, 16, std::vector<std::uint8_t>(18, 0)), "9 channels"},
      {Wav(1, 1, 8000, 12, four), "12-bit PCM"},
      {Wav(1, 1, 0, 16, four), "sample rate 0"},
      {Wav(1, 2, 8000, 16, four, 2), "block size 2"},
      {Wav(3, 1, 8000, 16, four), "16-bit float"},
  };
  for (const Bad& b : cases) {
    SCOPED_TRACE(b.why);
    AudioDecodeResult r = DecodeAudio(Bytes(b.bytes), "sfx");
    EXPECT_FALSE(r.Ok());
    EXPECT_NE(r.error.find(b.why), std::string::npos) << r.error;
    // Searching backwards from position 0 can match only at the very start, so this tests for a
    // prefix.
    EXPECT_EQ(r.error.rfind("sfx: ", 0), 0u) << "names the clip";
  }
  EXPECT_NE(DecodeAudio(std::string_view("ID3 mp3 data"), "song").error.find("not a WAV or OGG"), std::string::npos);
}

// Encodes a tone with the Vorbis encoder, so the decoder is tested on real data.
std::vector<std::uint8_t> EncodeOgg(const AudioClip& clip) {
  vorbis_info vi;
  vorbis_info_init(&vi);
  // EXPECT and not ASSERT, because the ASSERT macros need a function that returns void.
  EXPECT_EQ(vorbis_encode_init_vbr(&vi, clip.Channels(), clip.Frequency(), 0.4f), 0);
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_dsp_state vd;
  vorbis_block vb;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, 1);
  std::vector<std::uint8_t> out;
  ogg_page og;
  ogg_packet op, oc, ocode;
  // pageout hands over a page only once enough data has gathered, whereas flush forces out
  // whatever is waiting.
  auto flushPage = [&](bool force) {
    while (force ? ogg_stream_flush(&os, &og) : ogg_stream_pageout(&os, &og)) {
      // The page points into the stream's own buffers, which later calls on os may reuse, so its
      // bytes are copied at once.
      out.insert(out.end(), og.header, og.header + og.header_len);
      out.insert(out.end(), og.body, og.body + og.body_len);
    }
  };
  vorbis_analysis_headerout(&vd, &vc, &op, &oc, &ocode);
  ogg_stream_packetin(&os, &op);
  ogg_stream_packetin(&os, &oc);
  ogg_stream_packetin(&os, &ocode);
  // Vorbis wants the audio to begin on a fresh page, so the three header packets are forced out
  // first.
  flushPage(true);
  const auto data = clip.Data();
  const int frames = clip.Samples();
  auto drain = [&] {
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      while (vorbis_bitrate_flushpacket(&vd, &op)) {
        ogg_stream_packetin(&os, &op);
        flushPage(false);
      }
    }
  };
  for (int pos = 0; pos < frames; pos += 1024) {
    const int n = std::min(1024, frames - pos);
    // The encoder takes one array per channel, while the clip's samples are interleaved.
    float** buf = vorbis_analysis_buffer(&vd, n);
    for (int i = 0; i < n; ++i)
      for (int c = 0; c < clip.Channels(); ++c) buf[c][i] = (*data)[(pos + i) * clip.Channels() + c];
    vorbis_analysis_wrote(&vd, n);
    drain();
  }
  vorbis_analysis_wrote(&vd, 0);  // the end of the stream
  drain();
  flushPage(true);
  // The info struct is cleared last because the dsp state refers to it.
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return out;
}

TEST(OggDecode, DecodesVorbisAndRefusesDamagedData) {
  auto tone = AudioClip::Sine("tone", 440, 0.5f, 22050, 0.5f);
  const auto ogg = EncodeOgg(*tone);
  ASSERT_GT(ogg.size(), 100u);
  EXPECT_EQ(DetectAudioFormat(Bytes(ogg)), AudioFormat::OggVorbis);
  AudioDecodeResult r = DecodeAudio(Bytes(ogg), "tone");
  ASSERT_TRUE(r.Ok()) << r.error;
  EXPECT_EQ(r.clip->Frequency(), 22050);
  EXPECT_NEAR(r.clip->Length(), 0.5f, 0.01f);
  // The tone survives lossy coding: its energy is close to the original's.
  double e = 0;
  for (int i = 0; i < r.clip->Samples(); ++i) e += r.clip->Sample(i, 0) * r.clip->Sample(i, 0);
  // A sine of amplitude 0.5 has a root mean square of 0.5 / sqrt(2), about 0.354, whatever its
  // phase.
  EXPECT_NEAR(std::sqrt(e / r.clip->Samples()), 0.5 / std::sqrt(2.0), 0.05);

  // 40 bytes end inside the first page, before the identification header is complete.
  std::vector<std::uint8_t> headerOnly(ogg.begin(), ogg.begin() + 40);
  EXPECT_FALSE(DecodeAudio(Bytes(headerOnly), "cut").Ok());
  // The OggS mark gets the junk past format detection, so the refusal has to come from the Vorbis
  // decoder.
  std::vector<std::uint8_t> junk = {'O', 'g', 'g', 'S'};
  junk.resize(500, 0x5A);
  AudioDecodeResult bad = DecodeAudio(Bytes(junk), "junk");
  EXPECT_FALSE(bad.Ok());
  EXPECT_NE(bad.error.find("junk: not a usable OGG Vorbis file"), std::string::npos) << bad.error;
}

TEST(AudioContent, LoadsClipsAndNamesTheFileOnErrors) {
  const auto root = std::filesystem::temp_directory_path() / ("audio-" + std::to_string(std::random_device{}()));
  std::filesystem::create_directories(root / "sfx");
  const auto wav = EncodeWav(*AudioClip::Noise("n", 0.05f, 3, 8000));
  // The temporary stream closes at the end of the statement, so the file is complete before
  // Content reads it.
  std::ofstream(root / "sfx/horn.wav", std::ios::binary).write(reinterpret_cast<const char*>(wav.data()), wav.size());
  std::ofstream(root / "sfx/broken.wav") << "RIFF1234WAVEjunk";
  Content content(root);
  auto clip = LoadAudioClip(content, "sfx/horn.wav");
  EXPECT_EQ(clip->Name(), "horn");
  // 0.05 seconds at 8000 Hz is 400 samples.
  EXPECT_EQ(clip->Samples(), 400);
  for (const char* path : {"sfx/broken.wav", "sfx/missing.wav"}) {
    try {
      LoadAudioClip(content, path);
      // Reached only when nothing was thrown.
      ADD_FAILURE() << path;
    } catch (const ContentError& e) {
      EXPECT_EQ(e.File(), std::string("content/") + path);
    }
  }
  std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace eng
