/*
 * Checks web requests against a real HTTP server that runs on its own thread inside the test
 * process. A test that fetches something builds its own LocalServer, starts a request with WebGet
 * and usually hands it to Await, which polls IsDone until the result is ready. The tests then
 * compare status, body and error text. Failures are expected as values in the result, with status
 * 0 when no usable response came back.
 */
#include "engine/device/WebRequest.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace eng {
namespace {

// A server on 127.0.0.1 with an ephemeral port; "/slow" holds its answer until released.
class LocalServer {
 public:
  LocalServer() {
    server_.Get("/version", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("1.4.2", "text/plain");
    });
    server_.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content("não encontrado", "text/plain");
    });
    server_.Get("/moved", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/version"); });
    server_.Get("/big", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(64 * 1024, 'b'), "application/octet-stream");
    });
    server_.Get("/echo", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(req.target, "text/plain");
    });
    server_.Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
      // The wait gives up after 20 seconds, so a handler that is not released cannot hold its
      // thread for good.
      std::unique_lock lock(mutex_);
      released_.wait_for(lock, std::chrono::seconds(20), [this] { return release_; });
      res.set_content("late", "text/plain");
    });
    // Binding before the thread starts means port_ is already known when Url is called. The loop
    // below then holds the constructor until the server is running, so a test can send its request
    // at once.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~LocalServer() {
    {
      // The flag is set under the mutex and announced before the server is stopped. Without that,
      // joining the thread would have to wait for a "/slow" handler to sit out its 20 seconds.
      std::lock_guard lock(mutex_);
      release_ = true;
    }
    released_.notify_all();
    server_.stop();
    thread_.join();
  }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  int Port() const { return port_; }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable released_;
  bool release_ = false;
};

// Polls as the game's main loop does; the bound only guards against a hang.
WebResult Await(WebRequest& request) {
  // 20000 sleeps of at least 1 ms give a request 20 seconds or more. If it is still pending then,
  // the expectation below fails and the test goes on with whatever Result returns.
  for (int i = 0; i < 20000 && !request.IsDone(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(request.IsDone());
  return request.Result();
}

TEST(WebRequest, GetsBodiesAndStatusesFromALocalServer) {
  LocalServer server;
  struct Case {
    std::string path;
    int status;
    std::string body;
  };
  // "/moved" expects the body of "/version", which shows that the redirect is followed. The
  // "/echo" case shows what is sent: the query keeps its percent escapes as written, and the
  // fragment stays behind.
  const Case cases[] = {
      {"/version", 200, "1.4.2"},
      {"/missing", 404, "não encontrado"},
      {"/moved", 200, "1.4.2"},
      {"/big", 200, std::string(64 * 1024, 'b')},
      {"/echo?v=1&x=%C3%A9#fragment", 200, "/echo?v=1&x=%C3%A9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    WebRequest request = WebGet(server.Url(c.path), 5);
    const WebResult result = Await(request);
    EXPECT_EQ(result.error, "");
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.body, c.body);
    // The 404 case has an empty error and a body, yet must not count as a success: an answer from
    // the server is not enough.
    EXPECT_EQ(result.Succeeded(), c.status == 200);
  }
  const WebResult blocking = WebGetBlocking(server.Url("/version"), 5);
  EXPECT_TRUE(blocking.Succeeded());
  EXPECT_EQ(blocking.body, "1.4.2");
}

TEST(WebRequest, ResultsAppearOnlyWhenPolled) {
  LocalServer server;
  WebRequest request = WebGet(server.Url("/version"), 5);
  // No IsDone call has been made yet, so this holds even if the server has already answered.
  EXPECT_EQ(request.Result().error, "not finished");  // nothing changes behind the game's back
  const WebResult result = Await(request);
  EXPECT_EQ(result.body, "1.4.2");
  // Moving a finished request must carry its result along, not start it again or lose it.
  WebRequest moved = std::move(request);
  EXPECT_TRUE(moved.IsDone());
  EXPECT_EQ(moved.Result().body, "1.4.2");
}

TEST(WebRequest, ASlowServerTimesOut) {
  LocalServer server;
  // The handler holds its answer for up to 20 seconds, so a limit of 0.3 is sure to run out first.
  WebRequest request = WebGet(server.Url("/slow"), 0.3);
  const WebResult result = Await(request);
  EXPECT_EQ(result.status, 0);
  EXPECT_NE(result.error.find("timed out"), std::string::npos) << result.error;
  EXPECT_FALSE(result.Succeeded());
}

TEST(WebRequest, APendingRequestCanBeCancelled) {
  LocalServer server;
  WebRequest request = WebGet(server.Url("/slow"), 20);
  // "/slow" cannot have answered yet, so the request is certainly pending when Cancel is called.
  EXPECT_FALSE(request.IsDone());
  request.Cancel();
  EXPECT_TRUE(request.IsDone());
  EXPECT_EQ(request.Result().error, "cancelled");
  request.Cancel();  // a finished request stays as it is
  EXPECT_EQ(request.Result().error, "cancelled");
  { WebRequest dropped = WebGet(server.Url("/slow"), 20); }  // destroying one cancels it too
  // Two requests were abandoned above, and a new one must still go through on the same server.
  WebRequest after = WebGet(server.Url("/version"), 5);
  EXPECT_EQ(Await(after).body, "1.4.2");
}

TEST(WebRequest, ErrorsAreReportedNotThrown) {
  LocalServer server;
  const int freePort = [] {
    // A port that was free a moment ago and has nobody listening on it.
    const int sock = ::socket(AF_INET, SOCK_STREAM, 0);
    // sin_port stays zero, which lets bind pick any free port, and getsockname then reads back
    // which one. Closing the socket leaves nobody listening there.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(sock, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(sock);
    return static_cast<int>(ntohs(addr.sin_port));
  }();
  struct Case {
    std::string url;
    std::size_t maxBody;
    std::string error;
  };
  // The error column is matched as a substring, so the message may say more. The last case asks
  // for 65536 bytes with a limit of 1000: the server answers 200, but the result still has status
  // 0 and no success.
  const Case cases[] = {
      {"ftp://127.0.0.1/x", kDefaultMaxWebBodyBytes, "invalid link: only http and https"},
      {"not a link", kDefaultMaxWebBodyBytes, "invalid link"},
      {"http://127.0.0.1:" + std::to_string(freePort) + "/", kDefaultMaxWebBodyBytes, "could not connect"},
      {server.Url("/big"), 1000, "larger than 1000 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    WebRequest request = WebGet(c.url, 5, c.maxBody);
    const WebResult result = Await(request);
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.error.find(c.error), std::string::npos) << result.error;
  }
}

TEST(WebRequest, HttpsIsAvailableInThisBuild) {
  // Debian's cpp-httplib is built with OpenSSL; a build without it answers https links with
  // an error instead of fetching them in the clear.
  EXPECT_TRUE(WebSupportsHttps());
}

}  // namespace
}  // namespace eng
