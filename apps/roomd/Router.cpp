#include "apps/roomd/Router.h"

#include <algorithm>
#include <cstring>

namespace roomd {
namespace {

// A whole request in memory as the stream httplib reads, and the answer it writes.
class MemoryStream final : public httplib::Stream {
 public:
  MemoryStream(const std::string& in, const PeerAddress& peer) : in_(in), peer_(peer) {}

  bool is_readable() const override { return pos_ < in_.size(); }
  bool is_writable() const override { return true; }
  ssize_t read(char* ptr, size_t size) override {
    const std::size_t n = std::min(size, in_.size() - pos_);
    std::memcpy(ptr, in_.data() + pos_, n);
    pos_ += n;
    return static_cast<ssize_t>(n);
  }
  ssize_t write(const char* ptr, size_t size) override {
    out_.append(ptr, size);
    return static_cast<ssize_t>(size);
  }
  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    ip = peer_.ip;
    port = peer_.port;
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    ip.clear();
    port = 0;
  }
  // No socket: the library only compares it with the select() limit.
  socket_t socket() const override { return 0; }

  std::string TakeOutput() { return std::move(out_); }

 private:
  const std::string& in_;
  std::size_t pos_ = 0;
  const PeerAddress& peer_;
  std::string out_;
};

}  // namespace

std::string Router::Handle(const std::string& request, const PeerAddress& peer, bool& close) {
  MemoryStream stream(request, peer);
  bool closed = false;
  process_request(stream, close, closed, nullptr);
  close = close || closed;
  std::string out = stream.TakeOutput();
  if (out.empty()) {
    // Nothing readable at all (cannot happen for a framed request): end the connection.
    close = true;
    return PlainErrorResponse(400, "bad_request", "malformed request");
  }
  return out;
}

}  // namespace roomd
