#pragma once
// A redis-server of the test's own: on a free loopback port, its folder a temporary one,
// nothing saved, stopped (and its folder removed) when the object goes. Found on PATH or in
// /usr/bin; when it is not installed, Running() is false and Error() says what to install.
#include <sys/types.h>

#include <string>

namespace game::testing {

class RedisProcess {
 public:
  RedisProcess();
  ~RedisProcess();
  RedisProcess(const RedisProcess&) = delete;
  RedisProcess& operator=(const RedisProcess&) = delete;

  bool Running() const { return pid_ > 0 && port_ > 0; }
  int Port() const { return port_; }
  std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }
  const std::string& Error() const { return error_; }
  // Ends it now (the port stays what it was, with nobody listening).
  void Stop();
  // Stops it and starts a new one, empty, on the same port (a Redis that went away and came
  // back without its data); false when it does not answer.
  bool Restart();
  static std::string FindBinary();

 private:
  bool Answers() const;
  void Launch(int port);
  pid_t pid_ = -1;
  int port_ = 0;
  std::string binary_, dir_, error_;
};

// A file of 32 random bytes for roomd's --secret-file (every instance of a test shares it);
// removed with the object.
class SecretFile {
 public:
  SecretFile();
  ~SecretFile();
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace game::testing
