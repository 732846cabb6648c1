#pragma once
// The web addresses the game uses, from content/config/endpoints.json: the version page
// (whose whole body is the newest version number as decimal text), the game's store page
// and the privacy-policy page. Every address must be an http(s) link; a file with a bad
// field is refused with its file and field named, and the game keeps the defaults.
#include <string>
#include <string_view>

namespace eng {
class Content;
}

namespace game {

inline constexpr std::string_view kWebEndpointsFile = "config/endpoints.json";

struct WebEndpoints {
  std::string VersionPage = "http://127.0.0.1:7770/v1/version";
  std::string StorePage = "http://127.0.0.1:7770/loja";
  std::string PrivacyPolicyPage = "http://127.0.0.1:7770/privacidade";
  // How long a fetch of one of these pages may take.
  double WebTimeoutSeconds = 10;
};

// Reads the file; throws eng::ContentError naming the file and field of any problem.
WebEndpoints LoadWebEndpoints(const eng::Content& content, std::string_view file = kWebEndpointsFile);

// The current runtime's endpoints: loaded from the content folder on first use (a broken
// file is logged and the defaults are used). Tests and tools put their own in place.
const WebEndpoints& CurrentWebEndpoints();
void SetWebEndpoints(WebEndpoints endpoints);

}  // namespace game
