#pragma once
// Sounds from the web: downloading a clip from a link, and playing a web audio stream.
//
// A download runs in the background; the game polls IsDone() on the main thread (a routine
// waits with co_await WaitUntil([&] { return request->IsDone(); })). The format is taken
// from the data (WAV or OGG Vorbis). Only http and https links are accepted.
//
// Web streams (internet radio) are not available on this build: Prepare() fails at once
// with a clear error, so callers show "unavailable" instead of waiting for ever.
#include <memory>
#include <string>
#include <string_view>

#include "engine/audio/AudioClip.h"
#include "engine/core/Event.h"

namespace eng {

class AudioClipRequest {
 public:
  virtual ~AudioClipRequest() = default;
  // Main thread; true once finished (with a clip or an error).
  virtual bool IsDone() = 0;
  // The clip after success (null before, and after a failure).
  virtual std::shared_ptr<AudioClip> Clip() const = 0;
  // Why it failed (empty on success or while running).
  virtual const std::string& Error() const = 0;
  bool Succeeded() { return IsDone() && Clip() != nullptr; }
};

class AudioDownloader {
 public:
  virtual ~AudioDownloader() = default;
  virtual std::unique_ptr<AudioClipRequest> Download(std::string_view url) = 0;
};

// http(s) GET through the device layer, decoded when complete. Timeout and size limit apply
// (a clip file above 64 MB is refused).
class WebAudioDownloader : public AudioDownloader {
 public:
  explicit WebAudioDownloader(double timeoutSeconds = 30.0) : timeout_(timeoutSeconds) {}
  std::unique_ptr<AudioClipRequest> Download(std::string_view url) override;

 private:
  double timeout_;
};

// A request that is already done (for failures found before starting, and for tests).
class FinishedClipRequest : public AudioClipRequest {
 public:
  FinishedClipRequest(std::shared_ptr<AudioClip> clip, std::string error)
      : clip_(std::move(clip)), error_(std::move(error)) {}
  bool IsDone() override { return true; }
  std::shared_ptr<AudioClip> Clip() const override { return clip_; }
  const std::string& Error() const override { return error_; }

 private:
  std::shared_ptr<AudioClip> clip_;
  std::string error_;
};

enum class WebStreamState { Idle, Preparing, Prepared, Playing, Failed };

class WebAudioStream {
 public:
  virtual ~WebAudioStream() = default;
  // Starts preparing the stream at `url`; Prepared or ErrorOccurred is raised when known.
  virtual void Prepare(std::string_view url) = 0;
  virtual void Play() = 0;
  virtual void Stop() = 0;
  virtual WebStreamState State() const = 0;
  virtual const std::string& Error() const = 0;
  // The stream this build offers (see the top of this file).
  static std::unique_ptr<WebAudioStream> Create();

  Event<> Prepared;
  Event<const std::string&> ErrorOccurred;
};

inline constexpr std::string_view kWebStreamUnavailable = "web audio streams are unavailable on this build";

}  // namespace eng
