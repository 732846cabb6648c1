/*
 * Runs a server and its clients inside one process on simulated time, so a test can cover minutes
 * of traffic without sleeping. Adding an endpoint also starts its transport, and each step appends
 * the events it polls to that endpoint's list. The harness never clears those lists, so the
 * queries on an endpoint see its whole history. Tests that use Server() or AllConnected() must add
 * the server first, since both rely on it being endpoint 0.
 */
#pragma once
// A server and clients on one MemoryNetwork, stepped in turn with one clock the way the
// runtimes of a test are: every step each endpoint polls all its events, then flushes.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/net/transport/MemoryTransport.h"
#include "tests/engine/net/unit/transport/TestMessages.h"

namespace eng::test {

struct Endpoint {
  std::unique_ptr<MemoryTransport> transport;
  std::vector<TransportEvent> events;

  std::vector<TransportEvent> Of(TransportEventType type) const {
    std::vector<TransportEvent> out;
    for (const auto& e : events) {
      if (e.type == type) out.push_back(e);
    }
    return out;
  }
  std::vector<Bytes> Data(ClientId from, Channel channel) const {
    std::vector<Bytes> out;
    for (const auto& e : events) {
      if (e.type == TransportEventType::Data && e.peer == from && e.channel == channel) {
        out.push_back(e.payload);
      }
    }
    return out;
  }
  std::size_t Count(TransportEventType type, ClientId peer) const {
    std::size_t n = 0;
    for (const auto& e : events) n += e.type == type && e.peer == peer;
    return n;
  }
};

class MemoryHarness {
 public:
  explicit MemoryHarness(const MemoryNetworkConfig& network = {},
                         const MemoryTransportConfig& config = {})
      : network_(network), config_(config) {}

  MemoryNetwork& Network() { return network_; }
  double Now() const { return now_; }
  Endpoint& Server() { return endpoints_.at(0); }
  Endpoint& Client(std::size_t i) { return endpoints_.at(i); }

  // Endpoint 0 is the server, the next ones are clients (started in order).
  Endpoint& AddServer(const MemoryTransportConfig* config = nullptr) {
    auto& e = Add(config);
    // A failed start is recorded rather than asserted, so a test can expect it through Started().
    started_.push_back(e.transport->StartServer());
    return e;
  }
  Endpoint& AddClient(const MemoryTransportConfig* config = nullptr) {
    auto& e = Add(config);
    started_.push_back(e.transport->StartClient());
    return e;
  }
  bool Started(std::size_t i) const { return started_.at(i); }

  void Step() {
    now_ += dt_;
    // The server goes first, so what a client flushes in this step is polled by the server in the
    // next one at the earliest.
    for (auto& e : endpoints_) {
      TransportEvent event;
      while (e.transport->Poll(now_, event)) e.events.push_back(std::move(event));
      e.transport->Flush(now_);
    }
  }
  // Steps until `done` holds or `seconds` of simulated time pass; returns whether it held.
  bool RunUntil(const std::function<bool()>& done, double seconds) {
    const double end = now_ + seconds;
    // The condition is tested before the clock, so one that already holds returns true without a
    // step.
    while (!done()) {
      if (now_ >= end) return false;
      Step();
    }
    return true;
  }
  void RunFor(double seconds) {
    const double end = now_ + seconds;
    while (now_ < end) Step();
  }
  bool AllConnected() {
    for (std::size_t i = 1; i < endpoints_.size(); ++i) {
      if (!endpoints_[i].transport->IsConnected()) return false;
    }
    // Counts Connected events over the whole run, so after a client reconnects the total is too
    // high and this stays false.
    return Server().Of(TransportEventType::Connected).size() == endpoints_.size() - 1;
  }

 private:
  Endpoint& Add(const MemoryTransportConfig* config) {
    // This may reallocate the vector, so an Endpoint reference obtained earlier must not be used
    // after another add. The transports themselves stay where they are.
    endpoints_.push_back(
        Endpoint{std::make_unique<MemoryTransport>(network_, config ? *config : config_), {}});
    return endpoints_.back();
  }

  // Declared before endpoints_, so it outlives the transports built on it.
  MemoryNetwork network_;
  MemoryTransportConfig config_;
  std::vector<Endpoint> endpoints_;
  std::vector<bool> started_;
  double now_ = 0.0;
  double dt_ = 1.0 / 30.0;
};

}  // namespace eng::test
