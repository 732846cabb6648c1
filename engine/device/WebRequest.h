#pragma once
// Web GET requests (the version page, links' contents). A request runs on its own worker
// thread; the game, which is single-threaded, sees the result only when it polls IsDone() on
// the main thread, so a routine waits with `co_await` on a condition `req.IsDone()`.
//
// Timeout: connecting, each read and each write wait at most `timeoutSeconds`, and the body
// stops arriving once `timeoutSeconds` have passed since the request began. A value <= 0
// (or NaN) means the default of 30 s. Redirects are followed. Bodies larger than
// `maxBodyBytes` are cut off with an error. https needs the OpenSSL build of cpp-httplib
// (the one the project uses); certificates are verified against the system's store.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

namespace eng {

struct WebResult {
  int status = 0;     // HTTP status code; 0 when no response arrived
  std::string body;
  std::string error;  // empty when a response arrived (whatever its status)
  bool Succeeded() const { return error.empty() && status >= 200 && status < 300; }
};

inline constexpr double kDefaultWebTimeoutSeconds = 30.0;
inline constexpr std::size_t kDefaultMaxWebBodyBytes = 8u << 20;

// Whether this build can fetch https links.
bool WebSupportsHttps();
// From now on, https links to `host`:`port` are checked against the authority in `caFile`
// (a PEM file) instead of the system's store: a private server's own certificate (the room
// service's version page). Process-wide; an empty file forgets the host.
void TrustAuthorityFor(const std::string& host, int port, const std::string& caFile);

// Runs the request on the calling thread (tools, tests; the game uses WebGet).
WebResult WebGetBlocking(std::string_view url, double timeoutSeconds,
                         std::size_t maxBodyBytes = kDefaultMaxWebBodyBytes);

class WebRequest {
 public:
  WebRequest() = default;  // an empty handle: done, with an error
  // Destroying an unfinished request cancels it and waits for its worker to stop.
  ~WebRequest();
  WebRequest(WebRequest&& other) noexcept;
  WebRequest& operator=(WebRequest&& other) noexcept;
  WebRequest(const WebRequest&) = delete;
  WebRequest& operator=(const WebRequest&) = delete;

  // Main thread: true once the request has finished; the result is then in Result().
  bool IsDone();
  // The result once IsDone() has returned true (before that: empty, error "not finished").
  const WebResult& Result() const { return result_; }
  // Stops an unfinished request (its result becomes the error "cancelled") and waits for
  // its worker; nothing happens to a finished one.
  void Cancel();

 private:
  friend WebRequest WebGet(std::string_view, double, std::size_t);
  struct Shared;

  std::shared_ptr<Shared> shared_;
  std::thread worker_;
  bool done_ = true;
  WebResult result_{0, {}, "no request"};
};

// Starts a GET. An invalid link gives a request that is already done, with the error.
WebRequest WebGet(std::string_view url, double timeoutSeconds,
                  std::size_t maxBodyBytes = kDefaultMaxWebBodyBytes);

}  // namespace eng
