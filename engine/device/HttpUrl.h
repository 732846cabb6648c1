#pragma once
// The http and https links the game opens or fetches. Anything else (other schemes, user
// names in the link, spaces or control characters, which could smuggle extra request lines)
// is refused before it reaches a browser or a socket.
#include <optional>
#include <string>
#include <string_view>

namespace eng {

struct HttpUrl {
  std::string scheme;  // "http" or "https", lower case
  std::string host;    // a name, an IPv4 address or a bracketed IPv6 address
  int port = 0;        // as written, else 80 or 443
  std::string target;  // path and query, always starting with '/'; the fragment is dropped
};

inline constexpr std::size_t kMaxUrlLength = 8192;

// Parses an absolute http(s) link; on failure returns nullopt and says why in `error`.
std::optional<HttpUrl> ParseHttpUrl(std::string_view url, std::string* error = nullptr);

}  // namespace eng
