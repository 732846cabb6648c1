/*
 * Keeps a runtime's registered sources and listeners and turns their state into a flat list of
 * voices to mix. Voices() does the main work: it picks a listener, walks the live sources, and
 * folds distance, pan, mute and master volume into one gain and pan per sound. Sources() and
 * Listener() drop dead references from the stored lists as they go, so neither is a pure query.
 */
#include "engine/audio/AudioWorld.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/AudioDownload.h"
#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"

namespace eng {

AudioWorld::AudioWorld() = default;
AudioWorld::~AudioWorld() = default;

AudioWorld& AudioWorld::Of(Runtime& runtime) { return runtime.Static<AudioWorld>(); }
AudioWorld& AudioWorld::Current() { return Of(Runtime::Current()); }

void AudioWorld::SetMasterVolume(float v) {
  if (!std::isfinite(v)) {
    Log::Error("AudioWorld: master volume must be a number");
    return;
  }
  master_ = Clamp01(v);
}

void AudioWorld::Register(AudioSource& s) {
  // Registering a source twice changes nothing; a second entry would make Voices() list its sounds
  // twice.
  for (auto& r : sources_)
    if (r.Get() == &s) return;
  sources_.emplace_back(&s);
}

void AudioWorld::Register(AudioListener& l) {
  for (auto& r : listeners_)
    if (r.Get() == &l) return;
  listeners_.emplace_back(&l);
}

std::vector<AudioSource*> AudioWorld::Sources() {
  std::erase_if(sources_, [](const Ref<AudioSource>& r) { return !r.Valid(); });
  std::vector<AudioSource*> out;
  for (auto& r : sources_) out.push_back(r.Get());
  return out;
}

AudioListener* AudioWorld::Listener() {
  std::erase_if(listeners_, [](const Ref<AudioListener>& r) { return !r.Valid(); });
  // With several active listeners the earliest registered one wins. Disabled ones are passed over
  // but stay in the list.
  for (auto& r : listeners_)
    if (r->IsActiveAndEnabled()) return r.Get();
  return nullptr;
}

float AudioWorld::DistanceGain(const AudioSource& s, Vec3 listenerPos) {
  const float d = Vec3::Distance(s.Position(), listenerPos);
  const float mn = s.MinDistance(), mx = s.MaxDistance();
  // Stays 1 for inverse rolloff within the min distance. Beyond it, min 1 and max 500 give 0.25 at
  // distance 4 and 0.002 from 500 on.
  float att = 1;
  if (s.RolloffMode() == AudioRolloffMode::Linear) {
    // With min 1 and max 5, distance 3 gives 1 - 2/4 = 0.5. If max is not above min there is no
    // span to divide by, so the gain drops from 1 to 0 just past min.
    att = mx > mn ? Clamp01(1 - (d - mn) / (mx - mn)) : (d <= mn ? 1.0f : 0.0f);
  } else if (d > mn) {
    // Inverse distance, held at its max-distance level beyond it.
    att = mn > 0 ? mn / std::fmin(d, mx) : 0.0f;
  }
  // Blend 0 ignores distance; blend 0.5 with an attenuation of 0.25 gives 0.625.
  return LerpUnclamped(1.0f, att, s.SpatialBlend());
}

float AudioWorld::PanFor(const AudioSource& s, Vec3 listenerPos, Vec3 listenerRight) {
  // A source exactly to the listener's right gives a dot product of 1, one straight ahead or
  // behind gives 0.
  const Vec3 to = (s.Position() - listenerPos).Normalized();
  return Clamp(Vec3::Dot(to, listenerRight.Normalized()), -1.0f, 1.0f) * s.SpatialBlend();
}

std::vector<AudioVoice> AudioWorld::Voices() {
  std::vector<AudioVoice> out;
  if (paused_) return out;
  AudioListener* listener = Listener();
  const Vec3 lp = listener ? listener->GetTransform().Position() : Vec3{};
  const Vec3 lr = listener ? listener->GetTransform().Right() : Vec3::Right();
  for (AudioSource* s : Sources()) {
    if (!s->IsActiveAndEnabled() || !s->IsPlaying()) continue;
    const float dist = listener ? DistanceGain(*s, lp) : 1.0f;
    const float pan = listener ? PanFor(*s, lp, lr) : 0.0f;
    // A muted source still yields its voices, at gain 0.
    const float base = s->Mute() ? 0.0f : s->Volume() * dist * master_;
    auto voice = [&](const std::shared_ptr<AudioClip>& clip, std::uint64_t id, double time, float scale, bool loop) {
      AudioVoice v;
      v.SourceId = s->SourceId();
      v.VoiceId = id;
      v.Clip = clip;
      v.Samples = clip->Data();
      v.Channels = clip->Channels();
      v.Frequency = clip->Frequency();
      v.Time = time;
      v.PlaySerial = s->PlaySerial();
      v.Pitch = s->Pitch();
      v.Gain = base * scale;
      v.Pan = pan;
      v.Loop = loop;
      out.push_back(std::move(v));
    };
    if (s->ClipPlaying() && s->Clip()) voice(s->Clip(), 0, s->Time(), 1.0f, s->Loop());
    for (const auto& o : s->OneShots()) voice(o.Clip, o.Id, o.Time, o.VolumeScale, false);
  }
  return out;
}

AudioDownloader& AudioWorld::Downloader() {
  // Passing null to SetDownloader() brings the default back on the next call here.
  if (!downloader_) downloader_ = std::make_unique<WebAudioDownloader>();
  return *downloader_;
}

void AudioWorld::SetDownloader(std::unique_ptr<AudioDownloader> d) { downloader_ = std::move(d); }

}  // namespace eng
