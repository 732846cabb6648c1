// Fuzzes what reaches a room through the relay: datagrams at a peer's relay socket (anything
// at all, which must fail to open unless sealed with the connection's key), and datagrams the
// relay did seal, whose header and plaintext the input chooses, on their way through the
// relay link's unpacking into a hosting and a joining room transport.
//
// Input: chunks of [u8 flags][u16 length][bytes].
//   flags bit 0: the bytes are a raw datagram from the network;
//   otherwise they are sealed first: kind u8, connection u16, sequence u16 (added to a
//   running sequence, or taken as it is with bit 1), then the plaintext.
//   flags bit 2: to the hosting transport (else the joining one); bit 3: time passes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <span>
#include <vector>

#include "engine/core/Log.h"
#include "engine/net/transport/DatagramTransport.h"
#include "engine/net/wire/ByteReader.h"
#include "engine/services/RelayLink.h"
#include "engine/services/RelayProtocol.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// A link that hands the transport what the test gives it.
class QueueLink final : public eng::DatagramLink {
 public:
  struct Item {
    eng::LinkAddress from;
    std::vector<std::uint8_t> bytes;
  };
  std::deque<Item> in;
  bool gone = false;

  bool OpenServer() override { return true; }
  bool OpenClient(eng::LinkAddress& server) override {
    server = eng::relay::kHostConnection;
    return true;
  }
  void Close() override {}
  void SendTo(eng::LinkAddress, std::span<const std::uint8_t>, double) override {}
  bool Receive(double, eng::LinkAddress& from, std::vector<std::uint8_t>& datagram) override {
    if (in.empty()) return false;
    from = in.front().from;
    datagram = std::move(in.front().bytes);
    in.pop_front();
    return true;
  }
  std::size_t MaxDatagram() const override { return eng::relay::kMaxPayload; }
  std::string Describe() const override { return "fuzz link"; }
  bool ServerGone() const override { return gone; }
};

const eng::relay::Key& TheKey() {
  static const eng::relay::Key key = [] {
    eng::relay::Key k{};
    for (std::size_t i = 0; i < k.size(); ++i) k[i] = static_cast<unsigned char>(i * 7 + 1);
    return k;
  }();
  return key;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  eng::Log::SetEcho(false);
  Check(eng::relay::InitCrypto());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr std::uint32_t kAllocation = 0x1234;
  eng::DatagramTransportConfig config;
  config.seed = 9;
  auto hostLink = std::make_unique<QueueLink>();
  auto clientLink = std::make_unique<QueueLink>();
  QueueLink* hostIn = hostLink.get();
  QueueLink* clientIn = clientLink.get();
  eng::DatagramTransport host(std::move(hostLink), config);
  eng::DatagramTransport client(std::move(clientLink), config);
  Check(host.StartServer());
  Check(client.StartClient());
  eng::relay::ReplayWindow hostWindow, clientWindow;
  bool closed = false;
  std::uint64_t sequence = 1;
  double now = 0;

  eng::ByteReader chunks({data, size});
  while (chunks.Remaining() >= 3) {
    const std::uint8_t flags = chunks.ReadU8();
    const std::uint16_t length = chunks.ReadU16();
    const std::span<const std::uint8_t> bytes = chunks.ReadSpan(std::min<std::size_t>(length, chunks.Remaining()));
    const bool toHost = flags & 4;
    if (flags & 8) now += 0.25;
    std::vector<std::uint8_t> datagram;
    if (flags & 1) {
      datagram.assign(bytes.begin(), bytes.end());
    } else {
      eng::ByteReader r(bytes);
      eng::relay::Header h;
      h.kind = static_cast<eng::relay::Kind>(r.ReadU8());
      h.allocation = kAllocation;
      h.connection = r.ReadU16();
      const std::uint16_t step = r.ReadU16();
      if (!r.Ok()) continue;
      h.sequence = (flags & 2) ? step : (sequence += step);
      const std::span<const std::uint8_t> plain = r.ReadSpan(r.Remaining());
      if (!eng::relay::Seal(h, eng::relay::Direction::FromRelay, TheKey(), plain, datagram)) {
        Check(eng::relay::kHeaderSize + plain.size() + eng::relay::kTagSize > eng::relay::kMaxDatagram);
        continue;
      }
    }
    // What the relay link does with a datagram at its socket.
    eng::relay::Header h;
    std::vector<std::uint8_t> plain;
    eng::relay::Header peeked;
    const bool peek = eng::relay::PeekHeader(datagram, peeked);
    if (!eng::relay::Open(datagram, eng::relay::Direction::FromRelay, TheKey(), h, plain)) continue;
    Check(peek && peeked.sequence == h.sequence && peeked.kind == h.kind);
    if (flags & 1) std::abort();  // raw bytes never authenticate
    const std::uint16_t connection = toHost ? eng::relay::kHostConnection : 1;
    eng::relay::ReplayWindow& window = toHost ? hostWindow : clientWindow;
    if (h.allocation != kAllocation || h.connection != connection || !window.Accept(h.sequence)) continue;
    Check(!window.Accept(h.sequence));  // each sequence once
    eng::LinkAddress from = 0;
    std::vector<std::uint8_t> payload;
    bool malformed = false;
    if (!eng::services::RelayLink::Unpack(toHost, h, plain, from, payload, closed, malformed)) {
      if (!toHost) clientIn->gone = closed;
      continue;
    }
    Check(!malformed && payload.size() <= eng::relay::kMaxPayload);
    (toHost ? hostIn : clientIn)->in.push_back({from, std::move(payload)});
    eng::TransportEvent e;
    while (host.Poll(now, e)) {
    }
    while (client.Poll(now, e)) {
    }
    host.Flush(now);
    client.Flush(now);
  }
  return 0;
}
