// Fuzzes the framing of requests as they arrive on a connection, cut into pieces anywhere:
// it never holds more than its limits, a failure stays a failure with a 4xx, and a request
// it hands on is itself one whole request of the same shape when framed again.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "apps/roomd/RequestFraming.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

constexpr roomd::RequestFramer::Limits kLimits{1024, 2048};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // The first byte says how big the pieces are; the rest is what the peer sends.
  const std::size_t piece = 1 + data[0] % 64;
  const char* bytes = reinterpret_cast<const char*>(data + 1);
  const std::size_t n = size - 1;
  roomd::RequestFramer framer(kLimits);
  std::size_t fed = 0;
  int requests = 0;
  while (fed < n) {
    const std::size_t take = std::min(piece, n - fed);
    framer.Feed(bytes + fed, take);
    fed += take;
    while (framer.Current() == roomd::RequestFramer::State::Complete) {
      const std::string request = framer.TakeRequest();
      ++requests;
      // Head and body within the limits (plus the one Content-Length line it writes).
      Check(request.size() <= kLimits.maxHeadBytes + kLimits.maxBodyBytes + 64);
      const auto end = request.find("\r\n\r\n");
      Check(end != std::string::npos && end + 4 <= request.size());
      Check(request.find("\r\n", 0) < end || request.find("\r\n", 0) == end);
      // Framed again it is exactly one whole request, unchanged.
      roomd::RequestFramer again(kLimits);
      again.Feed(request.data(), request.size());
      Check(again.Current() == roomd::RequestFramer::State::Complete);
      Check(again.TakeRequest() == request);
      Check(again.Current() == roomd::RequestFramer::State::NeedMore && !again.Started());
    }
    if (framer.Current() == roomd::RequestFramer::State::Failed) {
      const int status = framer.ErrorStatus();
      Check(status == 400 || status == 413 || status == 431);
      Check(!framer.ErrorMessage().empty());
      framer.Feed(bytes, n);  // nothing more is read after a failure
      Check(framer.Current() == roomd::RequestFramer::State::Failed);
      break;
    }
  }
  Check(requests <= static_cast<int>(n / 5));  // "X\r\n\r\n" at the least
  return 0;
}
