#pragma once
// Shared by the replication fuzz targets: a runtime whose network manager talks to a
// scripted transport, and a networked component with one field or call of every kind.
#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/net/NetworkBehaviour.h"
#include "engine/net/NetworkList.h"
#include "engine/net/NetworkManager.h"
#include "engine/net/NetworkObject.h"
#include "engine/net/NetworkVariable.h"
#include "engine/net/Rpc.h"
#include "engine/net/wire/ByteWriter.h"

namespace eng::fuzz {

class ScriptTransport final : public Transport {
 public:
  std::deque<TransportEvent> inbox;
  bool StartServer() override { return true; }
  bool StartClient() override { return true; }
  void Shutdown() override { inbox.clear(); }
  bool Send(ClientId, Channel, std::span<const std::uint8_t>) override { return true; }
  void DisconnectPeer(ClientId) override {}
  bool Poll(double, TransportEvent& out) override {
    if (inbox.empty()) return false;
    out = std::move(inbox.front());
    inbox.pop_front();
    return true;
  }
  void Flush(double) override {}
  std::size_t MaxMessageSize(Channel) const override { return 256 * 1024; }
  std::size_t DatagramPayload() const override { return 1200; }
  Stats GetStats() const override { return {}; }
  std::string Describe() const override { return "script"; }

  void Deliver(ClientId peer, std::vector<std::uint8_t> payload) {
    TransportEvent ev;
    ev.type = TransportEventType::Data;
    ev.peer = peer;
    ev.payload = std::move(payload);
    inbox.push_back(std::move(ev));
  }
  void Connect(ClientId peer) {
    TransportEvent ev;
    ev.type = TransportEventType::Connected;
    ev.peer = peer;
    inbox.push_back(std::move(ev));
  }
};

struct Record {
  Vec3 position;
  float rotation = 0;
  std::uint64_t id = 0;
  template <typename S>
  void Serialize(S& s) {
    s(position);
    s(rotation);
    s.Packed(id);
  }
  bool operator==(const Record&) const = default;
};

class Everything : public NetworkBehaviour {
 public:
  using R = NetworkReadPermission;
  using W = NetworkWritePermission;
  NetworkVariable<bool> b{this, false, R::Everyone, W::Owner};
  NetworkVariable<std::int8_t> i8{this, 0, R::Everyone, W::Owner};
  NetworkVariable<std::uint16_t> u16{this, 0, R::Owner, W::Owner};
  NetworkVariable<std::int64_t> i64{this, 0, R::Everyone, W::Server};
  NetworkVariable<float> f{this, 1, R::Everyone, W::Owner};
  NetworkVariable<Vec3> v{this, {}, R::Everyone, W::Owner};
  NetworkVariable<Quat> q{this, {}, R::Everyone, W::Owner};
  NetworkVariable<Rgba> c{this, {}, R::Everyone, W::Owner};
  NetworkVariable<FixedString32> s32{this, FixedString32("a"), R::Everyone, W::Owner};
  NetworkVariable<FixedString512> s512{this, {}, R::Everyone, W::Owner};
  NetworkVariable<Record> rec{this, {}, R::Everyone, W::Owner, NetworkSendMode::LatestPerTick};
  NetworkList<int> list{this, R::Everyone, W::Owner, {}, 64};
  ServerRpc<Packed<std::uint64_t>, Vec3, std::string> Call{this, [this](std::uint64_t, Vec3, const std::string&,
                                                                        RpcParams) { ++calls; }};
  ServerRpc<bool> OwnerCall{this, [this](bool) { ++calls; }, {.RequireOwnership = true}};
  ClientRpc<Quat, Packed<std::uint16_t>> Back{this, [this](Quat, std::uint16_t) { ++calls; }};
  int calls = 0;
};

inline void RegisterTemplates(Runtime& rt) {
  RegisterNetworkTemplate(rt.Templates(), "Thing", [](GameObject& root) {
    root.AddComponent<Everything>();
    GameObject& child = root.GetRuntime().CreateObject("Child", &root.GetTransform());
    child.AddComponent<Everything>();
  });
}

// The input as a series of transport payloads: a length byte (0 = the rest of the input)
// and that many bytes, repeated. A chunk whose first byte is odd goes out as it is (batch
// header and framing included); otherwise the rest of it is one message wrapped in a valid
// end-of-tick batch, so most inputs reach the message decoders.
inline std::vector<std::vector<std::uint8_t>> SplitInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::vector<std::uint8_t>> out;
  std::size_t i = 0;
  while (i < size && out.size() < 64) {
    std::size_t n = data[i++];
    if (n == 0 || n > size - i) n = size - i;
    std::span<const std::uint8_t> chunk(data + i, n);
    i += n;
    if (!chunk.empty() && (chunk[0] & 1)) {
      out.emplace_back(chunk.begin() + 1, chunk.end());
    } else {
      ByteWriter w;
      w.WriteU8(1);  // end of tick
      w.WriteByteString(chunk.empty() ? chunk : chunk.subspan(1));
      out.push_back(w.Take());
    }
  }
  return out;
}

}  // namespace eng::fuzz
