// roomd as its own process on loopback: it starts, answers, refuses what it must, expires
// lobbies without heartbeats and ends on SIGTERM; answers every bad input with a 4xx of its
// own; keeps serving honest clients while one player is over its quotas and while slow
// clients trickle bytes; speaks TLS with a certificate made on the fly, which the game's
// client checks; and hands out a relay address clients can reach.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <thread>

#include "engine/core/Runtime.h"
#include "engine/device/WebRequest.h"
#include "engine/services/OnlineServices.h"
#include "engine/services/RelayProtocol.h"
#include "tests/apps/roomd/RoomdRequests.h"

// Starts the real roomd binary on ports chosen by the system, reads those ports from its first
// output line, and talks to it over loopback as clients would. Most traffic goes through raw
// sockets, which let a test send malformed bytes, pick its source address or stall halfway;
// httplib and the game's own OnlineServices cover ordinary use and TLS. Each test owns its
// processes, and their destructors end them even when an assertion leaves the test early. Several
// tests finish by checking that roomd still exits with 0 after what they did to it.
extern char** environ;

namespace {

using nlohmann::json;
using roomd::testing::ParseReply;
using roomd::testing::RawRequest;
using roomd::testing::Reply;

// Seconds on a clock that never jumps when the system time is set. Only differences between two
// readings mean anything.
double Now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Owns one child process and the read end of its output pipe. A pid of -1 means there is no child
// to stop.
struct RoomdProcess {
  pid_t pid = -1;
  int httpPort = 0, relayPort = 0;
  std::string firstLine;
  FILE* out = nullptr;

  // Port 0 asks the system for free ports, so test runs side by side do not clash. Returns true
  // only once roomd has printed its ports; if it exits before that, the read meets the end of the
  // pipe and the result is false.
  bool Start(std::vector<std::string> extra) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    std::vector<std::string> args = {ROOMD_PATH, "--http-port", "0", "--relay-port", "0"};
    args.insert(args.end(), extra.begin(), extra.end());
    // The pointers lead into the strings of args, so args must be complete before this loop and
    // stay unchanged until the spawn. The list ends with a null pointer, as posix_spawn requires.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // The child's standard output becomes the write end of the pipe. Its standard error stays that
    // of the test, so its messages show up in the test log.
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    const int rc = posix_spawn(&pid, ROOMD_PATH, &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    // The parent has to give up its own copy of the write end. Otherwise the read below would
    // never see the end of the pipe if roomd died without printing, and the test would hang.
    close(fds[1]);
    if (rc != 0) return false;
    out = fdopen(fds[0], "r");
    char line[512];
    // The first line names both ports.
    if (!fgets(line, sizeof line, out)) return false;
    firstLine = line;
    std::smatch m;
    if (!std::regex_search(firstLine, m, std::regex(R"(https?://[0-9.]+:(\d+), relay on udp [0-9.]+:(\d+))"))) return false;
    httpPort = std::stoi(m[1]);
    relayPort = std::stoi(m[2]);
    return true;
  }
  // Asks for an orderly end and gives roomd up to 5 s (500 waits of 10 ms). Returns its exit code,
  // or -1 if there was no process, a signal ended it or it had to be killed, so a test that
  // expects 0 also proves that SIGTERM was handled in time.
  int Stop() {
    // This check matters beyond saving work: kill with a pid of -1 would signal every process the
    // user may signal. It also lets the destructor call Stop again after a test has done so.
    if (pid <= 0) return -1;
    kill(pid, SIGTERM);
    int status = 0;
    for (int i = 0; i < 500; ++i) {
      if (waitpid(pid, &status, WNOHANG) == pid) {
        // Once waited for, the pid may be given to another process, so it is forgotten at once.
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    // A blocking wait is fine here, as SIGKILL cannot be ignored. It also collects the exit
    // status, so no zombie is left behind.
    waitpid(pid, &status, 0);
    pid = -1;
    return -1;
  }
  ~RoomdProcess() {
    Stop();
    if (out) fclose(out);
  }
};

httplib::Client Client(int port) {
  httplib::Client c("127.0.0.1", port);
  // The limits turn a server that hangs into a failed request instead of a test that never ends.
  c.set_connection_timeout(2);
  c.set_read_timeout(5);
  return c;
}

// A TCP connection from a loopback address of our choosing (127.0.0.x), so that tests can
// play several addresses.
int Connect(int port, const std::string& from = "127.0.0.1") {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  inet_pton(AF_INET, from.c_str(), &local.sin_addr);
  bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  to.sin_addr.s_addr = htonl(0x7f000001);
  if (connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    close(s);
    return -1;
  }
  return s;
}

// Reads until the answer in `got` is whole (by its Content-Length), the peer closes, or time
// runs out.
std::string ReadAnswer(int s, double seconds) {
  std::string got;
  const double end = Now() + seconds;
  while (Now() < end) {
    const Reply r = ParseReply(got);
    if (r.status != 0) {
      const auto at = r.head.find("Content-Length: ");
      // The head is counted without the blank line after it, hence the 4, and 16 is the length of
      // "Content-Length: ". A head of 90 bytes announcing 12 is whole at 90 + 4 + 12 = 106 bytes.
      // Without that header, reading goes on until the peer closes or time runs out.
      if (at != std::string::npos && got.size() >= r.head.size() + 4 + std::stoul(r.head.substr(at + 16))) break;
    }
    pollfd p{s, POLLIN, 0};
    // Waits at most 50 ms at a time, so that the deadline is looked at again even when nothing
    // arrives.
    if (poll(&p, 1, 50) <= 0) continue;
    char buf[8192];
    const ssize_t n = recv(s, buf, sizeof buf, 0);
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
  }
  return got;
}

// One request over a connection of its own; the answer.
Reply Exchange(int port, const std::string& bytes, const std::string& from = "127.0.0.1") {
  const int s = Connect(port, from);
  // A failed connection gives an empty reply, so callers see a status that no real answer has.
  if (s < 0) return {};
  // Roomd may close the connection while a refused request is still being sent. Without
  // MSG_NOSIGNAL that could raise SIGPIPE and end the whole test program.
  send(s, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  Reply r = ParseReply(ReadAnswer(s, 5));
  close(s);
  return r;
}

// Each call sends no earlier token, so two calls give two players even from one address. An answer
// without a token gives an empty string.
std::string SignIn(int port, const std::string& from = "127.0.0.1") {
  Reply r = Exchange(port, RawRequest("POST", "/v1/auth/anonymous", {}, "{}"), from);
  return r.Json().value("token", "");
}

// Steps the runtime until the call is done (bounded).
template <typename T>
bool Await(eng::Runtime& rt, const std::shared_ptr<eng::services::Call<T>>& call) {
  // At most 1000 steps: 10 s of runtime time, but only about 2 s of sleep in real time.
  for (int i = 0; i < 1000 && !call->IsDone(); ++i) {
    rt.Step(0.01f);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // True means only that the call has ended, perhaps with an error, so tests look at Ok()
  // separately.
  return call->IsDone();
}

// A self-signed certificate for 127.0.0.1 and localhost, made with the openssl tool.
struct Certificate {
  std::filesystem::path cert, key;
  bool Make(const std::filesystem::path& dir, const std::string& name) {
    cert = dir / (name + ".crt");
    key = dir / (name + ".key");
    const std::string cmd = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj "
                            "/CN=localhost -addext subjectAltName=IP:127.0.0.1,DNS:localhost -keyout " +
                            key.string() + " -out " + cert.string() + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0 && std::filesystem::exists(cert);
  }
};

struct TempDir {
  std::filesystem::path path;
  TempDir() {
    // The process id keeps test programs running at the same time out of each other's directory.
    path = std::filesystem::temp_directory_path() / ("roomd-e2e-" + std::to_string(getpid()));
    std::filesystem::create_directories(path);
  }
  ~TempDir() {
    std::error_code ec;
    // The form with an error code does not throw on a failed removal, which in a destructor would
    // end the program.
    std::filesystem::remove_all(path, ec);
  }
};

}  // namespace

TEST(RoomdProcess, ServesRefusesExpiresAndStopsCleanly) {
  RoomdProcess roomd;
  ASSERT_TRUE(roomd.Start({"--lobby-timeout", "1"}));
  EXPECT_NE(roomd.firstLine.find("plain HTTP"), std::string::npos) << roomd.firstLine;
  auto c = Client(roomd.httpPort);

  auto noToken = c.Post("/v1/lobbies", R"({"name":"x","maxPlayers":2})", "application/json");
  ASSERT_TRUE(noToken);
  EXPECT_EQ(noToken->status, 401);

  auto sign = c.Post("/v1/auth/anonymous", "{}", "application/json");
  ASSERT_TRUE(sign);
  const std::string token = json::parse(sign->body)["token"];
  httplib::Headers auth = {{"Authorization", "Bearer " + token}};
  auto created = c.Post("/v1/lobbies", auth, R"({"name":"Sala","maxPlayers":4})", "application/json");
  ASSERT_TRUE(created);
  ASSERT_EQ(created->status, 200);
  const std::string id = json::parse(created->body)["id"];

  // A forged relay datagram gets no answer.
  int s = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(roomd.relayPort));
  to.sin_addr.s_addr = htonl(0x7f000001);
  eng::relay::InitCrypto();
  eng::relay::Header h;
  h.kind = eng::relay::Kind::Bind;
  h.allocation = 12345;
  h.sequence = 1;
  std::vector<std::uint8_t> d;
  // The datagram is well formed but sealed with a random key that roomd never gave out, so it gets
  // past any check of the format and fails on authenticity.
  ASSERT_TRUE(eng::relay::Seal(h, eng::relay::Direction::ToRelay, eng::relay::RandomKey(), {}, d));
  sendto(s, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  // Silence can only be tested by waiting: recv gives up after 300 ms and returns -1, which is the
  // expected result.
  timeval tv{0, 300000};
  setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  char buf[2048];
  EXPECT_LT(recv(s, buf, sizeof buf, 0), 0);
  close(s);

  // Without heartbeats the lobby is gone after its timeout (1 s here; the sweep runs every second).
  bool gone = false;
  // Allows 4 s, about twice the timeout plus one sweep. A request that fails outright does not
  // count as gone; only a 404 does.
  for (int i = 0; i < 40 && !gone; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    auto r = c.Get("/v1/lobbies/" + id, auth);
    gone = r && r->status == 404;
  }
  EXPECT_TRUE(gone);
  EXPECT_EQ(roomd.Stop(), 0);
}

TEST(RoomdProcess, ServesTheLatestVersionGivenOnItsCommandLine) {
  RoomdProcess roomd;
  ASSERT_TRUE(roomd.Start({"--latest-version", "13"}));
  // The version is readable without a token, and the body is the bare number, not JSON.
  auto r = Client(roomd.httpPort).Get("/v1/version");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->body, "13");
  EXPECT_EQ(roomd.Stop(), 0);
}

TEST(RoomdProcess, BadFlagsAreRefusedWithUsage) {
  for (std::vector<std::string> args :
       {std::vector<std::string>{"--http-port", "99999"}, std::vector<std::string>{"--nope", "1"},
        std::vector<std::string>{"--secret-file", "/nonexistent/secret"},
        // No client can reach a wildcard address: the relay's public address must be given.
        std::vector<std::string>{"--bind", "0.0.0.0", "--allow-plain-http"},
        // Beyond loopback, tokens travel only over TLS unless the operator says otherwise.
        std::vector<std::string>{"--bind", "0.0.0.0", "--public-address", "rooms.example"},
        std::vector<std::string>{"--tls-cert", "/nonexistent/cert.pem"},
        std::vector<std::string>{"--tls-cert", "/nonexistent/c.pem", "--tls-key", "/nonexistent/k.pem"}}) {
    std::string cmd = std::string(ROOMD_PATH);
    for (auto& a : args) cmd += " " + a;
    // The good ports come after the flags under test, so a bad port is refused even though a valid
    // one follows it.
    cmd += " --http-port 0 --relay-port 0 >/dev/null 2>&1";
    // Were a line accepted, roomd would start serving and this call would not return. The output
    // is thrown away, so only the exit code is judged.
    const int rc = std::system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) != 0) << cmd;
  }
}

TEST(RoomdProcess, ClientsAreSentToThePublicAddressOfTheRelay) {
  RoomdProcess roomd;
  // The wildcard address includes loopback, so the test can still reach the service at 127.0.0.1.
  ASSERT_TRUE(roomd.Start({"--bind", "0.0.0.0", "--public-address", "salas.example", "--allow-plain-http"}));
  EXPECT_NE(roomd.firstLine.find("clients reach it at salas.example"), std::string::npos) << roomd.firstLine;
  EXPECT_NE(roomd.firstLine.find("in clear"), std::string::npos) << roomd.firstLine;
  const std::string token = SignIn(roomd.httpPort);
  Reply r = Exchange(roomd.httpPort, RawRequest("POST", "/v1/relay/allocations", token, R"({"maxConnections":2})"));
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.Json()["relayHost"], "salas.example");
}

// Every endpoint and field with a wrong value: a 4xx with our own short JSON answer, never a
// 5xx and never a library's text.
TEST(RoomdProcess, EveryBadInputGetsA4xxOfItsOwn) {
  RoomdProcess roomd;
  // All requests come from one player at one address. With the limits raised far above their
  // number, a 429 cannot take the place of the status a case expects.
  ASSERT_TRUE(roomd.Start({"--requests-per-player", "10000", "--requests-per-address", "10000"}));
  const int port = roomd.httpPort;
  const std::string t = SignIn(port);
  ASSERT_FALSE(t.empty());
  Reply lobby = Exchange(port, RawRequest("POST", "/v1/lobbies", t, R"({"name":"Sala","maxPlayers":4})"));
  ASSERT_EQ(lobby.status, 200);
  const std::string id = lobby.Json()["id"];
  const std::string L = "/v1/lobbies", Q = "/v1/lobbies/query", A = "/v1/relay/allocations";
  auto create = [](const std::string& fields) { return "{" + fields + "}"; };
  const std::string okName = R"("name":"Sala",)";
  struct Case {
    std::string method, path, body;
    int status;
  };
  // Some numbers test narrowing: cut to 32 bits, 18446744073709551615 would become -1,
  // -9223372036854775808 would become 0, and allocation 4294967296 would become 0. A malformed
  // code is a 400, while a well-formed one that nobody holds is a 404. Deleting player ffff uses
  // the lobby created above, so there the 404 is about the player.
  const std::vector<Case> cases = {
      {"POST", "/v1/auth/anonymous", "[1]", 400},
      {"POST", "/v1/auth/anonymous", R"({"token":7})", 400},
      {"POST", "/v1/auth/anonymous", R"({"token":"v1.nope"})", 401},
      {"POST", "/v1/auth/anonymous", std::string(40, '[') + std::string(40, ']'), 400},
      {"POST", L, "not json", 400},
      {"POST", L, create(R"("maxPlayers":4)"), 400},
      {"POST", L, create(R"("name":5,"maxPlayers":4)"), 400},
      {"POST", L, create(R"("name":"","maxPlayers":4)"), 400},
      {"POST", L, create(R"("name":")" + std::string(65, 'a') + R"(","maxPlayers":4)"), 400},
      {"POST", L, create(R"("name":"a\u001b[2Jb","maxPlayers":4)"), 400},
      {"POST", L, create(R"("name":"a\nb","maxPlayers":4)"), 400},
      {"POST", L, create(R"("name":"a\u0000b","maxPlayers":4)"), 400},
      {"POST", L, "{\"name\":\"a\xC3\x28\",\"maxPlayers\":4}", 400},
      {"POST", L, create(okName + R"("maxPlayers":"4")"), 400},
      {"POST", L, create(okName + R"("maxPlayers":4.5)"), 400},
      {"POST", L, create(okName + R"("maxPlayers":0)"), 400},
      {"POST", L, create(okName + R"("maxPlayers":101)"), 400},
      {"POST", L, create(okName + R"("maxPlayers":-9223372036854775808)"), 400},
      {"POST", L, create(okName + R"("maxPlayers":18446744073709551615)"), 400},
      {"POST", L, create(okName + R"("maxPlayers":4,"isPrivate":"yes")"), 400},
      {"POST", L, create(okName + R"("maxPlayers":4,"isPrivate":1)"), 400},
      {"POST", L, create(okName + R"("maxPlayers":4,"isPrivate":null)"), 400},
      {"POST", L, create(okName + R"("maxPlayers":4,"data":[])"), 400},
      {"POST", L, create(okName + R"("maxPlayers":4,"data":{"K":"v"})"), 400},
      {"POST", L, create(okName + R"("maxPlayers":4,"data":{"K":{"value":3}})"), 400},
      {"POST", L, create(okName + R"("maxPlayers":4,"data":{"K":{"value":"v","visibility":3}})"), 400},
      {"POST", L, create(okName + R"("maxPlayers":4,"data":{"K":{"value":"v","visibility":"secret"}})"), 400},
      {"POST", L, create(okName + R"("maxPlayers":4,"data":{"K":{"value":"a\u0007"}})"), 400},
      {"POST", L, create(okName + R"("maxPlayers":4,"data":{")" + std::string(33, 'k') + R"(":{"value":"v"}})"), 400},
      {"GET", L + "/ffff", "", 404},
      {"GET", L + "/not-hex", "", 404},
      {"POST", L + "/ffff/join", "", 404},
      {"POST", L + "/join-by-code", "{}", 400},
      {"POST", L + "/join-by-code", R"({"code":12})", 400},
      {"POST", L + "/join-by-code", R"({"code":")" + std::string(33, 'A') + R"("})", 400},
      {"POST", L + "/join-by-code", R"({"code":"NOPE99"})", 404},
      {"POST", Q, R"({"filters":{}})", 400},
      {"POST", Q, R"({"filters":[1]})", 400},
      {"POST", Q, R"({"filters":[{"field":"x","op":"gt","value":"1"}]})", 400},
      {"POST", Q, R"({"filters":[{"field":"name","op":"like","value":"1"}]})", 400},
      {"POST", Q, R"({"filters":[{"field":"name","op":"eq","value":1}]})", 400},
      {"POST", Q, R"({"filters":[{"field":"maxPlayers","op":"gt","value":"many"}]})", 400},
      {"POST", Q, R"({"filters":[{"field":"maxPlayers","op":"contains","value":"1"}]})", 400},
      {"POST", Q, [] {
         // Nine filters that are each valid on their own, so the refusal is about how many there
         // are.
         std::string f = R"({"filters":[)";
         for (int i = 0; i < 9; ++i) f += std::string(i ? "," : "") + R"({"field":"name","op":"eq","value":"a"})";
         return f + "]}";
       }(), 400},
      {"POST", Q, R"({"count":0})", 400},
      {"POST", Q, R"({"count":-1})", 400},
      {"POST", Q, R"({"count":"5"})", 400},
      {"POST", Q, R"({"count":1000})", 400},
      {"POST", Q, R"({"continuationToken":5})", 400},
      {"POST", Q, R"({"continuationToken":"abc"})", 400},
      {"POST", L + "/ffff/heartbeat", "", 404},
      {"DELETE", L + "/ffff", "", 404},
      {"DELETE", L + "/" + id + "/players/ffff", "", 404},
      {"POST", A, "{}", 400},
      {"POST", A, R"({"maxConnections":"4"})", 400},
      {"POST", A, R"({"maxConnections":0})", 400},
      {"POST", A, R"({"maxConnections":101})", 400},
      {"POST", A, R"({"maxConnections":18446744073709551615})", 400},
      {"POST", A + "/4294967296/join-code", "", 404},
      {"POST", A + "/12/join-code", "", 404},
      {"GET", A + "/12/connections", "", 404},
      {"POST", "/v1/relay/join", R"({"joinCode":[]})", 400},
      {"POST", "/v1/relay/join", R"({"joinCode":"NOPE99"})", 404},
      {"PUT", L, "{}", 404},
  };
  for (const Case& c : cases) {
    Reply r = Exchange(port, RawRequest(c.method, c.path, t, c.body));
    EXPECT_EQ(r.status, c.status) << c.method << " " << c.path << " " << c.body << "\n" << r.body;
    // An exception that escapes a handler can be reported by cpp-httplib in a header with this
    // word in its name, which would show library text to the client.
    EXPECT_EQ(r.head.find("EXCEPTION"), std::string::npos) << c.path;
    if (c.status >= 400) {
      const json j = r.Json();
      EXPECT_TRUE(j.is_object() && j["error"].is_string() && j["code"].is_string()) << c.path << " " << r.body;
    }
  }

  // What goes wrong before any route: the framing of the request itself.
  const std::string head = "POST /v1/lobbies/query HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + t + "\r\n";
  struct Raw {
    std::string bytes;
    int status;
  };
  std::string chunks;
  // Chunk sizes are hexadecimal: 1000 is 4096 bytes, and 20 chunks make 81,920. No length is
  // announced, so the limit has to be applied while the chunks arrive.
  for (int i = 0; i < 20; ++i) chunks += "1000\r\n" + std::string(4096, ' ') + "\r\n";
  // The 70000-byte case sends no body at all, so the 413 must come from the header alone. Two
  // lengths, or a length next to chunks, leave it unclear where the request ends, and both are
  // refused. The last case shows that the 400s are not a general refusal of chunked bodies.
  const std::vector<Raw> raws = {
      {head + "Transfer-Encoding: chunked\r\n\r\n" + chunks + "0\r\n\r\n", 413},
      {head + "Content-Length: 70000\r\n\r\n", 413},
      {head + "Content-Length: 2\r\nTransfer-Encoding: chunked\r\n\r\n{}", 400},
      {head + "Content-Length: 2\r\nContent-Length: 3\r\n\r\n{}", 400},
      {head + "Transfer-Encoding: gzip\r\n\r\n", 400},
      {head + "X-Long: " + std::string(20000, 'a') + "\r\n\r\n", 431},
      {head + " folded\r\nContent-Length: 2\r\n\r\n{}", 400},
      {head + "Transfer-Encoding: chunked\r\n\r\nzz\r\n", 400},
      {head + "Transfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n", 200},  // chunks are fine
  };
  for (const Raw& raw : raws) {
    Reply r = Exchange(port, raw.bytes);
    EXPECT_EQ(r.status, raw.status) << raw.bytes.substr(0, 160);
  }
  EXPECT_EQ(roomd.Stop(), 0);
}

TEST(RoomdProcess, APlayerOverItsQuotasLeavesOthersServed) {
  RoomdProcess roomd;
  ASSERT_TRUE(roomd.Start({"--lobbies-per-player", "3", "--allocations-per-player", "3"}));
  const int port = roomd.httpPort;
  // Both players sign in from the same address, so the honest one is served only if the quotas
  // count by player and not by address.
  const std::string greedy = SignIn(port), honest = SignIn(port);
  int lobbies = 0, allocations = 0, refusals = 0;
  // The first 3 of 20 tries succeed for each kind. Each request asks for 100 seats, the most the
  // service accepts, so the quotas hold for the largest rooms too.
  for (int i = 0; i < 20; ++i) {
    Reply l = Exchange(port, RawRequest("POST", "/v1/lobbies", greedy, R"({"name":"Minha","maxPlayers":100})"));
    Reply a = Exchange(port, RawRequest("POST", "/v1/relay/allocations", greedy, R"({"maxConnections":100})"));
    lobbies += l.status == 200;
    allocations += a.status == 200;
    refusals += (l.status == 429) + (a.status == 429);
  }
  EXPECT_EQ(lobbies, 3);
  EXPECT_EQ(allocations, 3);
  EXPECT_GT(refusals, 0);
  Reply mine = Exchange(port, RawRequest("POST", "/v1/lobbies", honest, R"({"name":"Praia","maxPlayers":8})"));
  EXPECT_EQ(mine.status, 200) << mine.body;
  Reply relay = Exchange(port, RawRequest("POST", "/v1/relay/allocations", honest, R"({"maxConnections":8})"));
  EXPECT_EQ(relay.status, 200) << relay.body;
  EXPECT_EQ(roomd.Stop(), 0);
}

// Slow clients cost sockets, not workers: while 50 of them trickle their requests a byte at a
// time and 20 more say nothing, an honest client's requests (sign-in, create, heartbeat,
// query) each take well under a second, the trickling ones are cut off at the request time
// limit, and an address over its connection cap is refused without hurting the others.
TEST(RoomdProcess, SlowClientsDoNotDelayHonestOnes) {
  RoomdProcess roomd;
  ASSERT_TRUE(roomd.Start({"--request-timeout", "2", "--idle-timeout", "2", "--connections-per-address", "20"}));
  const int port = roomd.httpPort;
  std::vector<int> slow, idle;
  for (int i = 0; i < 50; ++i) slow.push_back(Connect(port, "127.0.0." + std::to_string(2 + i % 5)));
  for (int i = 0; i < 20; ++i) idle.push_back(Connect(port, "127.0.0.8"));
  for (int s : slow) ASSERT_GE(s, 0);

  const std::string trickle = "POST /v1/lobbies/query HTTP/1.1\r\nHost: x\r\n";
  const double start = Now();
  std::atomic<bool> done{false};
  // Until the join below, failures must be EXPECTs: an ASSERT would return with the thread still
  // joinable, and its destructor would then end the whole program.
  std::thread slowpoke([&] {
    for (std::size_t i = 0; !done && Now() - start < 3.5; ++i) {
      // One byte every 200 ms makes at most 18 bytes in 3.5 s, so not even the request line is
      // finished. The connections are never quiet for 2 s, which leaves the limit on the whole
      // request to cut them off. MSG_DONTWAIT keeps one stuck socket from holding up the others.
      for (int s : slow) send(s, trickle.data() + i % trickle.size(), 1, MSG_NOSIGNAL | MSG_DONTWAIT);
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  });

  double worst = 0;
  std::string token, id;
  // The first round signs in, the second creates the lobby, and the other eight send a heartbeat
  // and a query each. A step that gives nothing is tried again in the next round.
  for (int round = 0; round < 10; ++round) {
    const double t0 = Now();
    if (token.empty()) {
      token = SignIn(port);
    } else if (id.empty()) {
      id = Exchange(port, RawRequest("POST", "/v1/lobbies", token, R"({"name":"Praia","maxPlayers":8})")).Json()["id"];
    } else {
      EXPECT_EQ(Exchange(port, RawRequest("POST", "/v1/lobbies/" + id + "/heartbeat", token, "")).status, 200);
      EXPECT_EQ(Exchange(port, RawRequest("POST", "/v1/lobbies/query", token, "{}")).status, 200);
    }
    // Later rounds time two requests together, so the bound of 1 s is stricter for each of them.
    worst = std::max(worst, Now() - t0);
    // The pauses add up to 1.5 s. The refusal checked after the loop needs the 20 silent
    // connections still open, before their 2 s idle limit, so more rounds or longer pauses would
    // break it.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
  }
  // Without an id the loop would never have reached the heartbeats and queries, and the timing
  // would prove little.
  EXPECT_FALSE(id.empty());
  EXPECT_LT(worst, 1.0) << "an honest request waited behind slow clients";

  // One address past its cap of 20: refused at once, with a reason.
  Reply refused = Exchange(port, RawRequest("GET", "/v1/version", {}, ""), "127.0.0.8");
  EXPECT_EQ(refused.status, 429);
  EXPECT_EQ(refused.Json()["code"], "too_many_connections");

  // By now (over 2 s) the trickling and the silent connections have been closed.
  while (Now() - start < 3.0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  done = true;
  // The thread must have ended before the sockets are closed below, or it could write to a
  // descriptor number already used for something else.
  slowpoke.join();
  int closed = 0;
  for (int s : slow) {
    char c;
    pollfd p{s, POLLIN, 0};
    // The poll comes first because recv with MSG_DONTWAIT also returns -1 on an open socket with
    // nothing to read, which would look like a close. A byte of answer would make recv return 1
    // and not be counted, so the connections have to end without one.
    closed += poll(&p, 1, 500) > 0 && recv(s, &c, 1, MSG_DONTWAIT) <= 0;
    close(s);
  }
  for (int s : idle) close(s);
  EXPECT_EQ(closed, 50);
  // The address that was refused is served again once its connections are gone, so the cap counts
  // open connections and is not a lasting ban.
  EXPECT_EQ(Exchange(port, RawRequest("GET", "/v1/version", {}, ""), "127.0.0.8").status, 200);
  EXPECT_EQ(roomd.Stop(), 0);
}

TEST(RoomdProcess, TlsWithACertificateMadeOnTheFlyAndAClientThatChecksIt) {
  // Declared before the processes and clients, so it is destroyed after them and the files stay in
  // place while they are in use.
  TempDir dir;
  // Both certificates carry the same names and differ in their keys, so a client that trusts the
  // other one can refuse only because of who signed, not because of the name.
  Certificate good, other;
  ASSERT_TRUE(good.Make(dir.path, "roomd")) << "the openssl tool is needed (scripts/packages.txt)";
  ASSERT_TRUE(other.Make(dir.path, "other"));
  RoomdProcess roomd;
  ASSERT_TRUE(roomd.Start({"--tls-cert", good.cert.string(), "--tls-key", good.key.string()}));
  EXPECT_NE(roomd.firstLine.find("https://127.0.0.1:"), std::string::npos) << roomd.firstLine;

  auto client = [&](const std::string& ca, const std::string& name) {
    eng::services::OnlineServices::Config c;
    c.port = roomd.httpPort;
    c.tls = true;
    c.caFile = ca;
    c.timeoutSeconds = 3;
    // Clients of different names keep separate token files, so a token from one service is not
    // offered to another.
    c.tokenFile = (dir.path / name).string();
    return c;
  };
  {
    eng::Runtime rt;
    // The runtime holds the subsystem and this is only a reference to it, valid while rt lives.
    auto& s = rt.AddSubsystem<eng::services::OnlineServices>(client(good.cert.string(), "good"));
    auto sign = s.SignInAnonymously();
    ASSERT_TRUE(Await(rt, sign));
    ASSERT_TRUE(sign->Ok()) << sign->Error();
    auto alloc = s.CreateAllocation(4);
    ASSERT_TRUE(Await(rt, alloc));
    ASSERT_TRUE(alloc->Ok()) << alloc->Error();
    auto code = s.GetJoinCode(alloc->Result().allocationId);
    // Each step uses the result of the one before: the allocation gives the id, the id gives the
    // join code, and the code goes into the lobby's member data. Result() is therefore read only
    // after Await.
    ASSERT_TRUE(Await(rt, code));
    eng::services::CreateLobbyOptions o;
    o.data["START_KEY"] = {eng::services::DataVisibility::Member, code->Result()};
    auto lobby = s.CreateLobby("Segura", 4, o);
    ASSERT_TRUE(Await(rt, lobby));
    ASSERT_TRUE(lobby->Ok()) << lobby->Error();
    auto beat = s.SendHeartbeatPing(lobby->Result().id);
    ASSERT_TRUE(Await(rt, beat));
    EXPECT_TRUE(beat->Ok()) << beat->Error();  // the kept-alive TLS connection serves again
    // A service that goes away under a kept-alive connection costs calls, not the process.
    RoomdProcess gone;
    ASSERT_TRUE(gone.Start({"--tls-cert", good.cert.string(), "--tls-key", good.key.string()}));
    eng::services::OnlineServices::Config c = client(good.cert.string(), "gone");
    c.port = gone.httpPort;
    auto& s2 = rt.AddSubsystem<eng::services::OnlineServices>(c);
    // Signing in while the service is still up leaves the client with a working session, so the
    // failures that follow come from the service going away.
    ASSERT_TRUE(Await(rt, s2.SignInAnonymously()));
    EXPECT_EQ(gone.Stop(), 0);
    // Several calls, because the first may meet the old connection and later ones have to open a
    // new one. Each must end with an error instead of staying pending.
    for (int i = 0; i < 3; ++i) {
      auto after = s2.CreateLobby("Depois", 4, {});
      ASSERT_TRUE(Await(rt, after));
      EXPECT_FALSE(after->Ok());
    }
  }
  for (const std::string& ca : {other.cert.string(), std::string()}) {
    // Another certificate, or the system's authorities alone: the client refuses this one.
    eng::Runtime rt;
    auto& s = rt.AddSubsystem<eng::services::OnlineServices>(client(ca, "wrong"));
    auto sign = s.SignInAnonymously();
    ASSERT_TRUE(Await(rt, sign));
    EXPECT_FALSE(sign->Ok());
    // A status of 0 means that no HTTP answer was received: the client gave up on the certificate
    // before any exchange.
    EXPECT_EQ(sign->StatusCode(), 0);
    EXPECT_NE(sign->Error().find("could not reach"), std::string::npos) << sign->Error();
  }
  // Clear text to the TLS port gets nowhere, and the service goes on.
  EXPECT_EQ(Exchange(roomd.httpPort, RawRequest("GET", "/v1/version", {}, "")).status, 0);
  httplib::Client tls("https://127.0.0.1:" + std::to_string(roomd.httpPort));
  tls.set_ca_cert_path(good.cert.string());
  tls.enable_server_certificate_verification(true);
  auto version = tls.Get("/v1/version");
  ASSERT_TRUE(version);
  EXPECT_EQ(version->status, 200);
  // The game's version check reads the same page under the same certificate once told to.
  const std::string page = "https://127.0.0.1:" + std::to_string(roomd.httpPort) + "/v1/version";
  // The same page fails first, so the later success is due to the authority named in between.
  EXPECT_FALSE(eng::WebGetBlocking(page, 3).Succeeded());
  eng::TrustAuthorityFor("127.0.0.1", roomd.httpPort, good.cert.string());
  const eng::WebResult checked = eng::WebGetBlocking(page, 3);
  EXPECT_TRUE(checked.Succeeded()) << checked.error;
  // This roomd was started without --latest-version, and the page then says 1.
  EXPECT_EQ(checked.body, "1");
  eng::TrustAuthorityFor("127.0.0.1", roomd.httpPort, "");
  EXPECT_EQ(roomd.Stop(), 0);
}
