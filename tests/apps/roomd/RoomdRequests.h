#pragma once
// Raw HTTP requests and answers for roomd's tests, written and read by hand so a test says
// exactly what goes on the wire.
#include <string>

#include <nlohmann/json.hpp>

namespace roomd::testing {

struct Reply {
  int status = 0;
  std::string head;
  std::string body;
  nlohmann::json Json() const {
    auto j = nlohmann::json::parse(body, nullptr, false);
    return j.is_discarded() ? nlohmann::json() : j;
  }
};

inline std::string RawRequest(const std::string& method, const std::string& path, const std::string& token,
                              const std::string& body) {
  std::string r = method + " " + path + " HTTP/1.1\r\nHost: roomd\r\n";
  if (!token.empty()) r += "Authorization: Bearer " + token + "\r\n";
  r += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  return r;
}

// The first answer in `raw` (status 0 when there is none).
inline Reply ParseReply(const std::string& raw) {
  Reply r;
  const auto end = raw.find("\r\n\r\n");
  if (raw.rfind("HTTP/1.", 0) != 0 || end == std::string::npos || raw.size() < 12) return r;
  r.status = std::atoi(raw.substr(9, 3).c_str());
  r.head = raw.substr(0, end);
  std::size_t length = raw.size() - end - 4;
  const auto at = r.head.find("Content-Length: ");
  if (at != std::string::npos) length = std::min<std::size_t>(length, std::stoul(r.head.substr(at + 16)));
  r.body = raw.substr(end + 4, length);
  return r;
}

}  // namespace roomd::testing
