#pragma once
// An in-process datagram network for tests: the one thing the runtimes of a test share.
// Addresses are ports. Each datagram gets a delivery time from the sender's clock plus the
// configured latency and jitter, and may be lost, duplicated or held back (reordered), all
// drawn from one seeded generator so a test is the same every run. A receiver sees a
// datagram once its own clock reaches the delivery time; runtimes stepped in turn with equal
// clocks therefore see a consistent network.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <span>
#include <vector>

#include "engine/net/transport/DatagramLink.h"

namespace eng {

struct MemoryNetworkConfig {
  double latency = 0.0;    // one way, seconds
  double jitter = 0.0;     // extra delay drawn uniformly from [0, jitter]
  double loss = 0.0;       // probability a datagram never arrives
  double duplicate = 0.0;  // probability it arrives twice (each copy with its own delay)
  double reorder = 0.0;    // probability it is held back by a further latency + jitter
  std::uint64_t seed = 1;
  std::size_t maxDatagram = 1200;  // bigger datagrams are dropped, like an MTU
};

class MemoryNetwork {
 public:
  static constexpr LinkAddress kFirstEphemeralPort = 49152;

  explicit MemoryNetwork(const MemoryNetworkConfig& config = {});

  const MemoryNetworkConfig& Config() const { return config_; }
  // Changes the conditions from now on (datagrams already in flight keep their fate).
  void SetConditions(double latency, double jitter, double loss, double duplicate = 0.0,
                     double reorder = 0.0);

  // False if the port is taken.
  bool Bind(LinkAddress port);
  // A free port from the ephemeral range.
  LinkAddress BindEphemeral();
  // Frees the port; datagrams waiting for it are thrown away.
  void Unbind(LinkAddress port);
  bool IsBound(LinkAddress port) const { return ports_.count(port) != 0; }

  // Datagrams to an unbound port are lost, as with UDP.
  void Send(LinkAddress from, LinkAddress to, std::span<const std::uint8_t> datagram, double now);
  bool Receive(LinkAddress at, double now, LinkAddress& from, std::vector<std::uint8_t>& datagram);

  // Cuts (or restores) all traffic to and from a port, to test timeouts.
  void SetBlocked(LinkAddress port, bool blocked);

  // Sees every datagram handed to the network, before its fate is drawn (tests capture
  // real traffic with it to replay or mangle).
  using Tap = std::function<void(LinkAddress from, LinkAddress to, std::span<const std::uint8_t>)>;
  void SetTap(Tap tap) { tap_ = std::move(tap); }

  // A deterministic seed for an endpoint's own random numbers.
  std::uint64_t NextSeed() { return Next() | 1; }

  struct Stats {
    std::uint64_t sent = 0, delivered = 0, lost = 0, duplicated = 0, oversized = 0;
  };
  const Stats& GetStats() const { return stats_; }

 private:
  struct InFlight {
    LinkAddress from;
    std::vector<std::uint8_t> bytes;
  };
  struct Port {
    // Ordered by delivery time, then by send order, so equal times stay first-in-first-out.
    std::multimap<std::pair<double, std::uint64_t>, InFlight> queue;
  };

  std::uint64_t Next();
  double Uniform() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }
  double Delay();

  MemoryNetworkConfig config_;
  std::uint64_t rng_;
  std::uint64_t order_ = 0;
  std::map<LinkAddress, Port> ports_;
  std::set<LinkAddress> blocked_;
  LinkAddress nextEphemeral_ = kFirstEphemeralPort;
  Tap tap_;
  Stats stats_;
};

}  // namespace eng
