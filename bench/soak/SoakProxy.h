#pragma once
// A UDP proxy between clients and one server (the soak's bots and the relay): every client
// address gets an upstream socket of its own, so the server sees each client apart. Each
// datagram, either way, is dropped with a given chance or delivered after a delay drawn
// evenly from [delay - jitter, delay + jitter] (so datagrams overtake each other, as on a
// real network). Runs on a thread of its own.
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace soak {

struct ProxyOptions {
  int serverPort = 0;  // on 127.0.0.1
  double loss = 0.02;
  double delaySeconds = 0.080;
  double jitterSeconds = 0.020;
  std::uint64_t seed = 1;
};

struct ProxyStats {
  std::uint64_t passed = 0, dropped = 0;
};

class UdpProxy {
 public:
  explicit UdpProxy(ProxyOptions options);
  ~UdpProxy();
  // Binds 127.0.0.1 on a free port; false when it cannot.
  bool Start();
  int Port() const { return port_; }
  ProxyStats Stats() const { return {passed_.load(), dropped_.load()}; }

 private:
  void Loop();
  ProxyOptions options_;
  int listen_ = -1, port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<std::uint64_t> passed_{0}, dropped_{0};
  std::thread thread_;
};

}  // namespace soak
