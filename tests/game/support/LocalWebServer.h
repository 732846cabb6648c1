#pragma once
// A web server on 127.0.0.1 (ephemeral port) inside the test process, for pages the game
// fetches (the version page). Each path answers with a set status and body and counts its
// requests; answers can be held back to keep a request in flight.
#include <memory>
#include <string>

namespace game::test {

class LocalWebServer {
 public:
  LocalWebServer();
  ~LocalWebServer();
  LocalWebServer(const LocalWebServer&) = delete;
  LocalWebServer& operator=(const LocalWebServer&) = delete;

  // GET `path` answers `status` with `body` (text/plain).
  void Answer(const std::string& path, int status, const std::string& body);
  std::string Url(const std::string& path) const;
  int Hits(const std::string& path) const;
  // While held, requests wait (up to 20 s) before they are answered.
  void Hold(bool held);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A link to 127.0.0.1 on a port nothing listens on.
std::string UnusedLocalUrl(const std::string& path);

}  // namespace game::test
