/*
 * Runs commands and scripts on Redis over blocking hiredis connections and copies the answers into
 * RedisReply values. Command connects when needed, sends, and converts; Script is built on it. A
 * reply with `lost` set means the connection failed, while an error without it came from Redis
 * itself. RedisPool lends clients out under a lock that covers its idle list and not the network
 * calls; a client has no lock, so one thread at a time may use it.
 */
#include "apps/roomd/RedisClient.h"

#include <sys/socket.h>

#include <hiredis.h>
#include <openssl/evp.h>

#include <charconv>
#include <chrono>

#include "apps/roomd/Codes.h"

namespace roomd {
namespace {
// Steady time: setting the system clock does not stretch or cut the retry pause.
double Now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Splits into whole seconds and microseconds: 2.5 gives 2 and 500000.
timeval TimevalOf(double seconds) {
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(seconds);
  tv.tv_usec = static_cast<suseconds_t>((seconds - static_cast<double>(tv.tv_sec)) * 1e6);
  return tv;
}

// Copies deeply, arrays by recursion, so the hiredis reply can be freed right after. Text is
// copied by length and may hold zero bytes. Nil and unlisted types keep the default type.
RedisReply Convert(const redisReply* r) {
  RedisReply out;
  if (!r) return out;
  switch (r->type) {
    case REDIS_REPLY_STRING: out.type = RedisReply::Type::String; out.text.assign(r->str, r->len); break;
    case REDIS_REPLY_STATUS: out.type = RedisReply::Type::Status; out.text.assign(r->str, r->len); break;
    case REDIS_REPLY_ERROR: out.type = RedisReply::Type::Error; out.text.assign(r->str, r->len); break;
    case REDIS_REPLY_INTEGER: out.type = RedisReply::Type::Integer; out.integer = r->integer; break;
    case REDIS_REPLY_ARRAY:
      out.type = RedisReply::Type::Array;
      for (std::size_t i = 0; i < r->elements; ++i) out.elements.push_back(Convert(r->element[i]));
      break;
    default: break;
  }
  return out;
}

RedisReply Lost(const std::string& why) {
  RedisReply r;
  r.type = RedisReply::Type::Error;
  r.text = why;
  r.lost = true;
  return r;
}

// SHA-1 of a script's text: the name Redis knows a loaded script by (a name, not a secret).
std::string Sha1Hex(const std::string& text) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(text.data(), text.size(), out, &n, EVP_sha1(), nullptr);
  return HexOf(out, n);
}
}  // namespace

bool ParseRedisEndpoint(const std::string& text, RedisEndpoint& out) {
  // Splits at the last colon: in "localhost:6379" it is at 9, and the port starts at 10. `out` is
  // written only once everything has passed.
  const auto colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 >= text.size()) return false;
  const std::string host = text.substr(0, colon);
  for (char c : host)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-'))
      return false;
  int port = 0;
  const char* b = text.data() + colon + 1;
  const char* e = text.data() + text.size();
  auto [p, ec] = std::from_chars(b, e, port);
  if (ec != std::errc() || p != e || port < 1 || port > 65535) return false;
  out.host = host;
  out.port = port;
  return true;
}

RedisClient::RedisClient(RedisEndpoint endpoint) : endpoint_(std::move(endpoint)) {}
RedisClient::~RedisClient() { Drop(); }

void RedisClient::Drop() {
  if (ctx_) redisFree(ctx_);
  ctx_ = nullptr;
}

bool RedisClient::Connect() {
  // A kept connection Redis closed meanwhile (it restarted, or dropped idle clients) reads
  // as end of file: open a new one before sending, so no command is lost on it.
  if (ctx_) {
    char byte = 0;
    // Zero means end of file. A healthy idle connection gives -1 at once, as MSG_DONTWAIT does not
    // block, and MSG_PEEK leaves any waiting byte for hiredis.
    if (::recv(ctx_->fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) != 0) return true;
    Drop();
  }
  const double now = Now();
  // During the pause after a failed attempt, fail at once instead of trying again.
  if (now < retryAt_) return false;
  ctx_ = redisConnectWithTimeout(endpoint_.host.c_str(), endpoint_.port, TimevalOf(endpoint_.timeoutSeconds));
  if (!ctx_ || ctx_->err) {
    Drop();
    retryAt_ = now + 0.2;
    return false;
  }
  // The timeout given at connect covers connecting; this one covers each later read and write.
  redisSetTimeout(ctx_, TimevalOf(endpoint_.timeoutSeconds));
  redisEnableKeepAlive(ctx_);
  if (!endpoint_.password.empty()) {
    const char* argv[] = {"AUTH", endpoint_.password.c_str()};
    const std::size_t len[] = {4, endpoint_.password.size()};
    auto* r = static_cast<redisReply*>(redisCommandArgv(ctx_, 2, argv, len));
    // Redis accepts AUTH with a status reply; a wrong password gives an error reply, and a broken
    // connection gives null.
    const bool ok = r && r->type == REDIS_REPLY_STATUS;
    if (r) freeReplyObject(r);
    if (!ok) {
      Drop();
      retryAt_ = now + 1;
      return false;
    }
  }
  return true;
}

RedisReply RedisClient::Command(const std::vector<std::string>& args) {
  if (!Connect()) return Lost("redis unreachable");
  std::vector<const char*> argv;
  std::vector<std::size_t> lens;
  argv.reserve(args.size());
  lens.reserve(args.size());
  for (auto& a : args) {
    argv.push_back(a.data());
    lens.push_back(a.size());
  }
  auto* r = static_cast<redisReply*>(redisCommandArgv(ctx_, static_cast<int>(args.size()), argv.data(), lens.data()));
  if (!r) {
    // The connection broke (or timed out); the next command opens a new one.
    Drop();
    // Redis may have run the command before the connection broke, so it is not sent again here.
    return Lost("redis connection lost");
  }
  RedisReply out = Convert(r);
  freeReplyObject(r);
  return out;
}

RedisReply RedisClient::Script(const std::string& source, const std::vector<std::string>& args) {
  const std::string sha = Sha1Hex(source);
  // "0" is the number of keys, so the script sees all of `args` in ARGV.
  std::vector<std::string> call = {"EVALSHA", sha, "0"};
  call.insert(call.end(), args.begin(), args.end());
  RedisReply r = Command(call);
  // NOSCRIPT means nothing has run, so sending again cannot apply a change twice. EVAL also caches
  // the script, and the next EVALSHA finds it.
  if (r.IsError() && !r.lost && r.text.rfind("NOSCRIPT", 0) == 0) {
    call[0] = "EVAL";
    call[1] = source;
    r = Command(call);
  }
  return r;
}

RedisPool::Lease RedisPool::Take() {
  std::lock_guard g(mutex_);
  // A new client connects at its first command, so no network wait happens under the lock.
  if (idle_.empty()) return Lease(*this, std::make_unique<RedisClient>(endpoint_));
  auto c = std::move(idle_.back());
  idle_.pop_back();
  return Lease(*this, std::move(c));
}

void RedisPool::Return(std::unique_ptr<RedisClient> c) {
  if (!c) return;
  std::lock_guard g(mutex_);
  // Keeps at most 16 idle clients. One beyond that is destroyed with the parameter `c`, which
  // closes its connection.
  if (idle_.size() < 16) idle_.push_back(std::move(c));
}

}  // namespace roomd
