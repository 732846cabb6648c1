// Runs of field changes, re-coded for the wire. At each tick, before a peer's messages go
// out, every run of consecutive FieldChange messages becomes FieldChanges messages: the same
// changes, in the same order, with the framing, the type byte and the address of each one
// replaced by a one-byte header per object (the id as a delta from the previous object, and
// a bit saying that its fields are the same as the previous object's). A crowd's 16-byte
// pose records then cost 17 bytes each instead of 21.
//
// Fields that opt in (NetworkFieldBase::SetDeltaCoded) go further: each change is sent as the
// bytes that differ from the previous change sent to that peer (a bit mask, then only those
// bytes), when that is shorter. The stream to a peer is reliable and ordered, so the previous
// change sent is the one the peer has applied last; both ends keep it per (object, behaviour,
// field), the sender forgets it when the object leaves the peer (despawn, hide), and a change
// with nothing to code against is sent whole. The receiver rebuilds every change to the very
// bytes the sender had and applies it exactly as a FieldChange (permissions, rules and all).
#include <algorithm>
#include <bit>
#include <cstring>

#include "engine/net/NetworkBehaviour.h"
#include "engine/net/NetworkManager.h"
#include "engine/net/NetworkObject.h"
#include "engine/net/NetworkVariable.h"
#include "engine/net/replication/Protocol.h"

namespace eng {

using namespace replication;

namespace {

// Fields longer than this are never kept to code against.
constexpr std::size_t kMaxCodedBytes = 64;
constexpr std::size_t kMaxLayoutFields = 64;

struct Change {
  std::uint64_t behaviour = 0, field = 0;
  std::span<const std::uint8_t> payload;
  bool coded = false;  // the field asks to be coded against its last change
};

struct LayoutEntry {
  std::uint64_t behaviour = 0, field = 0, length = 0;
  bool operator==(const LayoutEntry&) const = default;
};

std::size_t MaskBytes(std::size_t n) { return (n + 7) / 8; }

// The bytes of `now` that differ from `before`: a mask (bit i of byte i / 8), then those
// bytes; into `out` (room for kMaxCodedBytes / 8 + kMaxCodedBytes), returning the length.
std::size_t CodeDelta(std::span<const std::uint8_t> before, std::span<const std::uint8_t> now, std::uint8_t* out) {
  const std::size_t n = now.size(), maskBytes = MaskBytes(n);
  std::memset(out, 0, maskBytes);
  std::size_t at = maskBytes;
  for (std::size_t i = 0; i < n; ++i)
    if (now[i] != before[i]) {
      out[i / 8] |= static_cast<std::uint8_t>(1u << (i % 8));
      out[at++] = now[i];
    }
  return at;
}

}  // namespace

void NetworkManager::PackFieldRuns(Peer& peer) {
  const std::span<const std::uint8_t> data = peer.out.Data();
  // A FieldChanges message stays well inside a datagram, so the tick still packs tightly.
  const std::size_t limit = transport_ ? std::max<std::size_t>(transport_->DatagramPayload(), 64) - 8 : 1024;
  ByteWriter& out = packScratch_;
  out.Clear();
  std::vector<std::uint32_t> ends;
  ends.reserve(peer.ends.size());

  // The FieldChanges message being built, and the group of one object's changes.
  ByteWriter& msg = packMessage_;
  msg.Clear();
  bool msgOpen = false;
  std::uint64_t lastId = 0;
  LayoutEntry lastLayout[kMaxLayoutFields], layout[kMaxLayoutFields];
  std::size_t lastCount = 0;
  std::uint64_t groupId = 0;
  Change group[kMaxLayoutFields];
  std::size_t count = 0;
  FieldBaseline* baseline[kMaxLayoutFields];
  bool keep[kMaxLayoutFields], deltaOf[kMaxLayoutFields];
  // The coded form of each change that is sent coded.
  std::uint8_t coded[kMaxLayoutFields][kMaxCodedBytes / 8 + kMaxCodedBytes];
  std::size_t codedSize[kMaxLayoutFields];
  auto closeMessage = [&] {
    if (!msgOpen) return;
    msgOpen = false;
    out.WritePackedU64(msg.Size() + 1);
    out.WriteU8(static_cast<std::uint8_t>(Msg::FieldChanges));
    out.WriteBytes(msg.Data());
    ends.push_back(static_cast<std::uint32_t>(out.Size()));
    msg.Clear();
    lastId = 0;
    lastCount = 0;
  };
  auto encodeGroup = [&] {
    const bool same = count == lastCount && std::equal(layout, layout + count, lastLayout);
    bool anyDelta = false;
    for (std::size_t k = 0; k < count; ++k) anyDelta = anyDelta || deltaOf[k];
    msg.WritePackedU64((ZigZagEncode(static_cast<std::int64_t>(groupId - lastId)) << 2) | (same ? 2u : 0u) |
                       (anyDelta ? 1u : 0u));
    if (!same) {
      msg.WritePackedU64(count);
      for (std::size_t k = 0; k < count; ++k) {
        msg.WritePackedU64(layout[k].behaviour);
        msg.WritePackedU64(layout[k].field);
        msg.WritePackedU64(layout[k].length);
      }
    }
    if (anyDelta && count > 1) {
      for (std::size_t i = 0; i < MaskBytes(count); ++i) {
        std::uint8_t bits = 0;
        for (std::size_t k = i * 8; k < std::min(count, i * 8 + 8); ++k)
          if (deltaOf[k]) bits |= static_cast<std::uint8_t>(1u << (k % 8));
        msg.WriteU8(bits);
      }
    }
    for (std::size_t k = 0; k < count; ++k) {
      if (deltaOf[k])
        msg.WriteBytes(std::span<const std::uint8_t>(coded[k], codedSize[k]));
      else
        msg.WriteBytes(group[k].payload);
    }
  };
  auto closeGroup = [&] {
    if (count == 0) return;
    // Which changes are coded against the last one sent (opted in, kept, shorter that way).
    for (std::size_t k = 0; k < count; ++k) {
      const Change& c = group[k];
      layout[k] = {c.behaviour, c.field, c.payload.size()};
      keep[k] = c.coded && c.payload.size() <= kMaxCodedBytes;
      deltaOf[k] = false;
      baseline[k] = nullptr;
      if (!keep[k] && peer.sentBaselines.empty()) continue;
      auto it = peer.sentBaselines.find(FieldStream{groupId, c.behaviour, c.field});
      if (!keep[k]) {
        if (it != peer.sentBaselines.end()) peer.sentBaselines.erase(it);
        continue;
      }
      if (it == peer.sentBaselines.end()) continue;
      baseline[k] = &it->second;
      if (it->second.size == c.payload.size()) {
        codedSize[k] = CodeDelta(std::span<const std::uint8_t>(it->second.bytes.data(), it->second.size), c.payload, coded[k]);
        deltaOf[k] = codedSize[k] < c.payload.size();
      }
    }
    const std::size_t before = msg.Size();
    encodeGroup();
    if (before > 0 && msg.Size() > limit) {
      // Too big for this message: the message ends without it and the group starts the next.
      msg.Truncate(before);
      closeMessage();
      encodeGroup();
    }
    msgOpen = true;
    lastId = groupId;
    std::copy(layout, layout + count, lastLayout);
    lastCount = count;
    for (std::size_t k = 0; k < count; ++k) {
      if (!keep[k]) continue;
      const Change& c = group[k];
      FieldBaseline& b = baseline[k] ? *baseline[k] : peer.sentBaselines[FieldStream{groupId, c.behaviour, c.field}];
      b.size = static_cast<std::uint8_t>(c.payload.size());
      if (!c.payload.empty()) std::memcpy(b.bytes.data(), c.payload.data(), c.payload.size());
    }
    count = 0;
  };

  std::size_t start = 0;
  for (std::size_t m = 0; m < peer.ends.size(); ++m) {
    const std::uint32_t end = peer.ends[m];
    const std::uint8_t kind = m < peer.kinds.size() ? peer.kinds[m] : 0;
    ByteReader r(data.subspan(start, end - start));
    const std::uint64_t length = r.ReadPackedU64();
    const std::uint8_t type = r.ReadU8();
    const std::size_t bodyAt = end - static_cast<std::size_t>(length - 1);
    bool field = false;
    if (r.Ok() && kind != 0 && type == static_cast<std::uint8_t>(Msg::FieldChange)) {
      const std::uint64_t id = r.ReadPackedU64();
      const std::uint64_t beh = r.ReadPackedU64();
      const std::uint64_t index = r.ReadPackedU64();
      if (r.Ok() && id != 0) {
        if (count > 0 && (id != groupId || count >= kMaxLayoutFields)) closeGroup();
        groupId = id;
        group[count++] = {beh, index, r.ReadSpan(r.Remaining()), kind == 2};
        field = true;
      }
    }
    if (!field) {
      closeGroup();
      closeMessage();
      // An object leaving this peer: what was sent of it is forgotten (a later show starts whole).
      if (r.Ok() && type == static_cast<std::uint8_t>(Msg::Despawn) && !peer.sentBaselines.empty()) {
        ByteReader b(data.subspan(bodyAt, end - bodyAt));
        const std::uint64_t id = b.ReadPackedU64();
        std::erase_if(peer.sentBaselines, [id](const auto& e) { return e.first.object == id; });
      }
      out.WriteBytes(data.subspan(start, end - start));
      ends.push_back(static_cast<std::uint32_t>(out.Size()));
    }
    start = end;
  }
  closeGroup();
  closeMessage();
  std::swap(peer.out, out);
  peer.ends = std::move(ends);
  peer.kinds.assign(peer.ends.size(), 0);
}

void NetworkManager::ApplyFieldChanges(ClientId from, ByteReader& in) {
  Peer* peer = FindPeer(from);
  if (!peer) return;
  // Decoded whole first: a message is applied only once it decoded completely.
  struct Decoded {
    std::uint64_t id, behaviour, field;
    std::size_t at, length;  // in `bytes`
  };
  std::vector<Decoded> changes;
  std::vector<std::uint8_t> bytes;
  std::vector<LayoutEntry> layout;
  std::uint64_t lastId = 0;
  while (in.Remaining() > 0) {
    const std::uint64_t header = in.ReadPackedU64();
    const std::int64_t delta = ZigZagDecode(header >> 2);
    const bool same = header & 2, anyDelta = header & 1;
    const std::uint64_t id = lastId + static_cast<std::uint64_t>(delta);
    if (!in.Ok() || id == 0) return Malformed(from, "bad field run header");
    if (!same) {
      const std::uint64_t n = in.ReadPackedU64();
      if (!in.Ok() || n == 0 || n > kMaxLayoutFields) return Malformed(from, "bad field run layout");
      layout.resize(static_cast<std::size_t>(n));
      for (LayoutEntry& e : layout) {
        e.behaviour = in.ReadPackedU64();
        e.field = in.ReadPackedU64();
        e.length = in.ReadPackedU64();
        if (!in.Ok() || e.behaviour >= kMaxBehaviours || e.field >= kMaxFields || e.length > in.Remaining() + kMaxCodedBytes)
          return Malformed(from, "bad field run layout");
      }
    } else if (layout.empty()) {
      return Malformed(from, "field run without a layout");
    }
    std::uint8_t flags[kMaxLayoutFields / 8] = {};
    if (anyDelta) {
      if (layout.size() == 1)
        flags[0] = 1;
      else
        for (std::size_t i = 0; i < MaskBytes(layout.size()); ++i) flags[i] = in.ReadU8();
    }
    for (std::size_t k = 0; k < layout.size(); ++k) {
      const LayoutEntry& e = layout[k];
      const std::size_t at = bytes.size();
      const FieldStream key{id, e.behaviour, e.field};
      if (flags[k / 8] & (1u << (k % 8))) {
        auto it = peer->receivedBaselines.find(key);
        if (it == peer->receivedBaselines.end() || it->second.size != e.length)
          return Malformed(from, "a field change coded against nothing");
        const FieldBaseline& before = it->second;
        const std::span<const std::uint8_t> mask = in.ReadSpan(MaskBytes(e.length));
        if (!in.Ok()) return Malformed(from, "bad field change");
        bytes.insert(bytes.end(), before.bytes.begin(), before.bytes.begin() + before.size);
        for (std::size_t i = 0; i < e.length; ++i)
          if (mask[i / 8] & (1u << (i % 8))) bytes[at + i] = in.ReadU8();
        if ((e.length % 8) && (mask.back() >> (e.length % 8))) return Malformed(from, "bad field change mask");
      } else {
        const std::span<const std::uint8_t> whole = in.ReadSpan(static_cast<std::size_t>(e.length));
        if (!in.Ok()) return Malformed(from, "bad field change");
        bytes.insert(bytes.end(), whole.begin(), whole.end());
      }
      if (!in.Ok()) return Malformed(from, "bad field change");
      changes.push_back({id, e.behaviour, e.field, at, static_cast<std::size_t>(e.length)});
      // What the next change of this field may be coded against.
      if (e.length <= kMaxCodedBytes) {
        FieldBaseline& b = peer->receivedBaselines[key];
        b.size = static_cast<std::uint8_t>(e.length);
        if (e.length > 0) std::memcpy(b.bytes.data(), bytes.data() + at, static_cast<std::size_t>(e.length));
      }
    }
    lastId = id;
  }
  // Each change as the FieldChange it stands for, and on the server metered as one (a
  // message with none costs one all the same).
  if (isServer_ && changes.empty())
    if (Peer* sender = FindPeer(from)) SpendMessage(*sender);
  ByteWriter body;
  for (const Decoded& d : changes) {
    Peer* sender = FindPeer(from);
    if (!sender || !IsListening()) return;
    if (isServer_ && !SpendMessage(*sender)) continue;
    body.Clear();
    body.WritePackedU64(d.id);
    body.WritePackedU64(d.behaviour);
    body.WritePackedU64(d.field);
    body.WriteBytes(std::span<const std::uint8_t>(bytes).subspan(d.at, d.length));
    ByteReader r(body.Data());
    ApplyField(from, r, false);
  }
}

}  // namespace eng
