/*
 * Runs audio sources on simulated time and checks what they report: playing state, clock position,
 * one-shots, and the voices that the audio world lists with their gain and pan. The fixture's
 * tests share one 1-second clip and step their own runtime by hand, so an expected time can be
 * worked out as frames times step times pitch. Checks go from a single source to the world's
 * master volume and pause, and end with a download and a stream that are refused without a frame
 * being stepped.
 */
#include <gtest/gtest.h>

#include "engine/audio/AudioDownload.h"
#include "engine/audio/AudioWorld.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"

namespace eng {
namespace {

class AudioFixture : public ::testing::Test {
 protected:
  Runtime rt;
  std::shared_ptr<AudioClip> oneSecond = AudioClip::Sine("beep", 440, 1.0f, 8000);
  AudioSource& MakeSource(bool loop, float pitch = 1) {
    auto& s = rt.CreateObject("Source").AddComponent<AudioSource>();
    // Off, so that an explicit Play is what starts the source; PlayOnAwakeAndSetTime covers the
    // automatic start.
    s.SetPlayOnAwake(false);
    s.SetClip(oneSecond);
    s.SetLoop(loop);
    s.SetPitch(pitch);
    return s;
  }
};

TEST_F(AudioFixture, LoopingAndOneOffSourcesKeepTimeAsTheyShould) {
  struct Case {
    bool loop;
    float pitch;
    int frames;  // of 0.1 s
    bool playing;
    float time;
  };
  // Time is frames * 0.1 * pitch, less whole clip lengths when looping: 13 frames at pitch 1 make
  // 1.3, so 0.3, and 7 frames at pitch 2 make 1.4, so 0.4. A one-off that runs past the end stops
  // and reads 0.
  for (const Case& c : {Case{false, 1, 5, true, 0.5f}, Case{false, 1, 11, false, 0}, Case{false, 1, 13, false, 0},
                        Case{true, 1, 13, true, 0.3f}, Case{true, 2, 7, true, 0.4f}, Case{false, 2, 6, false, 0},
                        Case{false, 0.5f, 12, true, 0.6f}}) {
    SCOPED_TRACE(::testing::Message() << "loop " << c.loop << " pitch " << c.pitch << " frames " << c.frames);
    AudioSource& s = MakeSource(c.loop, c.pitch);
    s.Play();
    rt.StepFrames(c.frames, 0.1f);
    EXPECT_EQ(s.IsPlaying(), c.playing);
    EXPECT_NEAR(s.Time(), c.time, 1e-4);
    rt.Destroy(&s.GetGameObject());
  }
}

TEST_F(AudioFixture, PauseStopAndOneShots) {
  AudioSource& s = MakeSource(false);
  s.Play();
  rt.StepFrames(3, 0.1f);
  s.Pause();
  EXPECT_FALSE(s.IsPlaying());
  rt.StepFrames(3, 0.1f);
  EXPECT_NEAR(s.Time(), 0.3f, 1e-4) << "paused time stands still";
  s.UnPause();
  rt.StepFrames(1, 0.1f);
  // UnPause goes on from 0.3; a restart would read 0.1 here.
  EXPECT_NEAR(s.Time(), 0.4f, 1e-4);
  s.Stop();
  EXPECT_FALSE(s.IsPlaying());
  EXPECT_EQ(s.Time(), 0);

  // A one-shot plays on its own clock and keeps the source "playing" until it ends.
  auto shot = AudioClip::Noise("shot", 0.25f, 7, 8000);
  s.PlayOneShot(shot, 0.5f);
  // A null clip is ignored, so the count below stays at one.
  s.PlayOneShot(nullptr);
  EXPECT_TRUE(s.IsPlaying());
  EXPECT_EQ(s.OneShots().size(), 1u);
  // 0.2 s is short of the shot's 0.25 s, and the third frame passes it. The main clip was stopped
  // above, so the shot alone keeps IsPlaying true.
  rt.StepFrames(2, 0.1f);
  EXPECT_TRUE(s.IsPlaying());
  rt.StepFrames(1, 0.1f);
  EXPECT_FALSE(s.IsPlaying());
  EXPECT_TRUE(s.OneShots().empty());

  // Disabling silences the source.
  s.Play();
  s.PlayOneShot(shot);
  s.SetEnabled(false);
  EXPECT_FALSE(s.IsPlaying());
}

TEST_F(AudioFixture, PlayOnAwakeAndSetTime) {
  GameObject& go = rt.CreateObject("Radio");
  // The object sleeps while the clip is assigned, so the clip is in place when the source wakes.
  go.SetActive(false);
  auto& s = go.AddComponent<AudioSource>();
  s.SetClip(oneSecond);
  go.SetActive(true);
  EXPECT_TRUE(s.IsPlaying()) << "plays when it wakes";
  s.Stop();
  s.SetTime(0.75f);
  s.Play();
  EXPECT_NEAR(s.Time(), 0.75f, 1e-5) << "a stopped source starts where it was put";
  // Past the end of the 1 s clip the time is clamped to its length.
  s.SetTime(50);
  EXPECT_NEAR(s.Time(), 1.0f, 1e-5);
  // 4000 samples at the clip's 8000 per second are 0.5 s.
  s.SetTimeSamples(4000);
  EXPECT_NEAR(s.Time(), 0.5f, 1e-5);
}

TEST_F(AudioFixture, VoicesCarryMasterVolumeApartFromSourceVolume) {
  AudioSource& near = MakeSource(true);
  near.SetVolume(0.8f);
  near.Play();
  AudioSource& far = MakeSource(true);
  far.SetSpatialBlend(1);
  far.SetMinDistance(2);
  far.GetTransform().SetPosition({20, 0, 0});
  far.Play();
  far.PlayOneShot(oneSecond, 0.5f);
  rt.CreateObject("Ears").AddComponent<AudioListener>();

  AudioWorld& audio = AudioWorld::Of(rt);
  audio.SetMasterVolume(0.5f);
  EXPECT_FLOAT_EQ(near.Volume(), 0.8f) << "master volume is kept apart";
  auto voices = audio.Voices();
  // The order is near, far, then far's one-shot, and the checks below index by it.
  ASSERT_EQ(voices.size(), 3u);
  EXPECT_FLOAT_EQ(voices[0].Gain, 0.8f * 0.5f);
  // Master 0.5 times the fall-off, minimum distance over distance, 2 / 20 = 0.1, gives 0.05. The
  // one-shot below takes the same factors and its own 0.5, giving 0.025.
  EXPECT_FLOAT_EQ(voices[1].Gain, 0.5f * (2.0f / 20.0f));
  EXPECT_GT(voices[1].Pan, 0.9f) << "to the listener's right";
  EXPECT_FLOAT_EQ(voices[2].Gain, 0.5f * 0.1f * 0.5f);
  near.SetMute(true);
  // A muted source keeps its entry at gain 0; were it dropped, index 0 would be far with 0.05.
  EXPECT_EQ(audio.Voices()[0].Gain, 0);
  // NaN is refused and the earlier master volume stays.
  audio.SetMasterVolume(std::nanf(""));
  EXPECT_FLOAT_EQ(audio.MasterVolume(), 0.5f);
  rt.StepFrames(1, 0.1f);
  const float before = far.Time();
  EXPECT_GT(before, 0);
  audio.SetPaused(true);
  EXPECT_TRUE(audio.Voices().empty());
  rt.StepFrames(2, 0.1f);
  EXPECT_FLOAT_EQ(far.Time(), before) << "nothing advances while paused";
}

TEST(AudioWeb, BadLinksAndStreamsFailClearly) {
  Runtime rt;
  auto req = AudioWorld::Of(rt).Downloader().Download("ftp://example.invalid/song.ogg");
  // The link is refused inside Download, so the request is done at once.
  ASSERT_TRUE(req->IsDone());
  EXPECT_EQ(req->Clip(), nullptr);
  EXPECT_NE(req->Error().find("invalid clip link"), std::string::npos) << req->Error();

  auto stream = WebAudioStream::Create();
  std::string raised;
  // Subscribed before Prepare, because the failure is raised during that call.
  stream->ErrorOccurred.Add([&](const std::string& e) { raised = e; });
  stream->Prepare("https://radio.example.invalid/play?id=1");
  EXPECT_EQ(stream->State(), WebStreamState::Failed);
  EXPECT_EQ(raised, kWebStreamUnavailable);
}

}  // namespace
}  // namespace eng
