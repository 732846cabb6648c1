#pragma once
// A car's radio: the server holds the song's address, where it is in the song and the
// volume; every peer downloads the song itself and plays it from its radio once the local
// player is within 150 m. The driver chooses the song from the driving panel's "Rádio"
// option; the server takes it only from the car's owner, and only an http or https
// address. Downloads are capped in size and time, and a newer song cancels the one still
// downloading (an old clip never lands late).
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/Event.h"
#include "engine/core/Routine.h"
#include "engine/device/WebRequest.h"
#include "engine/net/FixedString.h"
#include "engine/net/NetworkBehaviour.h"
#include "engine/net/NetworkVariable.h"
#include "engine/net/Rpc.h"

namespace eng {
class AudioClip;
class AudioSource;
class GameObject;
}  // namespace eng

namespace game {

class MusicSystem : public eng::NetworkBehaviour {
 public:
  static constexpr std::string_view kNoSong = "null";
  static constexpr double kDownloadSeconds = 20.0;
  static constexpr std::size_t kMaxSongBytes = 16u << 20;
  static constexpr float kHearingDistance = 150.0f;
  static constexpr float kPositionEvery = 5.0f;  // seconds between the server's position updates

  eng::NetworkVariable<eng::FixedString512> NV_CurrentSong{this, eng::FixedString512(kNoSong),
                                                           eng::NetworkReadPermission::Everyone,
                                                           eng::NetworkWritePermission::Server};
  eng::NetworkVariable<float> NV_CurrentPlayPosition{this, 0.0f, eng::NetworkReadPermission::Everyone,
                                                     eng::NetworkWritePermission::Server};
  eng::NetworkVariable<float> NV_Volume{this, 0.0f, eng::NetworkReadPermission::Everyone,
                                        eng::NetworkWritePermission::Server};

  eng::Ref<eng::AudioSource> SongOutput;
  std::shared_ptr<eng::AudioClip> clip;
  eng::Event<> OnClipAvailable, OnClipUnavailable, OnErrorOcurredOnWebRequest;

  // The driver asks for a song (an empty address stops the radio) at a volume 0..1.
  eng::ServerRpc<eng::FixedString512, float> SetSongServerRpc{
      this, &MusicSystem::OnSetSong, {.RequireOwnership = true, .RatePerSecond = 1, .Burst = 4}};

  // Whether a text is a song address the radio fetches: http:// or https:// with a host,
  // no spaces or control characters; never the "null" of a radio without a song.
  static bool IsSongAddress(std::string_view uri);

  void OnCurrentSongChanged(const eng::FixedString512& last, const eng::FixedString512& curr);
  // Whether a download is running (or finished and not yet taken).
  bool Downloading() const { return downloading_; }
  const std::string& LastError() const { return lastError_; }

  void Awake() override;
  void OnNetworkSpawn() override;
  void Update() override;
  void OnDestroy() override;

 private:
  void OnSetSong(eng::FixedString512 uri, float volume, eng::RpcParams p);
  eng::Routine GetAudioClipFromInternet(std::string uri, std::uint64_t generation);
  void TakeClip();

  std::unique_ptr<eng::WebRequest> webRequest;
  std::shared_ptr<eng::AudioClip> downloaded_;
  std::uint64_t generation_ = 0;
  bool downloading_ = false;
  std::string lastError_;
  double songStartedAt_ = 0;
  float nextPositionAt_ = 0;
  eng::ListenerId listener_ = 0;
};

// Adds the radio to a car template (its speaker and the driving panel's "Rádio" option).
void AddCarRadio(eng::GameObject& root);

}  // namespace game
