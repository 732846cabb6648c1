/*
 * Gives the game its view of the desktop it runs on: data folder, language, network state, links
 * and clipboard. Quitting and background changes store the new state before raising their event,
 * so handlers already read it. Overrides for language and reachability win over what the system
 * reports, and link opening and the clipboard go through replaceable callbacks.
 */
#include "engine/device/Application.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>

#include <cctype>
#include <cstdlib>

#include "engine/core/Log.h"
#include "engine/device/DataFolder.h"
#include "engine/device/HttpUrl.h"
#include "engine/device/UrlOpener.h"

namespace eng {
namespace {

// `code` must be lower case, because only the locale's letters are lowered before the comparison.
bool StartsWithLanguage(std::string_view locale, std::string_view code) {
  if (locale.size() < code.size()) return false;
  for (std::size_t i = 0; i < code.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(locale[i])) != code[i]) return false;
  // "pt", "pt_BR", "pt-BR", "pt.UTF-8", "pt@euro", but not "ptx".
  return locale.size() == code.size() || !std::isalpha(static_cast<unsigned char>(locale[code.size()]));
}

InternetReachability CheckInterfaces() {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return InternetReachability::NotReachable;
  bool up = false;
  for (const ifaddrs* a = list; a && !up; a = a->ifa_next) {
    // getifaddrs may list an interface without an address, and reading its family would
    // dereference null.
    if (!a->ifa_addr) continue;
    const int family = a->ifa_addr->sa_family;
    if (family != AF_INET && family != AF_INET6) continue;
    const unsigned flags = a->ifa_flags;
    // An interface that is enabled but not running doesn't count. The first match ends the loop.
    up = (flags & IFF_UP) && (flags & IFF_RUNNING) && !(flags & IFF_LOOPBACK);
  }
  ::freeifaddrs(list);
  return up ? InternetReachability::ReachableViaLocalAreaNetwork : InternetReachability::NotReachable;
}

}  // namespace

Language LanguageFromLocale(std::string_view locale) {
  if (StartsWithLanguage(locale, "en")) return Language::English;
  if (StartsWithLanguage(locale, "es")) return Language::Spanish;
  if (StartsWithLanguage(locale, "pt")) return Language::Portuguese;
  // No locale set ("C", "POSIX", nothing): the game's own language.
  if (locale.empty() || locale == "C" || locale == "POSIX" || locale.starts_with("C.")) return Language::Portuguese;
  return Language::Other;
}

Language LanguageFromEnvironment() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    // An empty variable counts as unset, but a non-empty one ends the search even if its language
    // is unknown: LC_ALL=fr_FR gives Other whatever LANG says.
    if (value && *value) return LanguageFromLocale(value);
  }
  return Language::Portuguese;
}

Application::Application() : Application(DefaultDataFolder()) {}

Application::Application(std::filesystem::path dataFolder) : dataPath_(std::move(dataFolder)) {
  std::error_code ec;
  // Failures are logged, not thrown, and dataPath_ keeps its value, so DataPath() doesn't prove
  // that the folder exists.
  if (dataPath_.empty()) {
    Log::Error("application: no home folder, so no data folder");
  } else if (!EnsurePrivateFolder(dataPath_, ec)) {
    Log::Error("application: cannot create the data folder {}: {}", dataPath_.string(), ec.message());
  }
}

void Application::Quit() {
  if (quitRequested_) return;
  // Set before raising, so a handler that calls Quit again returns at once instead of raising
  // OnQuit recursively.
  quitRequested_ = true;
  OnQuit.Raise();
}

void Application::SetInBackground(bool inBackground) {
  if (inBackground == inBackground_) return;
  inBackground_ = inBackground;
  if (inBackground) {
    OnEnterBackground.Raise();
  } else {
    OnEnterForeground.Raise();
  }
}

Language Application::SystemLanguage() const {
  return languageOverride_ ? *languageOverride_ : LanguageFromEnvironment();
}

void Application::SetTargetFrameRate(int framesPerSecond) {
  targetFrameRate_ = framesPerSecond > 0 ? framesPerSecond : -1;
}

InternetReachability Application::Reachability() const {
  if (reachabilityOverride_) return *reachabilityOverride_;
  const auto now = std::chrono::steady_clock::now();
  // The steady clock keeps the age of the cached result right when the wall clock is changed.
  if (!cachedReachability_ || now - reachabilityCheckedAt_ >= std::chrono::seconds(1)) {
    cachedReachability_ = CheckInterfaces();
    reachabilityCheckedAt_ = now;
  }
  return *cachedReachability_;
}

bool Application::OpenUrl(std::string_view url) {
  std::string why;
  if (!ParseHttpUrl(url, &why)) {
    std::string shown(url.substr(0, 200));
    for (char& c : shown)
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';  // keep the log one line
    Log::Error("OpenUrl: refused \"{}\": {}", shown, why);
    return false;
  }
  // The opener gets the text as it was passed in, not a rebuilt form, and only after ParseHttpUrl
  // accepted it.
  const std::string link(url);
  return urlOpener_ ? urlOpener_(link) : OpenUrlWithXdgOpen(link);
}

void Application::SetUrlOpener(UrlOpener opener) { urlOpener_ = std::move(opener); }

// The writer is tested first because calling an empty std::function throws.
bool Application::CopyToClipboard(std::string_view text) { return clipboard_ && clipboard_(text); }

}  // namespace eng
