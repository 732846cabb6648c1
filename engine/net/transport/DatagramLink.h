#pragma once
// Where DatagramTransport's datagrams travel: the in-memory network for tests, a UDP socket
// to the relay server in real rooms. Unreliable, unordered, may duplicate; the link only
// moves whole datagrams of at most MaxDatagram() bytes between addresses.
#include <cstddef>
#include <chrono>
#include <cstdint>
#include <thread>
#include <span>
#include <string>
#include <vector>

namespace eng {

// Opaque to the transport: a memory network port, a relay connection index, ...
using LinkAddress = std::uint64_t;

class DatagramLink {
 public:
  virtual ~DatagramLink() = default;

  // Opens the link to receive as the server, or to reach the server (whose address it
  // returns). False on failure, with the reason in the log.
  virtual bool OpenServer() = 0;
  virtual bool OpenClient(LinkAddress& server) = 0;
  virtual void Close() = 0;

  virtual void SendTo(LinkAddress to, std::span<const std::uint8_t> datagram, double now) = 0;
  // The next datagram that has arrived by `now`, if any.
  virtual bool Receive(double now, LinkAddress& from, std::vector<std::uint8_t>& datagram) = 0;

  virtual std::size_t MaxDatagram() const = 0;
  virtual std::string Describe() const = 0;

  // A client's link whose far end said the way to the server is gone for good (the relay
  // telling that the room's allocation ended): the transport ends the connection at once
  // instead of waiting for its timeout.
  virtual bool ServerGone() const { return false; }
  // Waits up to `seconds` or until a datagram may be there to receive (sleeps by default).
  virtual void WaitForDatagram(double seconds);
};

inline void DatagramLink::WaitForDatagram(double seconds) {
  if (seconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

}  // namespace eng
