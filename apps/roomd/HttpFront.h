#pragma once
// roomd's HTTP(S) listener. One thread owns every socket: it accepts, runs TLS handshakes,
// reads requests until they are whole (RequestFramer) and writes answers, all without
// blocking; only a whole request goes to one of a few worker threads, which run the routes.
// So a client that trickles its bytes, or never reads its answer, holds a socket and some
// memory, never a worker, and the time limits below count from the first byte, not from the
// last one.
//
// Limits: connections in all and per source address (IPv6 addresses count per /64, the
// block one device gets); a request must arrive whole within `requestTimeout` of its first
// byte (a TLS handshake within the same time of the connection), an answer must be taken
// within `writeTimeout`, and a kept-alive connection with nothing to say is closed after
// `idleTimeout`.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace roomd {

struct FrontOptions {
  std::string bind = "127.0.0.1";
  int port = 0;  // 0: a free one
  std::string tlsCertFile, tlsKeyFile;  // both set: TLS only
  int workers = 4;
  std::size_t maxConnections = 2048;
  std::size_t maxConnectionsPerAddress = 32;
  double requestTimeout = 10;
  double idleTimeout = 30;
  double writeTimeout = 10;
  std::size_t maxRequestsPerConnection = 1000;  // then the connection is closed after its answer
  std::size_t maxHeadBytes = 16 * 1024;
  std::size_t maxBodyBytes = 64 * 1024;
};

// Where a request came from, as the routes see it.
struct PeerAddress {
  std::string ip;         // as text
  int port = 0;
  std::string quotaKey;   // the IPv4 address, or an IPv6 address's /64
};

struct FrontStats {
  std::uint64_t accepted = 0;
  std::uint64_t refusedOverCap = 0;   // over the total or the per-address connection cap
  std::uint64_t timedOut = 0;         // handshake, request, answer or idle time ran out
  std::uint64_t badFraming = 0;       // answered 400/413/431 before any route saw it
  std::uint64_t handshakeFailed = 0;
  std::uint64_t requests = 0;
};

class HttpFront {
 public:
  // Runs one whole request (as the framer normalised it) and returns the whole answer.
  // `close` comes in set when the connection ends after this answer anyway (the answer
  // must say so), and is set when the request asks for it. Called on worker threads.
  using Handler = std::function<std::string(const std::string& request, const PeerAddress& peer, bool& close)>;

  HttpFront(FrontOptions options, Handler handler);
  ~HttpFront();
  HttpFront(const HttpFront&) = delete;
  HttpFront& operator=(const HttpFront&) = delete;

  // Loads the certificate (when TLS is asked for) and binds; false with a message.
  bool Listen(std::string& error);
  int Port() const { return port_; }
  bool Tls() const;
  // Serves until Stop(); answers in flight are finished first.
  void Run();
  // Safe from any thread and from a signal handler.
  void Stop();
  FrontStats Stats() const;

  // The quota key of an address given as text ("" when it is not an address).
  static std::string QuotaKeyOf(const std::string& ip);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  int port_ = 0;
};

// The single-line error answer the front gives itself (bad framing, overload): JSON like
// every route's errors.
std::string PlainErrorResponse(int status, const std::string& code, const std::string& message);

}  // namespace roomd
