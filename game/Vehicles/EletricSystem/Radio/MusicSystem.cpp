/*
 * Plays one song address, held by the server, on every peer's own speaker. A request from the
 * car's owner is checked and written to the replicated variables; the change of the song then
 * starts a download routine on each peer, whose decoded clip waits in downloaded_ until Update
 * finds the local player near enough. A generation number ties each routine to its song, so one
 * that has been overtaken ends without touching the newer state. The server also publishes the
 * play position at intervals, which gives late starters their place in the song.
 */
#include "game/Vehicles/EletricSystem/Radio/MusicSystem.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioDecode.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/device/HttpUrl.h"
#include "engine/net/Validation.h"
#include "game/Entities/Human/Player/Player.h"
#include "game/Vehicles/EletricSystem/Radio/RadioPanel.h"
#include "game/Vehicles/Vehicle/VehicleOption.h"

namespace game {

// Shared by the panel, the server's request handler, the variable's validator and the download
// routine, so all of them accept the same addresses. The length limit makes sure the address fits
// the replicated string.
bool MusicSystem::IsSongAddress(std::string_view uri) {
  if (uri.empty() || uri == kNoSong || uri.size() > eng::FixedString512::Capacity) return false;
  // The cast matters: with a signed char, bytes of 0x80 and above are negative and would be
  // refused as control characters.
  for (char c : uri)
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return false;
  const bool http = uri.rfind("http://", 0) == 0, https = uri.rfind("https://", 0) == 0;
  if (!http && !https) return false;
  const auto parsed = eng::ParseHttpUrl(uri);
  return parsed.has_value() && !parsed->host.empty();
}

void MusicSystem::Awake() {
  if (!SongOutput) SongOutput = GetComponent<eng::AudioSource>();
  // Written by the server only; these keep its own writes sane.
  NV_CurrentSong.Validate([](const eng::FixedString512& s) { return s == kNoSong || IsSongAddress(s.View()); });
  NV_CurrentPlayPosition.Validate(eng::net::InRange(0.0f, 1e7f));
  NV_Volume.Validate(eng::net::InRange(0.0f, 1.0f));
}

void MusicSystem::OnNetworkSpawn() {
  // Keeps a repeated spawn from adding a second listener.
  if (!listener_)
    listener_ = NV_CurrentSong.OnValueChanged.Add(
        [this](const eng::FixedString512& a, const eng::FixedString512& b) { OnCurrentSongChanged(a, b); });
  // A peer that joins while a song plays fetches it too.
  if (NV_CurrentSong.Value() != kNoSong) OnCurrentSongChanged(eng::FixedString512(kNoSong), NV_CurrentSong.Value());
}

void MusicSystem::OnDestroy() { NV_CurrentSong.OnValueChanged.Remove(listener_); }

void MusicSystem::OnSetSong(eng::FixedString512 uri, float volume, eng::RpcParams p) {
  if (p.SenderClientId != OwnerClientId()) return;  // only the car's owner (its driver)
  // Must precede the clamp, which would let NaN through because its comparisons with NaN are
  // false.
  if (!std::isfinite(volume)) return;
  if (uri.Empty() || uri == kNoSong) {
    NV_CurrentSong = eng::FixedString512(kNoSong);
    NV_Volume = 0.0f;
    return;
  }
  if (!IsSongAddress(uri.View())) {
    eng::Log::Info("radio: refused the address '{}' from client {}", uri.View(), p.SenderClientId);
    return;
  }
  // The song is written last, so a listener that runs on that write already finds the new volume,
  // position and start time.
  NV_Volume = std::clamp(volume, 0.0f, 1.0f);
  NV_CurrentPlayPosition = 0.0f;
  songStartedAt_ = GetRuntime().Time().RealTime();
  nextPositionAt_ = kPositionEvery;
  NV_CurrentSong = uri;
}

void MusicSystem::OnCurrentSongChanged(const eng::FixedString512&, const eng::FixedString512& curr) {
  // Forget the held clip; a download still running for an older song is cancelled.
  clip = nullptr;
  downloaded_ = nullptr;
  webRequest.reset();
  downloading_ = false;
  if (eng::AudioSource* s = SongOutput.Get()) {
    s->Stop();
    s->SetClip(nullptr);
  }
  // Raising the number before starting makes any routine still waiting see that it is outdated.
  // The routine is started for "null" as well, and then only reports that there is no clip.
  ++generation_;
  if (IsActiveAndEnabled()) StartRoutine(GetAudioClipFromInternet(curr.ToString(), generation_));
}

// The address is taken by value because the coroutine outlives the caller's temporary string.
eng::Routine MusicSystem::GetAudioClipFromInternet(std::string uri, std::uint64_t generation) {
  if (!IsSongAddress(uri)) {
    // No song ("null", empty) or an address the radio does not fetch.
    webRequest.reset();
    OnClipUnavailable.Raise();
    co_return;
  }
  webRequest = std::make_unique<eng::WebRequest>(eng::WebGet(uri, kDownloadSeconds, kMaxSongBytes));
  downloading_ = true;
  co_await eng::WaitUntil([this, generation] { return generation != generation_ || !webRequest || webRequest->IsDone(); });
  // Checked before the result is read: by now webRequest may be empty or belong to a newer song.
  if (generation != generation_ || !webRequest) co_return;  // a newer song took over
  const eng::WebResult& r = webRequest->Result();
  std::string error;
  if (!r.error.empty())
    error = r.error;
  else if (!r.Succeeded())
    error = "HTTP status " + std::to_string(r.status);
  else if (eng::AudioDecodeResult d = eng::DecodeAudio(std::string_view(r.body), "Radio"); d.Ok())
    downloaded_ = d.clip;
  else
    error = d.error;
  // On success downloading_ stays true until TakeClip, so the panel keeps showing the download
  // while the clip waits for a listener.
  if (!downloaded_) {
    downloading_ = false;
    lastError_ = error;
    eng::Log::Info("radio: the song could not be fetched: {}", error);
    OnErrorOcurredOnWebRequest.Raise();
    co_return;
  }
  OnClipAvailable.Raise();
}

void MusicSystem::TakeClip() {
  eng::AudioSource* s = SongOutput.Get();
  if (!s || !downloaded_) return;
  clip = downloaded_;
  downloading_ = false;
  s->SetClip(clip);
  s->SetLoop(true);
  s->SetVolume(NV_Volume.Value());
  const float length = clip->Length();
  // The song loops, so the position is wrapped: 130 s into a 60 s clip starts at 10 s. A zero
  // length would make fmod return NaN. The replicated position can be about 5 s old.
  s->SetTime(length > 0 ? std::fmod(NV_CurrentPlayPosition.Value(), length) : 0.0f);
  s->Play();
}

void MusicSystem::Update() {
  if (IsServer() && NV_CurrentSong.Value() != kNoSong) {
    const float at = static_cast<float>(GetRuntime().Time().RealTime() - songStartedAt_);
    if (at >= nextPositionAt_) {
      NV_CurrentPlayPosition = at;
      // Counted from the actual time, not the planned one: an update at 5.02 s puts the next at
      // 10.02 s or later.
      nextPositionAt_ = at + kPositionEvery;
    }
  }
  if (eng::AudioSource* s = SongOutput.Get(); s && clip) s->SetVolume(NV_Volume.Value());
  // Once per frame, without blocking: the downloaded song goes to the speaker when the
  // local player is near enough to hear it.
  if (clip || !downloaded_) return;
  const Player* me = Player::Owner();
  if (!me) return;
  if (eng::Vec3::Distance(me->GetTransform().Position(), GetTransform().Position()) < kHearingDistance) TakeClip();
}

void AddCarRadio(eng::GameObject& root) {
  eng::GameObject& go = root.GetRuntime().CreateObject("Radio", &root.GetTransform());
  go.GetTransform().SetLocalPosition({0, 0.9f, 0.3f});
  auto& speaker = go.AddComponent<eng::AudioSource>();
  speaker.SetSpatialBlend(1);
  speaker.SetMinDistance(4);
  // The same limit as in Update, so the clip is taken at the edge of the speaker's range.
  speaker.SetMaxDistance(MusicSystem::kHearingDistance);
  MusicSystem& radio = go.AddComponent<MusicSystem>();
  radio.SongOutput = &speaker;
  VehicleOption& option = go.AddComponent<VehicleOption>();
  option.label = "Rádio";
  // If the radio is gone, Toggle receives null and hides the panel.
  option.OnClick = [ref = eng::Ref<MusicSystem>(&radio)] {
    if (RadioPanel* panel = RadioPanel::Instance()) panel->Toggle(ref.Get());
  };
}

}  // namespace game
