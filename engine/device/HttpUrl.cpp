/*
 * Splits an absolute link by hand into scheme, host, port and target, and stops at the first rule
 * it breaks. ParseHttpUrl checks length and bytes first, then cuts out the authority between "://"
 * and the first '/', '?' or '#', reads host and port from it, and builds the target from what
 * follows. The pieces are views into the caller's text until they are copied into the result.
 */
#include "engine/device/HttpUrl.h"

#include <cctype>

namespace eng {
namespace {

// The one exit for refusals. `error` may be null, and a successful parse leaves it untouched.
std::optional<HttpUrl> Refuse(std::string* error, const char* why) {
  if (error) *error = why;
  return std::nullopt;
}

// The cast is needed: isalnum on a negative char is undefined behaviour.
bool IsHostChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_';
}

}  // namespace

std::optional<HttpUrl> ParseHttpUrl(std::string_view url, std::string* error) {
  if (url.empty()) return Refuse(error, "empty link");
  if (url.size() > kMaxUrlLength) return Refuse(error, "link too long");
  for (char c : url) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7f) return Refuse(error, "spaces or control characters in the link");
  }
  const std::size_t colon = url.find("://");
  if (colon == std::string_view::npos) return Refuse(error, "not an absolute link");
  HttpUrl out;
  for (char c : url.substr(0, colon))
    out.scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (out.scheme != "http" && out.scheme != "https")
    return Refuse(error, "only http and https links are allowed");

  std::string_view rest = url.substr(colon + 3);
  const std::size_t end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, end);
  // substr(npos) would throw, so a link that ends with its authority gets an empty tail.
  std::string_view tail = end == std::string_view::npos ? std::string_view{} : rest.substr(end);
  if (authority.find('@') != std::string_view::npos)
    return Refuse(error, "user names in links are not allowed");

  std::string_view portText;
  // Brackets are handled first because an IPv6 address holds colons itself: in "[::1]:8080" the
  // port follows the ']', not the first ':'.
  if (!authority.empty() && authority.front() == '[') {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return Refuse(error, "bad IPv6 address");
    const std::string_view inside = authority.substr(1, close - 1);
    if (inside.empty()) return Refuse(error, "bad IPv6 address");
    for (char c : inside)
      if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.')
        return Refuse(error, "bad IPv6 address");
    out.host = std::string(authority.substr(0, close + 1));
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return Refuse(error, "bad IPv6 address");
      portText = after.substr(1);
      if (portText.empty()) return Refuse(error, "empty port");
    }
  } else {
    const std::size_t portColon = authority.find(':');
    const std::string_view host = authority.substr(0, portColon);
    if (portColon != std::string_view::npos) {
      portText = authority.substr(portColon + 1);
      if (portText.empty()) return Refuse(error, "empty port");
    }
    for (char c : host)
      if (!IsHostChar(c)) return Refuse(error, "bad host name");
    out.host = std::string(host);
  }
  if (out.host.empty()) return Refuse(error, "no host in the link");

  if (!portText.empty()) {
    // At most five digits keep the sum below 100000, so it cannot overflow before the range check.
    if (portText.size() > 5) return Refuse(error, "bad port");
    int port = 0;
    for (char c : portText) {
      if (!std::isdigit(static_cast<unsigned char>(c))) return Refuse(error, "bad port");
      port = port * 10 + (c - '0');
    }
    if (port < 1 || port > 65535) return Refuse(error, "bad port");
    out.port = port;
  } else {
    out.port = out.scheme == "https" ? 443 : 80;
  }

  tail = tail.substr(0, tail.find('#'));
  // A tail of "?x=1#top" becomes "/?x=1", and an empty one becomes "/".
  out.target = tail.empty() || tail.front() != '/' ? "/" + std::string(tail) : std::string(tail);
  return out;
}

}  // namespace eng
