/*
 * Keeps the relay's allocations in memory and decides for each datagram where it goes. Allocate
 * makes an allocation with the host in seat 0, a join code is attached on request, and Join gives
 * a client the first free seat and a new key. Handle authenticates a datagram, learns the sender's
 * endpoint from it and appends the replies to `out` for the caller to send. End removes an
 * allocation together with its entries in byCode_, byHost_ and byAddress_, which must stay in step
 * with allocations_. Nothing here locks, so callers must serialise their calls.
 */
#include "apps/roomd/RelayService.h"

#include <cctype>

#include "apps/roomd/Codes.h"

namespace roomd {

using namespace eng::relay;

namespace {
std::size_t CountOf(const std::map<std::string, std::size_t>& counts, const std::string& key) {
  auto it = counts.find(key);
  return it == counts.end() ? 0 : it->second;
}
// Entries that reach zero are erased, so the map holds only keys that still have an allocation.
void Decrement(std::map<std::string, std::size_t>& counts, const std::string& key) {
  auto it = counts.find(key);
  if (it != counts.end() && --it->second == 0) counts.erase(it);
}
}  // namespace

RelayService::RelayService(int maxAllocations, double idleTimeout, RandomBytes random, RelayQuotas quotas)
    : maxAllocations_(maxAllocations), idleTimeout_(idleTimeout), random_(std::move(random)), quotas_(quotas) {}

Status RelayService::CheckAllocate(const std::string& player, int maxConnections, const std::string& address) const {
  if (maxConnections < 1 || maxConnections > 100) return Status::Error(400, "maxConnections must be 1 to 100");
  // The count is of allocations already held: with perPlayer at 3, the fourth request is the first
  // one refused.
  if (CountOf(byHost_, player) >= quotas_.perPlayer)
    return Status::Error(429, "you hold " + std::to_string(quotas_.perPlayer) + " relay allocations already",
                         error_name::kAllocationQuota);
  if (CountOf(byAddress_, address) >= quotas_.perAddress)
    return Status::Error(429, "too many relay allocations from your address", error_name::kAllocationQuota);
  if (static_cast<int>(allocations_.size()) >= maxAllocations_)
    return Status::Error(503, "the relay holds too many allocations; try later", error_name::kServiceFull);
  return Status::Success();
}

std::uint32_t RelayService::FreshId() {
  std::uint32_t id = 0;
  // Zero is drawn again because Allocate reads id 0 as "pick one here".
  do {
    unsigned char b[4];
    random_(b, 4);
    id = static_cast<std::uint32_t>(b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24));
  } while (id == 0 || allocations_.count(id));
  return id;
}

Status RelayService::Allocate(const std::string& player, int maxConnections, double now, RelayGrant& out,
                              const std::string& address, std::uint32_t id) {
  if (Status s = CheckAllocate(player, maxConnections, address); !s.Ok()) return s;
  if (id != 0 && allocations_.count(id)) return Status::Error(409, "allocation id taken");
  Allocation a;
  a.id = id != 0 ? id : FreshId();
  a.host = player;
  a.address = address;
  a.created = now;
  // Seat 0 is the host's, so 4 client connections make 5 seats, numbered 0 to 4. The vector is not
  // resized later, so a seat's index is its connection number for as long as the allocation lives.
  a.conns.resize(static_cast<std::size_t>(maxConnections) + 1);
  Conn& h = a.conns[0];
  h.used = true;
  h.player = player;
  random_(h.key.data(), h.key.size());
  h.lastSeen = now;
  out = {a.id, kHostConnection, h.key};
  // Counted only after every check has passed; End takes both counts back.
  ++byHost_[player];
  ++byAddress_[address];
  allocations_[a.id] = std::move(a);
  return Status::Success();
}

std::string RelayService::UnusedCode() {
  for (int attempt = 0; attempt < 64; ++attempt) {
    std::string code = RandomJoinCode(random_);
    if (!byCode_.count(code)) return code;
  }
  return RandomJoinCode(random_);
}

bool RelayService::HasCode(const std::string& code) const {
  std::string upper = code;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return byCode_.count(upper) != 0;
}

Status RelayService::CodeOf(const std::string& player, std::uint32_t id, std::string& out) const {
  auto it = allocations_.find(id);
  if (it == allocations_.end()) return Status::Error(404, "allocation not found");
  if (it->second.host != player) return Status::Error(403, "only the host may ask for the join code");
  // An empty `out` with success means that the allocation has no code yet.
  out = it->second.joinCode;
  return Status::Success();
}

Status RelayService::AdoptCode(const std::string& player, std::uint32_t id, const std::string& code, std::string& out) {
  auto it = allocations_.find(id);
  if (it == allocations_.end()) return Status::Error(404, "allocation not found");
  Allocation& a = it->second;
  if (a.host != player) return Status::Error(403, "only the host may ask for the join code");
  // An existing code wins and `code` is then ignored, so repeated or parallel requests all get the
  // same one.
  if (a.joinCode.empty()) {
    if (byCode_.count(code)) return Status::Error(409, "join code taken");
    a.joinCode = code;
    byCode_[code] = a.id;
  }
  out = a.joinCode;
  return Status::Success();
}

Status RelayService::JoinCode(const std::string& player, std::uint32_t id, std::string& out) {
  auto it = allocations_.find(id);
  if (it == allocations_.end()) return Status::Error(404, "allocation not found");
  Allocation& a = it->second;
  if (a.host != player) return Status::Error(403, "only the host may ask for the join code");
  if (a.joinCode.empty()) {
    for (int attempt = 0; attempt < 64 && a.joinCode.empty(); ++attempt) {
      std::string code = RandomJoinCode(random_);
      if (!byCode_.count(code)) a.joinCode = code;
    }
    if (a.joinCode.empty()) return Status::Error(503, "could not allocate a join code");
    byCode_[a.joinCode] = a.id;
  }
  out = a.joinCode;
  return Status::Success();
}

Status RelayService::Join(const std::string& player, const std::string& code, double now, RelayGrant& out) {
  std::string upper = code;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  auto it = byCode_.find(upper);
  if (it == byCode_.end()) return Status::Error(404, "no allocation with that join code");
  // at() relies on End erasing the code along with its allocation; a leftover code would make it
  // throw.
  Allocation& a = allocations_.at(it->second);
  for (std::size_t i = 1; i < a.conns.size(); ++i) {
    Conn& c = a.conns[i];
    if (c.used) continue;
    // Starts the seat afresh: no endpoint, a new replay window and send counter, and below a new
    // key, so datagrams sealed with a former holder's key no longer open.
    c = Conn{};
    c.used = true;
    c.player = player;
    random_(c.key.data(), c.key.size());
    // The idle time runs from the join, so a client that never reaches the relay loses its seat in
    // Tick.
    c.lastSeen = now;
    out = {a.id, static_cast<std::uint16_t>(i), c.key};
    return Status::Success();
  }
  return Status::Error(409, "the allocation is full", error_name::kAllocationFull);
}

Status RelayService::Connections(const std::string& player, std::uint32_t id, std::vector<RelayConnection>& out) const {
  auto it = allocations_.find(id);
  if (it == allocations_.end()) return Status::Error(404, "allocation not found");
  const Allocation& a = it->second;
  if (a.host != player) return Status::Error(403, "only the host may see the allocation's connections");
  out.clear();
  for (std::size_t i = 1; i < a.conns.size(); ++i)
    if (a.conns[i].used) out.push_back({static_cast<std::uint16_t>(i), a.conns[i].player, a.conns[i].endpoint.has_value()});
  return Status::Success();
}

void RelayService::Send(Allocation& a, std::uint16_t conn, Kind kind, std::span<const std::uint8_t> plain,
                        std::vector<Outgoing>& out) {
  Conn& c = a.conns[conn];
  // A seat with no known endpoint is passed over silently, which lets callers such as End loop
  // over all seats.
  if (!c.used || !c.endpoint) return;
  Header h;
  h.kind = kind;
  h.allocation = a.id;
  h.connection = conn;
  // Each seat counts for itself, starting at 1, and a new key comes with a new counter, so no
  // number is used twice under one key.
  h.sequence = ++c.sendSeq;
  Outgoing o{*c.endpoint, {}};
  if (Seal(h, Direction::FromRelay, c.key, plain, o.bytes)) out.push_back(std::move(o));
}

void RelayService::SendEvent(Allocation& a, EventWhat what, std::uint16_t conn, std::vector<Outgoing>& out) {
  // The connection goes low byte first: 258 is sent as 2, 1.
  const std::uint8_t body[3] = {static_cast<std::uint8_t>(what), static_cast<std::uint8_t>(conn),
                                static_cast<std::uint8_t>(conn >> 8)};
  Send(a, kHostConnection, Kind::Event, body, out);
}

void RelayService::End(Allocation& a, std::vector<Outgoing>& out) {
  // Clients are told before the erase, while their keys and endpoints still exist.
  for (std::size_t i = 1; i < a.conns.size(); ++i) Send(a, static_cast<std::uint16_t>(i), Kind::Closed, {}, out);
  if (!a.joinCode.empty()) byCode_.erase(a.joinCode);
  Decrement(byHost_, a.host);
  Decrement(byAddress_, a.address);
  if (recordEnded_) ended_.push_back(a.id);
  // Destroys `a`, so callers must not use it or its seats afterwards.
  allocations_.erase(a.id);
}

void RelayService::Handle(const Endpoint& from, std::span<const std::uint8_t> d, double now, std::vector<Outgoing>& out) {
  Header h;
  // The header is not authenticated yet; it only serves to find the seat whose key can open the
  // datagram.
  if (!PeekHeader(d, h)) {
    ++stats_.forged;
    return;
  }
  auto it = allocations_.find(h.allocation);
  if (it == allocations_.end() || h.connection >= it->second.conns.size() || !it->second.conns[h.connection].used) {
    ++stats_.forged;
    return;
  }
  Allocation& a = it->second;
  Conn& c = a.conns[h.connection];
  std::vector<std::uint8_t> plain;
  // Nothing in the seat may change before this succeeds, or a forged datagram could redirect its
  // endpoint or keep it from timing out.
  if (!Open(d, Direction::ToRelay, c.key, h, plain)) {
    ++stats_.forged;
    return;
  }
  // Comes after the authentication, so a made-up sequence number cannot move the window and shut
  // out genuine datagrams.
  if (!c.window.Accept(h.sequence)) {
    ++stats_.replayed;
    return;
  }
  // Read before the endpoint is set below. A repeated Bind is acknowledged again but not announced
  // again.
  const bool firstBind = !c.endpoint;
  c.endpoint = from;  // authenticated: the peer may have moved
  c.lastSeen = now;
  const bool isHost = h.connection == kHostConnection;
  switch (h.kind) {
    case Kind::Bind:
      Send(a, h.connection, Kind::BindAck, {}, out);
      // If the host has no endpoint yet, Send drops this event; the loop below makes up for it
      // when the host binds.
      if (!isHost && firstBind) SendEvent(a, EventWhat::Joined, h.connection, out);
      if (isHost && firstBind)  // clients that bound before the host are announced now
        for (std::size_t i = 1; i < a.conns.size(); ++i)
          if (a.conns[i].used && a.conns[i].endpoint) SendEvent(a, EventWhat::Joined, static_cast<std::uint16_t>(i), out);
      return;
    case Kind::Data: {
      if (isHost) {
        // The host's data begins with the target connection in two bytes, low byte first. They are
        // read here and cut off before the rest is sent to that client.
        if (plain.size() < 2) {
          ++stats_.refused;
          return;
        }
        const std::uint16_t to = static_cast<std::uint16_t>(plain[0] | (plain[1] << 8));
        if (to == kHostConnection || to >= a.conns.size() || !a.conns[to].used || !a.conns[to].endpoint) {
          ++stats_.refused;
          return;
        }
        Send(a, to, Kind::Data, std::span(plain).subspan(2), out);
      } else {
        if (!a.conns[kHostConnection].endpoint) {
          ++stats_.refused;
          return;
        }
        // The host is told who sent the data by the same two-byte prefix: 10 bytes from connection
        // 3 become 12, starting with 3, 0.
        std::vector<std::uint8_t> fwd(plain.size() + 2);
        fwd[0] = static_cast<std::uint8_t>(h.connection);
        fwd[1] = static_cast<std::uint8_t>(h.connection >> 8);
        std::copy(plain.begin(), plain.end(), fwd.begin() + 2);
        Send(a, kHostConnection, Kind::Data, fwd, out);
      }
      ++stats_.forwarded;
      return;
    }
    case Kind::Close:
      if (isHost) {
        End(a, out);
      } else {
        // Frees the seat and drops its key. `h` still holds the connection number for the event.
        c = Conn{};
        SendEvent(a, EventWhat::Left, h.connection, out);
      }
      return;
    default:
      ++stats_.refused;  // only the relay sends the other kinds
      return;
  }
}

void RelayService::Tick(double now, std::vector<Outgoing>& out) {
  // End erases from allocations_, which would invalidate the loop's iterator, so the ids are
  // collected first and ended afterwards.
  std::vector<std::uint32_t> ended;
  for (auto& [id, a] : allocations_) {
    // A silent host ends the whole allocation, so its clients are not looked at one by one.
    // Silence of exactly idleTimeout_ is still accepted.
    if (now - a.conns[0].lastSeen > idleTimeout_) {
      ended.push_back(id);
      continue;
    }
    for (std::size_t i = 1; i < a.conns.size(); ++i) {
      Conn& c = a.conns[i];
      if (c.used && now - c.lastSeen > idleTimeout_) {
        // Read before the reset clears it; the host gets Left only for a client that had an
        // endpoint.
        const bool wasBound = c.endpoint.has_value();
        c = Conn{};
        if (wasBound) SendEvent(a, EventWhat::Left, static_cast<std::uint16_t>(i), out);
      }
    }
  }
  for (auto id : ended) End(allocations_.at(id), out);
}

}  // namespace roomd
