/*
 * Accepts HTTP or TLS connections on one epoll thread and runs the request handler on worker
 * threads. The loop frames bytes into a request and queues a Job; a worker puts the response into
 * the done list and wakes the loop, which writes it out. A connection moves from Handshake (TLS)
 * to Reading, Working, Writing and back to Reading. Sockets and connection state belong to the
 * loop, so workers refer to a connection by id. Listen must succeed before Run, and Stop makes Run
 * drain and return.
 */
#include "apps/roomd/HttpFront.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <deque>
#include <limits>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "apps/roomd/RequestFraming.h"

namespace roomd {
namespace {

// Connection ids start at 2, above these two. Ids count up and are not handed out again, so an
// event or answer for a closed connection finds no entry instead of a stranger's.
constexpr std::uint64_t kListenId = 0;
constexpr std::uint64_t kWakeId = 1;
// Times here are in seconds on the Now() clock.
constexpr double kSweepEvery = 0.1;
constexpr double kDrainOnStop = 2.0;
// With the 16 KiB buffer in Read, a plain connection gets about four full reads before others have
// their turn.
constexpr std::size_t kReadPerEvent = 64 * 1024;
// No clock value is greater than infinity, so a connection with this deadline does not expire.
constexpr double kNever = std::numeric_limits<double>::infinity();

// The steady clock keeps a change of the system's time from expiring connections or prolonging
// them.
double Now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

const char* Reason(int status) {
  switch (status) {
    case 400: return "Bad Request";
    case 408: return "Request Timeout";
    case 413: return "Payload Too Large";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 503: return "Service Unavailable";
    default: return status < 500 ? "Bad Request" : "Internal Server Error";
  }
}

// Reports the oldest queued error and clears the rest, since leftovers in this thread's queue
// could mislead a later SSL_get_error.
std::string OpenSslError() {
  char buf[256];
  const unsigned long e = ERR_get_error();
  if (e == 0) return "unknown TLS error";
  ERR_error_string_n(e, buf, sizeof buf);
  ERR_clear_error();
  return buf;
}

// Text of an address, with IPv4 addresses mapped into IPv6 shown as plain IPv4.
std::string AddressText(const sockaddr_storage& ss, int& port) {
  char text[INET6_ADDRSTRLEN] = {};
  if (ss.ss_family == AF_INET) {
    const auto& a = reinterpret_cast<const sockaddr_in&>(ss);
    ::inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
    port = ntohs(a.sin_port);
  } else if (ss.ss_family == AF_INET6) {
    const auto& a = reinterpret_cast<const sockaddr_in6&>(ss);
    port = ntohs(a.sin6_port);
    // A mapped address carries its IPv4 part in the last 4 of its 16 bytes, hence the offset of
    // 12.
    if (IN6_IS_ADDR_V4MAPPED(&a.sin6_addr))
      ::inet_ntop(AF_INET, reinterpret_cast<const unsigned char*>(&a.sin6_addr) + 12, text, sizeof text);
    else
      ::inet_ntop(AF_INET6, &a.sin6_addr, text, sizeof text);
  }
  return text;
}

}  // namespace

// The text announces Connection: close, so whoever sends it must also close the connection.
// Content-Length counts the bytes of the dumped JSON.
std::string PlainErrorResponse(int status, const std::string& code, const std::string& message) {
  const std::string body = nlohmann::json{{"error", message}, {"code", code}}.dump();
  return "HTTP/1.1 " + std::to_string(status) + " " + Reason(status) +
         "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

// An IPv4 address is its own key, and its IPv6-mapped form gives the same key, so a client counts
// once whichever way it connects. Text that is no address yields an empty key.
std::string HttpFront::QuotaKeyOf(const std::string& ip) {
  in_addr v4{};
  if (::inet_pton(AF_INET, ip.c_str(), &v4) == 1) return ip;
  in6_addr v6{};
  if (::inet_pton(AF_INET6, ip.c_str(), &v6) != 1) return {};
  char text[INET6_ADDRSTRLEN] = {};
  if (IN6_IS_ADDR_V4MAPPED(&v6)) {
    ::inet_ntop(AF_INET, reinterpret_cast<const unsigned char*>(&v6) + 12, text, sizeof text);
    return text;
  }
  // Keeps the first 8 of 16 bytes. One subscriber commonly holds a whole /64 and can change the
  // lower half at will, so the network counts as one client.
  std::memset(reinterpret_cast<unsigned char*>(&v6) + 8, 0, 8);
  ::inet_ntop(AF_INET6, &v6, text, sizeof text);
  return std::string(text) + "/64";
}

// The loop thread alone uses conns, perAddress and the Conn objects while Run is going. Workers
// share just the job queue under jobsLock and the done list under doneLock; the stop flag and
// counters are atomic because other threads may touch them.
struct HttpFront::Impl {
  // OnEvent picks the next step by phase, so the phase must change together with the epoll
  // interest. Working means a worker has the request and the socket is left alone.
  enum class Phase { Handshake, Reading, Working, Writing };
  struct Conn {
    std::uint64_t id = 0;
    int fd = -1;
    SSL* ssl = nullptr;
    PeerAddress peer;
    Phase phase = Phase::Reading;
    RequestFramer framer;
    std::string out;
    // Bytes of out before this position are already sent; a write that stops halfway resumes here.
    std::size_t outPos = 0;
    std::size_t served = 0;
    bool closeAfter = false;
    double deadline = 0;
    // The mask last registered with epoll, kept so that Interest can skip a system call that
    // changes nothing.
    std::uint32_t events = 0;
  };
  struct Job {
    // An id, not a pointer: the connection may be closed while the worker still runs.
    std::uint64_t conn = 0;
    std::string request;
    PeerAddress peer;
    bool last = false;  // the connection ends after this answer
  };
  struct Done {
    std::uint64_t conn = 0;
    std::string response;
    bool close = false;
  };

  FrontOptions opt;
  Handler handler;
  SSL_CTX* ctx = nullptr;
  int listenFd = -1, epollFd = -1, wakeFd = -1;
  std::atomic<bool> stop{false};
  double acceptPausedUntil = 0;
  bool acceptPaused = false;

  std::unordered_map<std::uint64_t, std::unique_ptr<Conn>> conns;
  std::unordered_map<std::string, std::size_t> perAddress;
  std::uint64_t nextId = 2;

  std::vector<std::thread> workers;
  std::mutex jobsLock;
  std::condition_variable jobsReady;
  std::deque<Job> jobs;
  bool workersStop = false;
  std::mutex doneLock;
  std::vector<Done> done;

  std::atomic<std::uint64_t> accepted{0}, refused{0}, timedOut{0}, badFraming{0}, handshakeFailed{0}, requests{0};

  ~Impl() {
    // Workers go first, because they use the handler and write to wakeFd, which is closed below.
    StopWorkers();
    for (auto& [id, c] : conns) CloseFd(*c);
    conns.clear();
    if (listenFd >= 0) ::close(listenFd);
    if (epollFd >= 0) ::close(epollFd);
    if (wakeFd >= 0) ::close(wakeFd);
    if (ctx) SSL_CTX_free(ctx);
  }

  // ---- setup ----
  bool LoadTls(std::string& error) {
    ctx = SSL_CTX_new(TLS_server_method());
    if (!ctx) {
      error = "TLS could not start: " + OpenSslError();
      return false;
    }
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    SSL_CTX_set_options(ctx, SSL_OP_NO_RENEGOTIATION | SSL_OP_CIPHER_SERVER_PREFERENCE);
    // Partial writes let SSL_write report progress, which outPos then records. The moving-buffer
    // mode lets a retry pass a different pointer to the same bytes.
    SSL_CTX_set_mode(ctx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    if (SSL_CTX_use_certificate_chain_file(ctx, opt.tlsCertFile.c_str()) != 1) {
      error = "cannot load the TLS certificate " + opt.tlsCertFile + ": " + OpenSslError();
      return false;
    }
    if (SSL_CTX_use_PrivateKey_file(ctx, opt.tlsKeyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
      error = "cannot load the TLS key " + opt.tlsKeyFile + ": " + OpenSslError();
      return false;
    }
    // Finds a mismatched pair at startup instead of in each client's handshake.
    if (SSL_CTX_check_private_key(ctx) != 1) {
      error = "the TLS key " + opt.tlsKeyFile + " does not match the certificate " + opt.tlsCertFile;
      return false;
    }
    return true;
  }

  bool Bind(int& port, std::string& error) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // Numeric only: no name lookup takes place, so a host name such as localhost is refused.
    hints.ai_flags = AI_PASSIVE | AI_NUMERICHOST | AI_NUMERICSERV;
    addrinfo* res = nullptr;
    const std::string service = std::to_string(opt.port);
    if (::getaddrinfo(opt.bind.c_str(), service.c_str(), &hints, &res) != 0 || !res) {
      error = "bad address to listen on: " + opt.bind;
      return false;
    }
    listenFd = ::socket(res->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    // SO_REUSEADDR lets a restarted server bind again while old connections still linger in
    // TIME_WAIT.
    int on = 1;
    bool ok = listenFd >= 0 && ::setsockopt(listenFd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0 &&
              ::bind(listenFd, res->ai_addr, res->ai_addrlen) == 0 && ::listen(listenFd, 1024) == 0;
    ::freeaddrinfo(res);
    if (!ok) {
      error = "cannot listen on " + opt.bind + ":" + service + " (" + std::strerror(errno) + ")";
      return false;
    }
    // Asks the socket for its real port, because a configured port of 0 lets the system choose
    // one.
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    ::getsockname(listenFd, reinterpret_cast<sockaddr*>(&ss), &len);
    AddressText(ss, port);
    epollFd = ::epoll_create1(EPOLL_CLOEXEC);
    wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (epollFd < 0 || wakeFd < 0) {
      error = "cannot set up the event loop";
      return false;
    }
    Watch(listenFd, kListenId, EPOLLIN, EPOLL_CTL_ADD);
    Watch(wakeFd, kWakeId, EPOLLIN, EPOLL_CTL_ADD);
    // Every connection is a descriptor: never promise more than the process may open.
    rlimit rl{};
    if (::getrlimit(RLIMIT_NOFILE, &rl) == 0) {
      // Raises the soft limit to the hard one, which needs no privilege; the limit is read again
      // in case the change was refused.
      if (rl.rlim_cur < rl.rlim_max) {
        rl.rlim_cur = rl.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &rl);
        ::getrlimit(RLIMIT_NOFILE, &rl);
      }
      // Keeps 64 descriptors for everything that is not a client: a limit of 1024 allows at most
      // 960 connections. The test for more than 64 stops the unsigned subtraction from wrapping.
      if (rl.rlim_cur != RLIM_INFINITY && rl.rlim_cur > 64 && opt.maxConnections > rl.rlim_cur - 64)
        opt.maxConnections = static_cast<std::size_t>(rl.rlim_cur - 64);
    }
    return true;
  }

  void Watch(int fd, std::uint64_t id, std::uint32_t events, int op) {
    epoll_event ev{};
    ev.events = events;
    ev.data.u64 = id;
    ::epoll_ctl(epollFd, op, fd, &ev);
  }

  void Interest(Conn& c, std::uint32_t events) {
    if (c.events == events) return;
    c.events = events;
    Watch(c.fd, c.id, events, EPOLL_CTL_MOD);
  }

  // ---- workers ----
  void StartWorkers() {
    // A setting of zero or less still starts one worker; with none, queued requests would wait
    // forever.
    for (int i = 0; i < std::max(1, opt.workers); ++i) workers.emplace_back([this] { WorkerLoop(); });
  }
  void StopWorkers() {
    {
      // Set under the lock, or a worker that has just tested the condition could miss the
      // notification and sleep on, leaving join stuck. A second call finds no threads and does
      // nothing.
      std::lock_guard g(jobsLock);
      workersStop = true;
    }
    jobsReady.notify_all();
    for (auto& t : workers)
      if (t.joinable()) t.join();
    workers.clear();
  }
  void WorkerLoop() {
    while (true) {
      Job job;
      {
        std::unique_lock g(jobsLock);
        jobsReady.wait(g, [&] { return workersStop || !jobs.empty(); });
        // The wait also ends on a stop, but a worker leaves only when the queue is empty, so jobs
        // already queued are still run.
        if (jobs.empty()) return;
        job = std::move(jobs.front());
        jobs.pop_front();
      }
      // close starts as job.last, so the handler is told when this answer ends the connection.
      Done d{job.conn, {}, job.last};
      try {
        d.response = handler(job.request, job.peer, d.close);
      } catch (...) {
        d.response = PlainErrorResponse(400, "bad_request", "the request could not be handled");
        d.close = true;
      }
      {
        std::lock_guard g(doneLock);
        // The answer is stored before the wake-up is written, so the loop finds it when it wakes.
        // Several wake-ups add up in the eventfd, and one read clears them.
        done.push_back(std::move(d));
      }
      const std::uint64_t one = 1;
      [[maybe_unused]] auto n = ::write(wakeFd, &one, sizeof one);
    }
  }

  // ---- connections ----
  void CloseFd(Conn& c) {
    if (c.ssl) {
      SSL_shutdown(c.ssl);  // one try: a peer that does not answer is not waited for
      SSL_free(c.ssl);
      c.ssl = nullptr;
    }
    if (c.fd >= 0) ::close(c.fd);
    c.fd = -1;
  }

  // Undoes what AcceptAll registered. The Conn is destroyed here, so callers return straight after
  // and must not touch c again.
  void Close(Conn& c) {
    ::epoll_ctl(epollFd, EPOLL_CTL_DEL, c.fd, nullptr);
    CloseFd(c);
    auto it = perAddress.find(c.peer.quotaKey);
    // Dropping the entry at zero keeps the map down to addresses with open connections.
    if (it != perAddress.end() && --it->second == 0) perAddress.erase(it);
    conns.erase(c.id);  // c is gone after this
  }

  void AcceptAll(double now) {
    while (true) {
      sockaddr_storage ss{};
      socklen_t len = sizeof ss;
      const int fd = ::accept4(listenFd, reinterpret_cast<sockaddr*>(&ss), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) {
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
          // Out of descriptors: stop accepting for a moment instead of spinning on them.
          acceptPaused = true;
          // Sweep turns the listener back on once this time has passed.
          acceptPausedUntil = now + 0.1;
          Watch(listenFd, kListenId, 0, EPOLL_CTL_MOD);
        }
        return;
      }
      PeerAddress peer;
      peer.ip = AddressText(ss, peer.port);
      peer.quotaKey = QuotaKeyOf(peer.ip);
      // Indexing creates an entry with count 0 for a new address; the refusal path below has to
      // remove it again.
      std::size_t& count = perAddress[peer.quotaKey];
      if (conns.size() >= opt.maxConnections || count >= opt.maxConnectionsPerAddress) {
        ++refused;
        if (count == 0) perAddress.erase(peer.quotaKey);
        // A TLS client expects a handshake, so plain text would mean nothing to it.
        if (!ctx) {  // in plain HTTP the refusal can say why
          const std::string r = PlainErrorResponse(429, "too_many_connections", "too many connections from your address");
          [[maybe_unused]] auto n = ::send(fd, r.data(), r.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        }
        ::close(fd);
        continue;
      }
      ++count;
      ++accepted;
      // Sends small answers at once instead of holding them back to fill a packet.
      int on = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      auto c = std::make_unique<Conn>();
      c->id = nextId++;
      c->fd = fd;
      c->peer = std::move(peer);
      c->framer = RequestFramer({opt.maxHeadBytes, opt.maxBodyBytes});
      c->deadline = now + opt.requestTimeout;  // a new connection must say something soon
      c->events = EPOLLIN;
      if (ctx) {
        c->ssl = SSL_new(ctx);
        SSL_set_fd(c->ssl, fd);
        SSL_set_accept_state(c->ssl);
        c->phase = Phase::Handshake;
      }
      // Registering before the map insert is fine: events are handled on this same thread, after
      // the insert.
      Watch(fd, c->id, EPOLLIN, EPOLL_CTL_ADD);
      conns[c->id] = std::move(c);
    }
  }

  // Sets the interest an SSL call asked for; false when the connection failed.
  bool SslWants(Conn& c, int rc) {
    // A TLS read may need to write and a write may need to read, so the interest follows the
    // library, not the phase. The phase stays as it is, and the next event repeats the same call.
    switch (SSL_get_error(c.ssl, rc)) {
      case SSL_ERROR_WANT_READ: Interest(c, EPOLLIN); return true;
      case SSL_ERROR_WANT_WRITE: Interest(c, EPOLLOUT); return true;
      default: ERR_clear_error(); return false;
    }
  }

  // Called again on each event until SSL_accept finishes; the deadline set at accept covers all
  // these rounds together.
  void Handshake(Conn& c, double now) {
    const int rc = SSL_accept(c.ssl);
    if (rc == 1) {
      c.phase = Phase::Reading;
      Interest(c, EPOLLIN);
      Read(c, now);  // the first request may have come with the handshake
      return;
    }
    if (!SslWants(c, rc)) {
      ++handshakeFailed;
      Close(c);
    }
  }

  void Read(Conn& c, double now) {
    char buf[16 * 1024];
    std::size_t total = 0;
    // Plain sockets take turns (level-triggered, the rest is read on the next round); TLS
    // reads until the library has nothing left, since bytes it holds raise no event.
    while (c.framer.Current() == RequestFramer::State::NeedMore && (c.ssl || total < kReadPerEvent)) {
      ssize_t n;
      if (c.ssl) {
        n = SSL_read(c.ssl, buf, sizeof buf);
        if (n <= 0) {
          if (!SslWants(c, static_cast<int>(n))) return Close(c);
          break;
        }
      } else {
        n = ::recv(c.fd, buf, sizeof buf, 0);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) return Close(c);
        if (n < 0) break;
      }
      total += static_cast<std::size_t>(n);
      // Compared with the state after Feed to spot a request's first byte. With a 60 s idle limit
      // and a 10 s request limit, a first byte at second 5 moves the deadline from 60 to 15. Later
      // bytes do not extend it, so a slow trickle still runs out of time.
      const bool wasStarted = c.framer.Started();
      c.framer.Feed(buf, static_cast<std::size_t>(n));
      // A kept-alive connection's next request has its own time from its first byte.
      if (!wasStarted && c.framer.Started() && c.deadline > now + opt.requestTimeout)
        c.deadline = now + opt.requestTimeout;
      if (c.framer.WantsContinue()) {
        // Plain HTTP only, best effort: a TLS write that cannot finish would have to be
        // repeated before the answer, and a client that hears nothing sends its body anyway.
        static const char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
        if (!c.ssl) [[maybe_unused]] auto w = ::send(c.fd, kContinue, sizeof kContinue - 1, MSG_DONTWAIT | MSG_NOSIGNAL);
        c.framer.ContinueSent();
      }
    }
    switch (c.framer.Current()) {
      case RequestFramer::State::Complete: return Dispatch(c);
      case RequestFramer::State::Failed:
        // After a framing error the start of the next request is unknown, so the connection closes
        // once the error is sent.
        ++badFraming;
        return Answer(c, PlainErrorResponse(c.framer.ErrorStatus(), c.framer.ErrorStatus() == 413 ? "too_large" : "bad_request",
                                             c.framer.ErrorMessage()),
                      true, now);
      case RequestFramer::State::NeedMore: return;
    }
  }

  // Hands over one request per connection at a time, which keeps answers to pipelined requests in
  // order.
  void Dispatch(Conn& c) {
    ++requests;
    c.phase = Phase::Working;
    c.deadline = kNever;  // the routes hold no socket and never wait on one
    // An empty mask stops read events, but epoll still reports a hang-up or an error, which
    // OnEvent handles.
    Interest(c, 0);
    // served counts finished answers, so the current one is served + 1: with a limit of 100 and 99
    // served, this answer is the last. Answer applies the same limit when its turn comes.
    Job job{c.id, c.framer.TakeRequest(), c.peer, c.served + 1 >= opt.maxRequestsPerConnection || stop};
    {
      std::lock_guard g(jobsLock);
      jobs.push_back(std::move(job));
    }
    jobsReady.notify_one();
  }

  void Answer(Conn& c, std::string response, bool close, double now) {
    c.out = std::move(response);
    c.outPos = 0;
    // The count goes up just when nothing before it already forces a close.
    c.closeAfter = close || stop || ++c.served >= opt.maxRequestsPerConnection;  // the answer said so
    c.phase = Phase::Writing;
    c.deadline = now + opt.writeTimeout;
    Write(c, now);
  }

  void Write(Conn& c, double now) {
    while (c.outPos < c.out.size()) {
      const std::size_t left = c.out.size() - c.outPos;
      if (c.ssl) {
        // The 1 MiB cap keeps the length within SSL_write's int.
        const int n = SSL_write(c.ssl, c.out.data() + c.outPos, static_cast<int>(std::min<std::size_t>(left, 1 << 20)));
        if (n <= 0) {
          if (!SslWants(c, n)) return Close(c);
          // outPos is unchanged, so the next event retries the same bytes, as OpenSSL requires
          // after an unfinished write.
          return;
        }
        c.outPos += static_cast<std::size_t>(n);
      } else {
        const ssize_t n = ::send(c.fd, c.out.data() + c.outPos, left, MSG_NOSIGNAL);
        if (n < 0) {
          if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return Interest(c, EPOLLOUT);
          return Close(c);
        }
        c.outPos += static_cast<std::size_t>(n);
      }
    }
    if (c.closeAfter) return Close(c);
    c.out.clear();
    c.outPos = 0;
    c.phase = Phase::Reading;
    // If part of the next request is already buffered, it gets the request time; otherwise the
    // idle time applies.
    c.deadline = now + (c.framer.Started() ? opt.requestTimeout : opt.idleTimeout);
    Interest(c, EPOLLIN);
    // These bytes have left the socket already, so no event would announce them.
    if (c.framer.Current() == RequestFramer::State::Complete) return Dispatch(c);  // pipelined
    // Read skips its loop in this state and goes straight to the error answer.
    if (c.framer.Current() == RequestFramer::State::Failed) return Read(c, now);
    // Decrypted bytes held by the TLS library do not make the socket readable, so epoll would stay
    // silent about them.
    if (c.ssl && SSL_pending(c.ssl) > 0) Read(c, now);
  }

  void OnEvent(std::uint64_t id, std::uint32_t events, double now) {
    auto it = conns.find(id);
    // An earlier step in the same batch may have closed this connection.
    if (it == conns.end()) return;
    Conn& c = *it->second;
    switch (c.phase) {
      case Phase::Handshake: return Handshake(c, now);
      case Phase::Reading: return Read(c, now);
      case Phase::Writing: return Write(c, now);
      case Phase::Working:
        // Nothing is asked of the socket while a worker runs; only a hang-up is reported.
        if (events & (EPOLLHUP | EPOLLERR)) Close(c);
        return;
    }
  }

  void CollectDone(double now) {
    std::vector<Done> ready;
    {
      std::lock_guard g(doneLock);
      // Swapping holds the lock just briefly; the answers are written without it, so workers can
      // go on adding more.
      ready.swap(done);
    }
    for (auto& d : ready) {
      auto it = conns.find(d.conn);
      if (it == conns.end()) continue;  // the client went away meanwhile
      Answer(*it->second, std::move(d.response), d.close, now);
    }
  }

  void Sweep(double now) {
    if (acceptPaused && now >= acceptPausedUntil && !stop) {
      acceptPaused = false;
      Watch(listenFd, kListenId, EPOLLIN, EPOLL_CTL_MOD);
    }
    // Ids are gathered first because Close erases from conns, which would invalidate the iterator
    // of a running loop.
    std::vector<std::uint64_t> late;
    for (auto& [id, c] : conns)
      if (now > c->deadline) late.push_back(id);
    for (auto id : late) {
      ++timedOut;
      Close(*conns.at(id));
    }
  }

  void Run() {
    StartWorkers();
    epoll_event evs[256];
    double lastSweep = Now();
    double drainUntil = kNever;
    while (true) {
      // The 50 ms limit keeps the sweep and the drain check going even when no socket has news.
      const int n = ::epoll_wait(epollFd, evs, 256, 50);
      const double now = Now();
      for (int i = 0; i < n; ++i) {
        const std::uint64_t id = evs[i].data.u64;
        if (id == kListenId) {
          if (!stop) AcceptAll(now);
        } else if (id == kWakeId) {
          std::uint64_t v;
          // Resets the eventfd to zero; left unread, it would make epoll_wait return at once each
          // time.
          [[maybe_unused]] auto r = ::read(wakeFd, &v, sizeof v);
        } else {
          OnEvent(id, evs[i].events, now);
        }
      }
      // Runs after the events, so an answer for a connection closed in this round is dropped.
      CollectDone(now);
      if (now - lastSweep >= kSweepEvery) {
        lastSweep = now;
        Sweep(now);
      }
      // drainUntil is still infinite just once, so this block runs a single time per stop.
      if (stop && drainUntil == kNever) {
        // Stop taking new work; answers under way get a moment to finish.
        drainUntil = now + kDrainOnStop;
        Watch(listenFd, kListenId, 0, EPOLL_CTL_MOD);
        std::vector<std::uint64_t> idle;
        for (auto& [cid, c] : conns)
          if (c->phase == Phase::Reading || c->phase == Phase::Handshake) idle.push_back(cid);
        for (auto cid : idle) Close(*conns.at(cid));
      }
      if (stop && (conns.empty() || now >= drainUntil)) break;
    }
    // Joins the workers, so a handler still running is waited for even past the drain time.
    // Connections left over are closed without their answers.
    StopWorkers();
    std::vector<std::uint64_t> all;
    for (auto& [cid, c] : conns) all.push_back(cid);
    for (auto cid : all) Close(*conns.at(cid));
  }
};

HttpFront::HttpFront(FrontOptions options, Handler handler) : impl_(std::make_unique<Impl>()) {
  impl_->opt = std::move(options);
  impl_->handler = std::move(handler);
}

HttpFront::~HttpFront() = default;

bool HttpFront::Listen(std::string& error) {
  // A peer that closes while we write must cost an error code, not the process.
  std::signal(SIGPIPE, SIG_IGN);
  // Either file name asks for TLS; having just one is an error, so a half-finished setup does not
  // fall back to plain HTTP.
  const bool tls = !impl_->opt.tlsCertFile.empty() || !impl_->opt.tlsKeyFile.empty();
  if (tls && (impl_->opt.tlsCertFile.empty() || impl_->opt.tlsKeyFile.empty())) {
    error = "TLS needs both a certificate and a key";
    return false;
  }
  if (tls && !impl_->LoadTls(error)) return false;
  // port_ receives the port actually bound.
  return impl_->Bind(port_, error);
}

bool HttpFront::Tls() const { return impl_->ctx != nullptr; }

void HttpFront::Run() { impl_->Run(); }

// Returns without waiting for the drain. The flag is set before the wake-up so that the woken loop
// sees it; wakeFd is still -1 before Listen, when there is no loop to wake.
void HttpFront::Stop() {
  impl_->stop = true;
  if (impl_->wakeFd >= 0) {
    const std::uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(impl_->wakeFd, &one, sizeof one);
  }
}

// Each counter is read on its own while the loop may be running, so the numbers need not belong to
// one instant.
FrontStats HttpFront::Stats() const {
  FrontStats s;
  s.accepted = impl_->accepted;
  s.refusedOverCap = impl_->refused;
  s.timedOut = impl_->timedOut;
  s.badFraming = impl_->badFraming;
  s.handshakeFailed = impl_->handshakeFailed;
  s.requests = impl_->requests;
  return s;
}

}  // namespace roomd
