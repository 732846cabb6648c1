/*
 * Loads the web addresses from JSON, checks them and keeps one set per runtime.
 * CurrentWebEndpoints() fills the slot on first use, while SetWebEndpoints() overwrites it, so
 * setting it beforehand means the file is not read at all.
 */
#include "game/Misc/WebEndpoints.h"

#include <optional>

#include "engine/content/Content.h"
#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/device/HttpUrl.h"

namespace game {
namespace {

void ReadUrl(const eng::ContentReader& r, std::string_view key, std::string& out) {
  std::string url;
  r.Read(key, url);
  std::string why;
  if (!eng::ParseHttpUrl(url, &why)) r.FailAt(key, "expected an http or https link: " + why);
  // Reached only with a link that parsed, since FailAt throws.
  out = std::move(url);
}

struct EndpointsSlot {
  std::optional<WebEndpoints> value;
};

}  // namespace

WebEndpoints LoadWebEndpoints(const eng::Content& content, std::string_view file) {
  const eng::ContentDocument doc = content.LoadJson(file);
  const eng::ContentReader r = doc.Reader();
  if (!r.IsObject()) r.Fail("expected an object");
  WebEndpoints e;
  ReadUrl(r, "versionPage", e.VersionPage);
  ReadUrl(r, "storePage", e.StorePage);
  ReadUrl(r, "privacyPolicyPage", e.PrivacyPolicyPage);
  // May be left out, which keeps the default of 10 seconds; the three addresses above are
  // required.
  r.Optional("webTimeoutSeconds", e.WebTimeoutSeconds, eng::NumberRange::Between(1, 120));
  return e;
}

const WebEndpoints& CurrentWebEndpoints() {
  auto& slot = eng::PerRuntime<EndpointsSlot>().value;
  if (!slot) {
    try {
      slot = LoadWebEndpoints(eng::Content());
    } catch (const std::exception& e) {
      eng::Log::Error("web addresses: {}; using the defaults", e.what());
      // The defaults are stored too, so a broken file is read and logged once, not at each call.
      slot = WebEndpoints{};
    }
  }
  return *slot;
}

void SetWebEndpoints(WebEndpoints endpoints) { eng::PerRuntime<EndpointsSlot>().value = std::move(endpoints); }

}  // namespace game
