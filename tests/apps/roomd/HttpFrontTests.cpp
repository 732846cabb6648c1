// roomd's HTTP front on a loopback socket: kept-alive connections, pipelined requests
// answered in order, the last request a connection may carry says so, "100 Continue" for a
// client that waits for it, and requests framed whatever way their bytes arrive.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sodium.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

#include "apps/roomd/RequestFraming.h"
#include "apps/roomd/Roomd.h"
#include "tests/apps/roomd/RoomdRequests.h"

using namespace roomd;
using namespace roomd::testing;

namespace {

// Starts a real roomd on loopback ports picked by the system and talks to it over plain sockets,
// so the tests see the exact bytes and the moment a connection closes. A test connects, sends
// hand-written HTTP, gathers the answer with Drain and closes the socket itself. The last test
// needs no server: it feeds a RequestFramer directly, in pieces of several sizes.
struct Front : ::testing::Test {
  std::unique_ptr<Roomd> service;
  void SetUp() override {
    ASSERT_GE(sodium_init(), 0);
    Options o;
    std::string error;
    ASSERT_TRUE(ParseOptions({"--http-port", "0", "--relay-port", "0"}, o, error)) << error;
    // Lowered so that a short pipeline reaches the limit. It is set after ParseOptions has filled
    // the options and before the service takes them.
    o.front.maxRequestsPerConnection = 3;
    service = std::make_unique<Roomd>(o, std::vector<unsigned char>(32, 1));
    ASSERT_TRUE(service->StartInBackground(error)) << error;
  }
  int Connect() {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    // Port 0 was asked for, so the real number is known only from the running service.
    to.sin_port = htons(static_cast<uint16_t>(service->HttpPort()));
    to.sin_addr.s_addr = htonl(0x7f000001);
    EXPECT_EQ(connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    return s;
  }
  // What the server sends within `seconds`, until it closes (`closed` says so) or `enough`.
  static std::string Drain(int s, double seconds, bool* closed = nullptr,
                           const std::function<bool(const std::string&)>& enough = {}) {
    std::string got;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // Cleared first, so running out of time or stopping on `enough` leaves it false.
    if (closed) *closed = false;
    while (std::chrono::steady_clock::now() < end && !(enough && enough(got))) {
      pollfd p{s, POLLIN, 0};
      // Waits at most 20 ms at a time, so the deadline and `enough` are looked at again even when
      // nothing arrives.
      if (poll(&p, 1, 20) <= 0) continue;
      char buf[8192];
      const ssize_t n = recv(s, buf, sizeof buf, 0);
      // Zero is an orderly close by the server; a receive error counts as closed too.
      if (n <= 0) {
        if (closed) *closed = true;
        break;
      }
      got.append(buf, static_cast<std::size_t>(n));
    }
    return got;
  }
  static int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }
};

}  // namespace

TEST_F(Front, PipelinedRequestsAreAnsweredInOrderAndTheLastOneSaysItCloses) {
  const int s = Connect();
  const std::string version = "GET /v1/version HTTP/1.1\r\nHost: x\r\n\r\n";
  const std::string missing = "GET /v1/nothing HTTP/1.1\r\nHost: x\r\n\r\n";
  const std::string all = version + missing + version + version;  // one more than the connection carries
  // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE that
  // would end the test program.
  send(s, all.data(), all.size(), MSG_NOSIGNAL);
  bool closed = false;
  const std::string got = Drain(s, 2, &closed);
  close(s);
  EXPECT_TRUE(closed);
  // Four requests went out, and the fourth must get no answer.
  EXPECT_EQ(Count(got, "HTTP/1.1 "), 3);
  // The search from the end finds the last 200, so the order checked is 200, 404, 200.
  const auto first = got.find("200"), second = got.find("404"), third = got.rfind("200");
  EXPECT_TRUE(first < second && second < third) << got;
  EXPECT_EQ(Count(got, "Connection: close"), 1);
  EXPECT_GT(got.find("Connection: close"), second);  // on the third answer only
}

TEST_F(Front, AClientWaitingForContinueIsToldToSendItsBody) {
  const int s = Connect();
  const std::string head =
      "POST /v1/auth/anonymous HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\nContent-Length: 2\r\n\r\n";
  send(s, head.data(), head.size(), MSG_NOSIGNAL);
  const std::string go = Drain(s, 2, nullptr, [](const std::string& g) { return g.find("\r\n\r\n") != std::string::npos; });
  // Compared whole: nothing but the interim answer may arrive while the body is still held back.
  EXPECT_EQ(go, "HTTP/1.1 100 Continue\r\n\r\n");
  send(s, "{}", 2, MSG_NOSIGNAL);
  // Stops at the first closing brace, since waiting for a close on a kept-alive connection could
  // use up the two seconds.
  const Reply r = ParseReply(Drain(s, 2, nullptr, [](const std::string& g) { return g.find("}") != std::string::npos; }));
  close(s);
  EXPECT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(Count(r.body, "\"token\""), 1);
}

TEST(RequestFramer, TheSameRequestInAnyPiecesFramesTheSame) {
  const std::string body = R"({"name":"Sala","maxPlayers":4})";
  // Chunk sizes are hexadecimal: "a" is 10 bytes and "14" is 20, together the 30 bytes of the
  // body. A trailer follows the last chunk.
  const std::string chunked = "POST /v1/lobbies HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n" +
                              std::string("a\r\n") + body.substr(0, 10) + "\r\n" + "14\r\n" + body.substr(10) +
                              "\r\n0\r\nX-Trailer: 1\r\n\r\n";
  const std::string plain = "POST /v1/lobbies HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(body.size()) +
                            "\r\n\r\n" + body;
  for (const std::string& wire : {chunked, plain}) {
    std::string whole;
    for (std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{17}, wire.size()}) {
      RequestFramer f;
      // The last piece may be shorter: pieces of 17 rarely divide the request evenly, so the
      // length is cut to what is left.
      for (std::size_t at = 0; at < wire.size(); at += piece) f.Feed(wire.data() + at, std::min(piece, wire.size() - at));
      ASSERT_EQ(f.Current(), RequestFramer::State::Complete) << piece;
      const std::string request = f.TakeRequest();
      // The first piece size sets the reference for this wire form, and the other sizes must frame
      // to the same text.
      if (whole.empty()) whole = request;
      EXPECT_EQ(request, whole);
    }
    // The chunked form must come out as a plain one, with Content-Length 30 as its last header and
    // the joined body right after the blank line.
    EXPECT_EQ(whole.find("Transfer-Encoding"), std::string::npos);
    EXPECT_NE(whole.find("Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body), std::string::npos);
  }
}
