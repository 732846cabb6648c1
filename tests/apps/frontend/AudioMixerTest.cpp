#include <gtest/gtest.h>

#include "AudioMixer.h"

namespace frontend {
namespace {

// A voice over a ramp clip (sample i = i / 1000), so positions can be read off the output.
eng::AudioVoice Ramp(std::uint64_t source, bool loop, float pitch = 1, float gain = 1, float pan = 0, double time = 0) {
  std::vector<float> s(1000);
  for (int i = 0; i < 1000; ++i) s[i] = i / 1000.0f;
  auto clip = std::make_shared<eng::AudioClip>("ramp", 1, 1000, std::move(s));
  eng::AudioVoice v;
  v.SourceId = source;
  v.Clip = clip;
  v.Samples = clip->Data();
  v.Channels = 1;
  v.Frequency = 1000;
  v.Time = time;
  v.Pitch = pitch;
  v.Gain = gain;
  v.Pan = pan;
  v.Loop = loop;
  return v;
}

TEST(AudioMixer, ResamplesByPitchAndRate) {
  struct Case {
    float pitch;
    int outputRate;
    float expectAt10;  // clip position (seconds) after 10 output frames
  };
  for (const Case& c : {Case{1, 1000, 0.010f}, Case{2, 1000, 0.020f}, Case{0.5f, 1000, 0.005f}, Case{1, 2000, 0.005f}}) {
    SCOPED_TRACE(c.pitch);
    AudioMixer m(c.outputRate);
    m.SetVoices({Ramp(1, false, c.pitch)});
    std::vector<float> out(2 * 11);
    m.Mix(out.data(), 11);
    EXPECT_NEAR(out[2 * 10], c.expectAt10, 1e-4);
    EXPECT_FLOAT_EQ(out[2 * 10], out[2 * 10 + 1]) << "mono goes to both sides";
  }
}

TEST(AudioMixer, LoopsWrapAndOneOffsEnd) {
  AudioMixer m(1000);
  const eng::AudioVoice once = Ramp(2, false, 1, 1, 0, 0.995);
  m.SetVoices({Ramp(1, true, 1, 1, 0, 0.995), once});
  std::vector<float> out(2 * 10);
  m.Mix(out.data(), 10);
  // Frames 5..9: the looping voice has wrapped to the start, the other has ended.
  EXPECT_NEAR(out[2 * 7], 0.002f, 1e-4);
  EXPECT_EQ(m.ActiveVoices(), 1u);
  // The model still lists the ended voice for a moment: it is not started again.
  eng::AudioVoice later = once;
  later.Time = 0.999;
  m.SetVoices({later});
  EXPECT_EQ(m.ActiveVoices(), 0u);
  // Played again (a new serial), it starts again.
  later.PlaySerial = 1;
  later.Time = 0;
  m.SetVoices({later});
  EXPECT_EQ(m.ActiveVoices(), 1u);
}

TEST(AudioMixer, GainPanAndResync) {
  AudioMixer m(1000);
  eng::AudioVoice v = Ramp(1, true, 1, 0.5f, 1.0f, 0.5);
  m.SetVoices({v});
  std::vector<float> out(2);
  m.Mix(out.data(), 1);
  EXPECT_NEAR(out[0], 0.0f, 1e-6) << "panned fully right";
  EXPECT_NEAR(out[1], 0.25f, 1e-4);
  // Small drift keeps the mixer's own position; a jump (a seek) is followed.
  v.Gain = 1;
  v.Pan = 0;
  v.Time = 0.55;
  m.SetVoices({v});
  m.Mix(out.data(), 1);
  EXPECT_NEAR(out[0], 0.501f, 1e-4);
  v.Time = 0.9;
  m.SetVoices({v});
  m.Mix(out.data(), 1);
  EXPECT_NEAR(out[0], 0.9f, 1e-4);
  // Loud sums are clamped.
  m.SetVoices({Ramp(1, true, 1, 3, 0, 0.9), Ramp(2, true, 1, 3, 0, 0.9)});
  m.Mix(out.data(), 1);
  EXPECT_FLOAT_EQ(out[0], 1.0f);
  m.SetVoices({});
  EXPECT_EQ(m.ActiveVoices(), 0u);
}

}  // namespace
}  // namespace frontend
