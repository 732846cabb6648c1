/*
 * Turns a link into an audio clip by a web request followed by a decode. Download checks the link
 * and returns a request object in every case; polling its IsDone moves a finished transfer on to
 * DecodeAudio and stores either a clip or an error. Streams take a separate path, where the one
 * implementation fails each Prepare with a reason.
 */
#include "engine/audio/AudioDownload.h"

#include <optional>

#include "engine/audio/AudioDecode.h"
#include "engine/device/HttpUrl.h"
#include "engine/device/WebRequest.h"

namespace eng {

namespace {

constexpr std::size_t kMaxClipBytes = 64u << 20;

// A path of "/sfx/door.ogg?v=2" gives "door". A leading dot is not taken for an extension, so
// ".ogg" stays whole, and a path ending in a slash falls back to the host.
std::string NameFromUrl(const HttpUrl& u) {
  std::string path = u.target.substr(0, u.target.find('?'));
  const auto slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const auto dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name.empty() ? u.host : name;
}

class WebClipRequest : public AudioClipRequest {
 public:
  WebClipRequest(WebRequest request, std::string name) : request_(std::move(request)), name_(std::move(name)) {}

  // The decode runs inside the first call that finds the transfer complete, on the caller's
  // thread, so that call can take noticeably longer. Clip and Error stay empty until then, however
  // long ago the data arrived; done_ keeps the work from being repeated.
  bool IsDone() override {
    if (done_) return true;
    if (!request_.IsDone()) return false;
    done_ = true;
    const WebResult& r = request_.Result();
    if (!r.error.empty()) {
      error_ = "download failed: " + r.error;
    } else if (!r.Succeeded()) {
      error_ = "download failed: HTTP status " + std::to_string(r.status);
    } else {
      AudioDecodeResult d = DecodeAudio(std::string_view(r.body), name_);
      if (d.Ok())
        clip_ = d.clip;
      else
        error_ = d.error;
    }
    return true;
  }
  std::shared_ptr<AudioClip> Clip() const override { return clip_; }
  const std::string& Error() const override { return error_; }

 private:
  WebRequest request_;
  std::string name_;
  bool done_ = false;
  std::shared_ptr<AudioClip> clip_;
  std::string error_;
};

class UnavailableWebAudioStream : public WebAudioStream {
 public:
  void Prepare(std::string_view url) override {
    std::string why;
    // A malformed link is reported as such, ahead of the general message, so that the caller
    // learns of its own mistake.
    if (!ParseHttpUrl(url, &why))
      error_ = "invalid stream link: " + why;
    else
      error_ = std::string(kWebStreamUnavailable);
    // State and error are set before the event, so a handler that queries the stream sees the
    // failure. The event is raised within this call; handlers must be attached beforehand.
    state_ = WebStreamState::Failed;
    ErrorOccurred.Raise(error_);
  }
  void Play() override {}
  void Stop() override {
    // A failure outlives Stop, so State and Error still agree afterwards.
    if (state_ != WebStreamState::Failed) state_ = WebStreamState::Idle;
  }
  WebStreamState State() const override { return state_; }
  const std::string& Error() const override { return error_; }

 private:
  WebStreamState state_ = WebStreamState::Idle;
  std::string error_;
};

}  // namespace

std::unique_ptr<AudioClipRequest> WebAudioDownloader::Download(std::string_view url) {
  std::string why;
  const std::optional<HttpUrl> parsed = ParseHttpUrl(url, &why);
  // Even a bad link yields a request, already finished, so callers poll and read errors in one
  // way.
  if (!parsed) return std::make_unique<FinishedClipRequest>(nullptr, "invalid clip link: " + why);
  return std::make_unique<WebClipRequest>(WebGet(url, timeout_, kMaxClipBytes), NameFromUrl(*parsed));
}

std::unique_ptr<WebAudioStream> WebAudioStream::Create() { return std::make_unique<UnavailableWebAudioStream>(); }

}  // namespace eng
