#pragma once
// The relay's UDP socket: receives datagrams, hands them to RelayService, sends what it
// answers, and ticks it for time-outs. Runs on its own thread.
#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "apps/roomd/RelayService.h"

namespace roomd {

class RelayServer {
 public:
  RelayServer(RelayService& service, std::mutex& lock);
  ~RelayServer();
  // Binds (port 0 picks a free one); false with a message when it cannot.
  bool Start(const std::string& address, int port, std::string& error);
  void Stop();
  int Port() const { return port_; }

 private:
  void Loop();

  RelayService& service_;
  std::mutex& lock_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace roomd
