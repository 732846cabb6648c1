/*
 * Moves datagrams between port queues held in one process. Send draws a datagram's fate and files
 * it in the receiver's queue under a delivery time, and Receive hands out the earliest entry whose
 * time has come. The draws and the endpoint seeds share one generator state, so a run repeats only
 * if the calls that use it come in the same order.
 */
#include "engine/net/transport/MemoryNetwork.h"

namespace eng {

MemoryNetwork::MemoryNetwork(const MemoryNetworkConfig& config)
    : config_(config), rng_(config.seed) {}

void MemoryNetwork::SetConditions(double latency, double jitter, double loss, double duplicate,
                                  double reorder) {
  config_.latency = latency;
  config_.jitter = jitter;
  config_.loss = loss;
  config_.duplicate = duplicate;
  config_.reorder = reorder;
}

std::uint64_t MemoryNetwork::Next() {
  // SplitMix64: the state only moves by a fixed odd step, so it passes through every 64-bit value
  // before repeating. The mixing works on a copy.
  std::uint64_t z = (rng_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

bool MemoryNetwork::Bind(LinkAddress port) {
  if (ports_.count(port)) return false;
  ports_[port];
  return true;
}

LinkAddress MemoryNetwork::BindEphemeral() {
  while (ports_.count(nextEphemeral_)) ++nextEphemeral_;
  LinkAddress port = nextEphemeral_++;
  ports_[port];
  return port;
}

// A block is kept apart in blocked_, so a blocked port that is unbound and bound again is still
// cut off.
void MemoryNetwork::Unbind(LinkAddress port) { ports_.erase(port); }

void MemoryNetwork::SetBlocked(LinkAddress port, bool blocked) {
  if (blocked) {
    blocked_.insert(port);
  } else {
    blocked_.erase(port);
  }
}

double MemoryNetwork::Delay() {
  double delay = config_.latency + config_.jitter * Uniform();
  if (config_.reorder > 0 && Uniform() < config_.reorder) {
    // With latency 0.1 and no jitter a held-back datagram takes 0.2, so one sent less than 0.1
    // later overtakes it.
    delay += config_.latency + config_.jitter * Uniform();
  }
  return delay;
}

void MemoryNetwork::Send(LinkAddress from, LinkAddress to, std::span<const std::uint8_t> datagram,
                         double now) {
  ++stats_.sent;
  if (tap_) tap_(from, to, datagram);
  if (datagram.size() > config_.maxDatagram) {
    ++stats_.oversized;
    return;
  }
  // Draw every random number whatever the outcome, so one lost datagram does not shift the
  // fate of all later ones when a test changes a single condition.
  const bool lost = Uniform() < config_.loss;
  const bool twice = Uniform() < config_.duplicate;
  const double delay = Delay();
  const double delay2 = Delay();
  auto port = ports_.find(to);
  if (lost || port == ports_.end() || blocked_.count(from) || blocked_.count(to)) {
    ++stats_.lost;
    return;
  }
  // The bytes are copied because the span belongs to the caller and delivery comes after this call
  // returns.
  InFlight item{from, {datagram.begin(), datagram.end()}};
  if (twice) {
    ++stats_.duplicated;
    port->second.queue.emplace(std::make_pair(now + delay2, order_++), item);
  }
  port->second.queue.emplace(std::make_pair(now + delay, order_++), std::move(item));
}

bool MemoryNetwork::Receive(LinkAddress at, double now, LinkAddress& from,
                            std::vector<std::uint8_t>& datagram) {
  auto port = ports_.find(at);
  if (port == ports_.end()) return false;
  auto& queue = port->second.queue;
  // The queue is sorted by delivery time, so if its first entry is not due, none is.
  if (queue.empty() || queue.begin()->first.first > now) return false;
  from = queue.begin()->second.from;
  datagram = std::move(queue.begin()->second.bytes);
  queue.erase(queue.begin());
  ++stats_.delivered;
  return true;
}

}  // namespace eng
