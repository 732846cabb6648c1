#pragma once
// A connection to Redis for roomd's shared state. Every command is an argument vector (never
// text pasted into a command), so nothing a client sends can change what a command does.
// A lost connection is opened again on the next command; a command that cannot be sent or
// answered comes back as an error reply. Not thread-safe: one connection per user (the pool
// hands them out).
//
//   RedisClient redis({"127.0.0.1", 6379});
//   RedisReply r = redis.Command({"GET", "roomd:l:" + id});
//   RedisReply s = redis.Script(kJoinScript, {prefix, id, player});
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct redisContext;

namespace roomd {

struct RedisEndpoint {
  std::string host = "127.0.0.1";
  int port = 6379;
  std::string password;  // empty: none (from a file, never logged)
  double timeoutSeconds = 2;  // connecting, and each command
};

// Parses "HOST:PORT"; false when it is not one.
bool ParseRedisEndpoint(const std::string& text, RedisEndpoint& out);

struct RedisReply {
  enum class Type { Nil, Status, Error, Integer, String, Array };
  Type type = Type::Nil;
  long long integer = 0;
  std::string text;  // String, Status, Error
  std::vector<RedisReply> elements;

  bool IsError() const { return type == Type::Error; }
  bool IsNil() const { return type == Type::Nil; }
  // A connection error (as opposed to an error Redis answered with).
  bool lost = false;
};

class RedisClient {
 public:
  explicit RedisClient(RedisEndpoint endpoint);
  ~RedisClient();
  RedisClient(const RedisClient&) = delete;
  RedisClient& operator=(const RedisClient&) = delete;

  RedisReply Command(const std::vector<std::string>& args);
  // Runs a Lua script with no KEYS and these ARGV, by its digest once Redis knows it.
  RedisReply Script(const std::string& source, const std::vector<std::string>& args);
  // Whether the last command reached Redis.
  bool Connected() const { return ctx_ != nullptr; }

 private:
  bool Connect();
  void Drop();

  RedisEndpoint endpoint_;
  redisContext* ctx_ = nullptr;
  double retryAt_ = 0;  // after a failed connect, the next try waits a moment
};

// Connections handed to one thread at a time: Take gives one (made on demand), its holder
// returns it when it goes out of scope.
class RedisPool {
 public:
  explicit RedisPool(RedisEndpoint endpoint) : endpoint_(std::move(endpoint)) {}
  class Lease {
   public:
    Lease(RedisPool& pool, std::unique_ptr<RedisClient> c) : pool_(pool), client_(std::move(c)) {}
    ~Lease() { pool_.Return(std::move(client_)); }
    Lease(Lease&&) = default;
    RedisClient* operator->() { return client_.get(); }
    RedisClient& operator*() { return *client_; }

   private:
    RedisPool& pool_;
    std::unique_ptr<RedisClient> client_;
  };
  Lease Take();
  const RedisEndpoint& Endpoint() const { return endpoint_; }

 private:
  void Return(std::unique_ptr<RedisClient> c);
  RedisEndpoint endpoint_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<RedisClient>> idle_;
};

}  // namespace roomd
