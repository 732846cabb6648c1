// Fuzzes what a peer can send us on our own protocol: data datagrams into a session that has
// reliable data in flight (acks, units, fragments, unreliable messages), the connection
// control packets, and the same datagrams into a listening server.
//
// Input: chunks of [u8 flags][u16 length][bytes]. Flag bit 0 stamps the session's kind and
// token over the first bytes, so the fuzzer gets past the token check at once; bit 1 lets
// simulated time pass.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "engine/core/Log.h"
#include "engine/net/transport/MemoryTransport.h"
#include "engine/net/transport/Packets.h"
#include "engine/net/transport/PeerSession.h"
#include "engine/net/wire/ByteReader.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

constexpr std::uint32_t kToken = 0xA5C3F00D;

template <typename Packet>
void RoundTripControl(std::span<const std::uint8_t> d) {
  Packet packet;
  if (eng::DecodePacket(d, packet)) {
    // Strict decoders: an accepted packet encodes back to exactly its bytes.
    Check(eng::EncodePacket(packet) == std::vector<std::uint8_t>(d.begin(), d.end()));
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  eng::Log::SetEcho(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  eng::SessionConfig config;
  config.maxMessageSize = 64 * 1024;
  double now = 0.0;
  eng::PeerSession session(kToken, config, now);
  // Put units on the wire so acks in the input can name real ones.
  for (int i = 0; i < 4; ++i) {
    session.Send(eng::Channel::ReliableOrdered, std::vector<std::uint8_t>(700 * i + 1, 1));
  }
  std::vector<std::vector<std::uint8_t>> out;
  session.Flush(now, out);

  eng::MemoryNetwork network;
  eng::MemoryTransport server(network);
  server.StartServer();
  const eng::LinkAddress stranger = network.BindEphemeral();

  eng::ByteReader chunks({data, size});
  while (!chunks.AtEnd()) {
    const std::uint8_t flags = chunks.ReadU8();
    auto bytes = chunks.ReadSpan(chunks.ReadU16() % 1400);
    if (!chunks.Ok()) break;
    std::vector<std::uint8_t> d(bytes.begin(), bytes.end());
    if ((flags & 1) && d.size() >= 5) {
      d[0] = static_cast<std::uint8_t>(eng::PacketKind::Data);
      for (int i = 0; i < 4; ++i) d[1 + i] = static_cast<std::uint8_t>(kToken >> (8 * i));
    }
    if (flags & 2) now += 0.05 * (flags >> 2);

    if (session.OnDatagram(d, now) == eng::PeerSession::Input::Broken) break;
    eng::Channel channel;
    std::vector<std::uint8_t> message;
    while (session.PopMessage(channel, message)) {
      Check(message.size() <= session.MaxMessageSize(channel));
    }
    out.clear();
    session.Flush(now, out);
    for (const auto& datagram : out) Check(datagram.size() <= config.maxDatagram);

    RoundTripControl<eng::ConnectRequest>(d);
    RoundTripControl<eng::ConnectAccept>(d);
    RoundTripControl<eng::ConnectRefuse>(d);
    RoundTripControl<eng::DisconnectNotice>(d);

    network.Send(stranger, 27015, d, now);
    eng::TransportEvent event;
    while (server.Poll(now, event)) {
      if (event.type == eng::TransportEventType::Data) {
        Check(event.payload.size() <= server.MaxMessageSize(event.channel));
      }
    }
    server.Flush(now);
  }
  return 0;
}
