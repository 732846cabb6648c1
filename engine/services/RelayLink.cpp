/*
 * Carries a room's datagrams over one connected, non-blocking UDP socket, sealing what goes to the
 * relay and opening what comes back. Opening sends Bind until a BindAck sets bound_, either polled
 * by the caller through BeginOpen and PollOpen or waited for inside Open. After that SendTo and
 * Receive move Data, with a Bind sent when the link has been quiet. Sending goes through SendKind,
 * which numbers each datagram, and reading goes through ReadOne, which filters before Unpack
 * interprets. Close says goodbye only on a bound link.
 */
#include "engine/services/RelayLink.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "engine/core/Log.h"

namespace eng::services {

namespace {
// How long opening waits for the relay to acknowledge, and how often a quiet link says it is
// still there (the relay ends allocations whose host goes silent).
constexpr double kBindWait = 3.0;
// Binds travel over UDP and may be lost; about a dozen tries fit into kBindWait.
constexpr double kBindRetry = 0.25;
constexpr double kKeepAlive = 5.0;

// Steady time, so a change of the wall clock can neither cut the bind wait short nor stretch it.
double Seconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

RelayLink::RelayLink(RelayServerData data, bool isHost) : data_(std::move(data)), isHost_(isHost) {}

RelayLink::~RelayLink() { Close(); }

// Within this class connectionType is only printed; the sealed format does not depend on it.
std::string RelayLink::Describe() const {
  return "relay " + data_.host + ":" + std::to_string(data_.port) + " (" + data_.connectionType + ", connection " +
         std::to_string(data_.connection) + ")";
}

bool RelayLink::OpenSocket() {
  Close();
  closed_ = false;
  if (!relay::InitCrypto()) {
    Log::Error("relay: the crypto library could not start");
    return false;
  }
  // Connection 0 and the host role must go together, since the role decides whether payloads carry
  // a two-byte peer index.
  if (isHost_ != (data_.connection == relay::kHostConnection)) {
    Log::Error("relay: connection {} cannot act as {}", data_.connection, isHost_ ? "host" : "client");
    return false;
  }
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* res = nullptr;
  const std::string port = std::to_string(data_.port);
  if (::getaddrinfo(data_.host.c_str(), port.c_str(), &hints, &res) != 0 || !res) {
    Log::Error("relay: cannot resolve {}", data_.host);
    return false;
  }
  fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
  // Connecting a UDP socket sends nothing; it fixes the peer, so send and recv need no address and
  // the kernel discards datagrams from other sources.
  const bool ok = fd_ >= 0 && ::connect(fd_, res->ai_addr, res->ai_addrlen) == 0;
  ::freeaddrinfo(res);
  if (!ok) {
    Log::Error("relay: cannot open a socket to {}:{}", data_.host, data_.port);
    Close();
    return false;
  }
  ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
  if (const int granted = relay::SizeSocketBuffers(fd_); granted < relay::kSocketBuffer)
    Log::Info("relay: the socket's receive buffer is {} KiB (the system's net.core.rmem_max allows no more)",
              granted / 1024);
  return true;
}

bool RelayLink::BeginOpen() {
  opening_ = false;
  if (!OpenSocket()) return false;
  opening_ = true;
  openStarted_ = Seconds();
  // Far enough in the past that the PollOpen below sends the first Bind at once.
  openLastTry_ = -1e9;
  PollOpen();
  return fd_ >= 0;
}

RelayLink::OpenProgress RelayLink::PollOpen() {
  if (fd_ < 0) return OpenProgress::Failed;
  if (bound_) return OpenProgress::Open;
  if (!opening_) return OpenProgress::Failed;
  // Wait (briefly) for the relay to know where we are: a room that cannot reach its relay
  // fails to start instead of waiting for clients that can never come.
  const double now = Seconds();
  if (now - openLastTry_ >= kBindRetry) {
    SendKind(relay::Kind::Bind, {});
    openLastTry_ = now;
  }
  relay::Header h;
  std::vector<std::uint8_t> plain;
  // Drains the socket. Anything other than a BindAck that arrives during opening is consumed here
  // and not delivered.
  while (ReadOne(h, plain))
    if (h.kind == relay::Kind::BindAck) bound_ = true;
  if (bound_) {
    opening_ = false;
    // Starts the keep-alive interval that Receive measures.
    lastBind_ = Seconds();
    return OpenProgress::Open;
  }
  if (now - openStarted_ >= kBindWait) {
    Log::Error("relay: no answer from {}:{}", data_.host, data_.port);
    Close();
    return OpenProgress::Failed;
  }
  return OpenProgress::Pending;
}

bool RelayLink::Open() {
  // Opened ahead with BeginOpen/PollOpen: nothing left to wait for.
  if (fd_ >= 0 && bound_) return true;
  if (!BeginOpen()) return false;
  OpenProgress progress = PollOpen();
  while (progress == OpenProgress::Pending) {
    // Wakes on a datagram or after 20 ms, so PollOpen still gets to resend and to time out when
    // the relay is silent.
    pollfd p{fd_, POLLIN, 0};
    ::poll(&p, 1, 20);
    progress = PollOpen();
  }
  return progress == OpenProgress::Open;
}

bool RelayLink::OpenServer() {
  if (!isHost_) {
    Log::Error("relay: a client's link cannot serve");
    return false;
  }
  return Open();
}

bool RelayLink::OpenClient(LinkAddress& server) {
  if (isHost_) {
    Log::Error("relay: the host's link cannot connect as a client");
    return false;
  }
  server = relay::kHostConnection;
  return Open();
}

// May be called repeatedly. The Close notice must go out before the descriptor is closed. closed_
// is left as it is, so ServerGone keeps its answer until the next OpenSocket.
void RelayLink::Close() {
  if (fd_ >= 0) {
    if (bound_) SendKind(relay::Kind::Close, {});
    ::close(fd_);
  }
  fd_ = -1;
  bound_ = false;
  opening_ = false;
}

void RelayLink::SendKind(relay::Kind kind, std::span<const std::uint8_t> plain) {
  if (fd_ < 0) return;
  relay::Header h;
  h.kind = kind;
  h.allocation = data_.allocationId;
  h.connection = data_.connection;
  // Starts at 1 and is not reset by Close, so reopening this link does not repeat a sequence
  // number under the same key.
  h.sequence = ++sendSeq_;
  std::vector<std::uint8_t> d;
  if (!relay::Seal(h, relay::Direction::ToRelay, data_.key, plain, d)) return;
  ::send(fd_, d.data(), d.size(), 0);
}

// A host puts the target's index before the payload, low byte first: client 258 becomes the bytes
// 2, 1. A client's `to` is ignored, as its data can only go to the host. Oversized datagrams and
// invalid targets are dropped silently.
void RelayLink::SendTo(LinkAddress to, std::span<const std::uint8_t> datagram, double now) {
  if (fd_ < 0 || datagram.size() > relay::kMaxPayload) return;
  if (isHost_) {
    if (to == relay::kHostConnection || to > 0xFFFF) return;
    std::vector<std::uint8_t> plain(datagram.size() + 2);
    plain[0] = static_cast<std::uint8_t>(to);
    plain[1] = static_cast<std::uint8_t>(to >> 8);
    std::memcpy(plain.data() + 2, datagram.data(), datagram.size());
    SendKind(relay::Kind::Data, plain);
  } else {
    SendKind(relay::Kind::Data, datagram);
  }
  lastBind_ = now;  // any traffic keeps the allocation alive
}

// Needs an open socket; false means nothing is waiting or recv failed. The extra buffer byte keeps
// an oversized datagram from looking like one of exactly kMaxDatagram. The replay window is asked
// last, so a datagram that fails to open or belongs elsewhere cannot use up a sequence number.
bool RelayLink::ReadOne(relay::Header& h, std::vector<std::uint8_t>& plain) {
  std::uint8_t buf[relay::kMaxDatagram + 1];
  while (true) {
    const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    if (n < 0) return false;
    const std::span<const std::uint8_t> d(buf, static_cast<std::size_t>(n));
    // Only what the relay sealed for this connection, and each datagram once.
    if (!relay::Open(d, relay::Direction::FromRelay, data_.key, h, plain) || h.allocation != data_.allocationId ||
        h.connection != data_.connection || !window_.Accept(h.sequence)) {
      ++dropped_;
      continue;
    }
    return true;
  }
}

bool RelayLink::Receive(double now, LinkAddress& from, std::vector<std::uint8_t>& datagram) {
  if (fd_ < 0) return false;
  // PollOpen stamps lastBind_ from Seconds(), while `now` is the caller's clock. If that clock
  // reads lower, the second test sends a Bind at once and restarts the interval on the caller's
  // time.
  if (now - lastBind_ >= kKeepAlive || now < lastBind_) {
    SendKind(relay::Kind::Bind, {});
    lastBind_ = now;
  }
  relay::Header h;
  std::vector<std::uint8_t> plain;
  while (ReadOne(h, plain)) {
    bool malformed = false;
    // Delivers at most one datagram per call; notices and malformed data are skipped and reading
    // goes on.
    if (Unpack(isHost_, h, plain, from, datagram, closed_, malformed)) return true;
    if (malformed) ++dropped_;
  }
  return false;
}

bool RelayLink::Unpack(bool isHost, const relay::Header& h, std::vector<std::uint8_t>& plain, LinkAddress& from,
                       std::vector<std::uint8_t>& datagram, bool& closed, bool& malformed) {
  // Reset on each call, unlike `closed`, which is only ever set here, so a later datagram cannot
  // undo the notice.
  malformed = false;
  switch (h.kind) {
    case relay::Kind::Data:
      // No more than the link promises the transport (an honest relay never sends more).
      if (plain.size() > relay::kMaxPayload + (isHost ? 2 : 0)) {
        malformed = true;
        return false;
      }
      if (isHost) {
        if (plain.size() < 2) {
          malformed = true;
          return false;
        }
        // Reverses the prefix written by SendTo: bytes 2, 1 give 2 + 256 = 258. Exactly two bytes
        // yield an empty datagram from that client.
        from = static_cast<LinkAddress>(plain[0] | (plain[1] << 8));
        datagram.assign(plain.begin() + 2, plain.end());
      } else {
        from = relay::kHostConnection;
        datagram = std::move(plain);
      }
      return true;
    case relay::Kind::Closed:
      if (!isHost) closed = true;  // only the relay tells a client; a host ends its own
      return false;
    default:
      return false;  // acks and join/leave notices: the transport's own handshake covers them
  }
}

void RelayLink::WaitForDatagram(double seconds) {
  if (fd_ < 0) {
    DatagramLink::WaitForDatagram(seconds);
    return;
  }
  // Fractions of a millisecond are cut off, so 0.0005 s does not wait; negative values count as
  // zero.
  pollfd p{fd_, POLLIN, 0};
  ::poll(&p, 1, static_cast<int>(std::max(0.0, seconds) * 1000));
}

bool ReleaseRelayAllocation(const RelayServerData& hostData) {
  if (hostData.connection != relay::kHostConnection) return false;
  RelayLink link(hostData, true);
  // Only the socket is opened, without the Bind exchange, so there is no wait for an answer.
  if (!link.OpenSocket()) return false;
  link.SendKind(relay::Kind::Close, {});
  return true;  // the socket closes with the link, unbound, so nothing more is sent
}

std::unique_ptr<DatagramTransport> MakeRelayTransport(const RelayServerData& data, bool isHost,
                                                      DatagramTransportConfig config) {
  return std::make_unique<DatagramTransport>(std::make_unique<RelayLink>(data, isHost), config);
}

}  // namespace eng::services
