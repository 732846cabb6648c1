/*
 * Fetches a link over HTTP or HTTPS, either on the calling thread or on a worker thread owned by a
 * handle. Both ways go through Execute, which checks the link, sets up a client, enforces the time
 * and size limits and turns each failure into an error text. A handle and its worker share one
 * mutex-guarded block with the result, the cancel flag and a pointer to the client in use. The
 * handle collects the result in IsDone or stops the worker in Cancel, and joins the thread in both
 * cases.
 */
#include "engine/device/WebRequest.h"

#include <httplib.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <functional>
#include <map>
#include <mutex>
#include <system_error>

#include <fmt/format.h>

#include "engine/device/HttpUrl.h"

namespace eng {
namespace {

// Longer timeouts are cut to one hour, which also keeps the conversions to time_t and clock ticks
// in range.
constexpr double kMaxTimeoutSeconds = 3600.0;

using PublishClient = std::function<void(httplib::Client*)>;

// Status 0 together with an error text marks a request without a usable response.
WebResult Failure(std::string error) { return WebResult{0, {}, std::move(error)}; }

std::mutex& AuthoritiesLock() {
  static std::mutex m;
  return m;
}
std::map<std::pair<std::string, int>, std::string>& Authorities() {
  static std::map<std::pair<std::string, int>, std::string> a;
  return a;
}
// Returns a copy, so the lock is not held while the client is set up. An empty string means no
// authority was registered for this exact host and port.
std::string AuthorityFor(const std::string& host, int port) {
  std::lock_guard g(AuthoritiesLock());
  auto it = Authorities().find({host, port});
  return it == Authorities().end() ? std::string() : it->second;
}

WebResult Execute(std::string_view urlText, double timeout, std::size_t maxBody,
                  const std::atomic<bool>* cancelled, const PublishClient& publish) {
  std::string why;
  const auto url = ParseHttpUrl(urlText, &why);
  if (!url) return Failure("invalid link: " + why);
  if (url->scheme == "https" && !WebSupportsHttps())
    return Failure("https links are not supported by this build (no OpenSSL)");
  // Written as a negation so that NaN also gets the default.
  if (!(timeout > 0)) timeout = kDefaultWebTimeoutSeconds;
  timeout = std::min(timeout, kMaxTimeoutSeconds);

  httplib::Client client(fmt::format("{}://{}:{}", url->scheme, url->host, url->port));
  if (!client.is_valid()) return Failure("could not set up a client for " + url->host);
#ifdef CPPHTTPLIB_OPENSSL_SUPPORT
  if (url->scheme == "https") {
    // TLS writes to the socket without MSG_NOSIGNAL: a server that closes on us must cost
    // this request, not the process.
    struct sigaction current {};
    // Replaces only the default action; a handler the program installed itself is kept. The
    // setting is process-wide and is not restored.
    if (::sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) std::signal(SIGPIPE, SIG_IGN);
    client.enable_server_certificate_verification(true);
    if (const std::string ca = AuthorityFor(url->host, url->port); !ca.empty()) client.set_ca_cert_path(ca);
  }
#endif
  auto seconds = static_cast<time_t>(timeout);
  auto micros = static_cast<time_t>(std::lround((timeout - static_cast<double>(seconds)) * 1e6));
  // Rounding can give a full second: 2.9999999 splits into 2 s and 1000000 us, which becomes 3 s
  // and 0 us.
  if (micros >= 1000000) {
    ++seconds;
    micros -= 1000000;
  }
  client.set_connection_timeout(seconds, micros);
  client.set_read_timeout(seconds, micros);
  client.set_write_timeout(seconds, micros);
  client.set_follow_location(true);
  client.set_keep_alive(false);

  enum class Stop { None, TimedOut, TooLarge, Cancelled };
  Stop stop = Stop::None;
  const auto start = std::chrono::steady_clock::now();
  const auto deadline = start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                    std::chrono::duration<double>(timeout));
  // Returning false makes the library abandon the transfer. The reason is kept in stop, because
  // the library's own error does not tell these three cases apart.
  auto progress = [&](std::uint64_t current, std::uint64_t /*total*/) {
    if (cancelled && cancelled->load()) {
      stop = Stop::Cancelled;
    } else if (current > maxBody) {
      stop = Stop::TooLarge;
    } else if (std::chrono::steady_clock::now() > deadline) {
      stop = Stop::TimedOut;
    }
    return stop == Stop::None;
  };
  const httplib::Headers headers{{"User-Agent", "CidadeOnline"}};

  if (publish) publish(&client);
  // Checked after publishing: a Cancel that came earlier found no client to stop but left the flag
  // set, while a later one finds the client.
  if (cancelled && cancelled->load()) {
    if (publish) publish(nullptr);
    return Failure("cancelled");
  }
  httplib::Result response = client.Get(url->target, headers, progress);
  // The client is a local of this function, so the shared pointer must be cleared before it is
  // destroyed.
  if (publish) publish(nullptr);

  if (response) {
    // The finished body is measured again, so the limit does not depend on what the progress calls
    // saw.
    if (response->body.size() > maxBody)
      return Failure(fmt::format("the response is larger than {} bytes", maxBody));
    return WebResult{response->status, std::move(response->body), {}};
  }
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const httplib::Error error = response.error();
  switch (stop) {
    case Stop::Cancelled:
      return Failure("cancelled");
    case Stop::TooLarge:
      return Failure(fmt::format("the response is larger than {} bytes", maxBody));
    case Stop::TimedOut:
      return Failure(fmt::format("timed out after {} s", timeout));
    case Stop::None:
      break;
  }
  if (cancelled && cancelled->load()) return Failure("cancelled");
  // Read and Write errors also cover broken connections, so elapsed time decides. With a 5 s
  // timeout, a Read error after 5.1 s is a timeout, and one after 0.3 s keeps the library's text.
  if (error == httplib::Error::ConnectionTimeout ||
      ((error == httplib::Error::Read || error == httplib::Error::Write) && elapsed >= timeout))
    return Failure(fmt::format("timed out after {} s", timeout));
  if (error == httplib::Error::Connection)
    return Failure(fmt::format("could not connect to {}:{}", url->host, url->port));
  return Failure(httplib::to_string(error));
}

}  // namespace

void TrustAuthorityFor(const std::string& host, int port, const std::string& caFile) {
  std::lock_guard g(AuthoritiesLock());
  if (caFile.empty())
    Authorities().erase({host, port});
  else
    Authorities()[{host, port}] = caFile;
}

bool WebSupportsHttps() {
#ifdef CPPHTTPLIB_OPENSSL_SUPPORT
  return true;
#else
  return false;
#endif
}

WebResult WebGetBlocking(std::string_view url, double timeoutSeconds, std::size_t maxBodyBytes) {
  return Execute(url, timeoutSeconds, maxBodyBytes, nullptr, nullptr);
}

struct WebRequest::Shared {
  std::mutex mutex;
  bool finished = false;
  WebResult result;
  std::atomic<bool> cancelled{false};
  httplib::Client* client = nullptr;  // while the worker's request is in flight
};

WebRequest WebGet(std::string_view url, double timeoutSeconds, std::size_t maxBodyBytes) {
  WebRequest request;
  std::string why;
  // Parsed here as well as in Execute, so that a bad link costs no thread.
  if (!ParseHttpUrl(url, &why)) {
    request.result_ = Failure("invalid link: " + why);
    return request;
  }
  auto shared = std::make_shared<WebRequest::Shared>();
  try {
    // The worker holds its own reference to the shared block and a copy of the link, since the
    // caller's text may be gone before it runs.
    request.worker_ = std::thread([shared, link = std::string(url), timeoutSeconds, maxBodyBytes] {
      auto publish = [&shared](httplib::Client* client) {
        std::lock_guard lock(shared->mutex);
        shared->client = client;
      };
      WebResult result = Execute(link, timeoutSeconds, maxBodyBytes, &shared->cancelled, publish);
      std::lock_guard lock(shared->mutex);
      shared->result = std::move(result);
      shared->finished = true;
    });
  } catch (const std::system_error& e) {
    request.result_ = Failure(std::string("could not start the request: ") + e.what());
    return request;
  }
  // Set only once the thread runs; after a failed start the handle keeps done_ true and has no
  // shared block.
  request.shared_ = std::move(shared);
  request.done_ = false;
  request.result_ = Failure("not finished");
  return request;
}

bool WebRequest::IsDone() {
  if (done_) return true;
  {
    std::lock_guard lock(shared_->mutex);
    if (!shared_->finished) return false;
    result_ = std::move(shared_->result);
  }
  // The worker sets finished as its last step under the lock, so this join is short. The lock
  // scope must close before shared_ is reset, because the mutex lives in that block.
  worker_.join();
  shared_.reset();
  done_ = true;
  return true;
}

void WebRequest::Cancel() {
  // Not joinable means empty, moved from, or already collected by IsDone.
  if (!worker_.joinable()) return;
  {
    std::lock_guard lock(shared_->mutex);
    shared_->cancelled = true;
    // Holding the lock keeps the client alive during stop(), as the worker needs the same lock to
    // withdraw the pointer.
    if (shared_->client) shared_->client->stop();
  }
  // Joining under the lock would deadlock: the worker still has to take it to store its result.
  worker_.join();
  shared_.reset();
  done_ = true;
  result_ = Failure("cancelled");
}

WebRequest::~WebRequest() { Cancel(); }

WebRequest::WebRequest(WebRequest&& other) noexcept
    : shared_(std::move(other.shared_)),
      worker_(std::move(other.worker_)),
      done_(other.done_),
      result_(std::move(other.result_)) {
  other.done_ = true;
  other.result_ = Failure("no request");
}

WebRequest& WebRequest::operator=(WebRequest&& other) noexcept {
  if (this != &other) {
    // The old worker must be joined first, since assigning over a joinable std::thread ends the
    // process.
    Cancel();
    shared_ = std::move(other.shared_);
    worker_ = std::move(other.worker_);
    done_ = other.done_;
    result_ = std::move(other.result_);
    other.done_ = true;
    other.result_ = Failure("no request");
  }
  return *this;
}

}  // namespace eng
