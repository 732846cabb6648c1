#pragma once
// A check of web audio streams (internet radio): prepares the stream at `url` through the
// engine's media player and plays it on this object's audio source when it is ready. This
// build has no web streams: the player says so at once, and the component reports
// "unavailable" (Unavailable(), Error()) instead of waiting for a stream that never comes.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Object.h"

namespace eng {
class AudioClip;
class AudioSource;
class WebAudioStream;
}  // namespace eng

namespace game {

class TestAudioDownload : public eng::Component {
 public:
  eng::Ref<eng::AudioSource> source;
  std::string url;  // a link whose path is /play with an id query parameter (a setting)
  std::vector<std::shared_ptr<eng::AudioClip>> clips;  // reserved

  bool Unavailable() const { return unavailable_; }
  bool Playing() const { return playing_; }
  const std::string& Error() const { return error_; }

  ~TestAudioDownload() override;
  void Start() override;

 private:
  std::unique_ptr<eng::WebAudioStream> player_;
  bool unavailable_ = false, playing_ = false;
  std::string error_;
};

}  // namespace game
