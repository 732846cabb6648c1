// Debian's cpp-httplib is a compiled library built with these; the header's classes change
// with them, so every user must define them alike (its pkg-config file does the same).
#ifndef CPPHTTPLIB_OPENSSL_SUPPORT
#define CPPHTTPLIB_OPENSSL_SUPPORT
#endif
#ifndef CPPHTTPLIB_ZLIB_SUPPORT
#define CPPHTTPLIB_ZLIB_SUPPORT
#endif
#ifndef CPPHTTPLIB_BROTLI_SUPPORT
#define CPPHTTPLIB_BROTLI_SUPPORT
#endif
#include "tests/game/support/LocalWebServer.h"

#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace game::test {

// The handler runs on the server's own threads while the test calls from its thread, so `mutex`
// guards `held`, `stopping` and `pages`, and `released` wakes waiting handlers when a flag
// changes. `port` is written once, before the listening thread starts, so Url() reads it without
// the lock.
struct LocalWebServer::Impl {
  struct Page {
    int status = 200;
    std::string body;
    int hits = 0;
  };
  httplib::Server server;
  std::thread thread;
  int port = 0;
  mutable std::mutex mutex;
  std::condition_variable released;
  bool held = false;
  bool stopping = false;
  std::map<std::string, Page> pages;
};

LocalWebServer::LocalWebServer() : impl_(std::make_unique<Impl>()) {
  Impl* s = impl_.get();
  // One pattern catches every path and the page is looked up per request, so Answer() works after
  // the server has started.
  s->server.Get(R"(/.*)", [s](const httplib::Request& req, httplib::Response& res) {
    std::unique_lock lock(s->mutex);
    // Waiting gives up the mutex, so Answer(), Hits() and Hold() still work during a held request.
    // The lookup comes afterwards: a held request gets whatever answer was set meanwhile.
    s->released.wait_for(lock, std::chrono::seconds(20), [s] { return !s->held || s->stopping; });
    auto it = s->pages.find(req.path);
    if (it == s->pages.end()) {
      res.status = 404;
      return;
    }
    ++it->second.hits;
    res.status = it->second.status;
    res.set_content(it->second.body, "text/plain");
  });
  s->port = s->server.bind_to_any_port("127.0.0.1");
  // Binding comes first, so the port is known before the thread starts; the wait below lets a
  // caller fetch a Url() as soon as the constructor returns.
  s->thread = std::thread([s] { s->server.listen_after_bind(); });
  while (!s->server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

LocalWebServer::~LocalWebServer() {
  {
    std::lock_guard lock(impl_->mutex);
    // Set before stopping the server: a held handler would otherwise sleep out its 20 s and keep
    // join() waiting.
    impl_->stopping = true;
  }
  impl_->released.notify_all();
  impl_->server.stop();
  impl_->thread.join();
}

void LocalWebServer::Answer(const std::string& path, int status, const std::string& body) {
  std::lock_guard lock(impl_->mutex);
  // Creates the page on first use; a later Answer() keeps the hits, so after two requests the
  // count goes on from 2.
  Impl::Page& page = impl_->pages[path];
  page.status = status;
  page.body = body;
}

std::string LocalWebServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(impl_->port) + path;
}

int LocalWebServer::Hits(const std::string& path) const {
  std::lock_guard lock(impl_->mutex);
  auto it = impl_->pages.find(path);
  return it == impl_->pages.end() ? 0 : it->second.hits;
}

void LocalWebServer::Hold(bool held) {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->held = held;
  }
  impl_->released.notify_all();
}

std::string UnusedLocalUrl(const std::string& path) {
  // Bound and closed again: nothing listens there afterwards.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free port, which getsockname then reads back.
  addr.sin_port = 0;
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  const int port = ntohs(addr.sin_port);
  ::close(fd);
  return "http://127.0.0.1:" + std::to_string(port) + path;
}

}  // namespace game::test
