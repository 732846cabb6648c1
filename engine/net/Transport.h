#pragma once
// The seam between the replication layer and whatever carries its bytes (in-memory network
// for tests, UDP, the relay). A transport moves whole messages on two channels and reports
// connections; it knows nothing of what the messages mean.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace eng {

// A peer as the replication layer names it: the server is 0, clients get 1, 2, ...
using ClientId = std::uint64_t;
inline constexpr ClientId kServerClientId = 0;

enum class Channel : std::uint8_t {
  ReliableOrdered = 0,      // delivered once, in send order, or the peer is disconnected
  UnreliableSequenced = 1,  // may be lost; older than the newest received is dropped
};

enum class TransportEventType : std::uint8_t { Connected, Disconnected, Data };

struct TransportEvent {
  TransportEventType type = TransportEventType::Data;
  ClientId peer = 0;  // on a client, always kServerClientId
  Channel channel = Channel::ReliableOrdered;
  std::vector<std::uint8_t> payload;
};

class Transport {
 public:
  virtual ~Transport() = default;

  // Start listening as the server (host), or connecting to the server. False on failure
  // (port busy, bad address, relay refused); the reason goes to the log.
  virtual bool StartServer() = 0;
  virtual bool StartClient() = 0;
  virtual void Shutdown() = 0;

  // Queues a message to a peer (a client sends to kServerClientId). Messages bigger than
  // MaxMessageSize are refused with a log line and false.
  virtual bool Send(ClientId to, Channel channel, std::span<const std::uint8_t> message) = 0;
  // Drops a client (server side). Its Disconnected event follows from the next Poll, like
  // any other disconnect, so cleanup has one path.
  virtual void DisconnectPeer(ClientId peer) = 0;
  // Pumps the transport (sockets, resends, simulated latency) at `realTime` seconds and
  // returns the next event, if any. Called until it returns false every network frame.
  virtual bool Poll(double realTime, TransportEvent& out) = 0;
  // Sends what was queued (called once per network tick, after the messages of the tick).
  virtual void Flush(double realTime) = 0;
  // Waits up to `seconds` (a program's idle time before its next frame), taking in and
  // answering what arrives meanwhile so the socket never fills up between frames; the events
  // it takes in come out of the next Polls. By default it just sleeps.
  virtual void WaitForInput(double realTime, double seconds);

  // The largest message Send accepts on `channel`, and the payload that fits one datagram
  // (the replication layer batches a tick's messages up to it).
  virtual std::size_t MaxMessageSize(Channel channel) const = 0;
  virtual std::size_t DatagramPayload() const = 0;

  // Bytes and datagrams put on the wire so far (headers included), for measurements.
  struct Stats {
    std::uint64_t bytesSent = 0, bytesReceived = 0;
    std::uint64_t datagramsSent = 0, datagramsReceived = 0;
    std::uint64_t dropped = 0;  // malformed, unknown or oversized input thrown away
  };
  virtual Stats GetStats() const = 0;
  virtual std::string Describe() const = 0;
};

}  // namespace eng
