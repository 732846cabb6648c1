/*
 * Wires a web audio player once at start, so that a prepared stream starts both the player and the
 * audio source, while a failure is kept as text.
 */
#include "game/Vehicles/EletricSystem/Radio/TestAudioDownload.h"

#include "engine/audio/AudioDownload.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Log.h"

namespace game {

// Defined here because deleting the player needs the full WebAudioStream type, which the header
// only forward-declares.
TestAudioDownload::~TestAudioDownload() = default;

void TestAudioDownload::Start() {
  if (!source) source = GetComponent<eng::AudioSource>();
  player_ = eng::WebAudioStream::Create();
  player_->Prepared.Add([this] {
    player_->Play();
    if (eng::AudioSource* s = source.Get()) s->Play();
    playing_ = true;
  });
  player_->ErrorOccurred.Add([this](const std::string& why) {
    unavailable_ = true;
    error_ = why;
    eng::Log::Info("audio stream unavailable: {}", why);
  });
  if (url.empty()) {
    unavailable_ = true;
    error_ = "no stream address is set";
    return;
  }
  player_->Prepare(url);
}

}  // namespace game
