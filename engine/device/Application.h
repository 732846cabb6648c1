#pragma once
// The application as the device sees it, one per runtime: its data folder, quitting, going
// to the background and back, the system language, the target frame rate, internet
// reachability, opening links in the browser, web GET requests and the number culture.
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "engine/core/Event.h"
#include "engine/device/Formats.h"
#include "engine/device/WebRequest.h"

namespace eng {

// Other: a language the game has no texts in (menus fall back to English).
enum class Language { Portuguese, English, Spanish, Other };

enum class InternetReachability { NotReachable, ReachableViaLocalAreaNetwork };

// "pt_BR.UTF-8" -> Portuguese, "en_US" -> English, "es_AR" -> Spanish; "C", "POSIX" and no
// locale -> Portuguese, the game's language; any other language -> Other.
Language LanguageFromLocale(std::string_view locale);
// The language of the first set of LC_ALL, LC_MESSAGES and LANG (the POSIX order).
Language LanguageFromEnvironment();

class Application {
 public:
  // Receives an already checked http(s) link; returns whether the browser was started.
  using UrlOpener = std::function<bool(const std::string& url)>;

  // The data folder is DefaultDataFolder() ($XDG_DATA_HOME or ~/.local/share, plus
  // "CidadeOnline"), created with mode 0700.
  Application();
  // Tests pass a temporary folder.
  explicit Application(std::filesystem::path dataFolder);
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // The application's own data folder (stored settings, the map picture, ...).
  const std::filesystem::path& DataPath() const { return dataPath_; }

  // Asks the application to quit: the first call raises OnQuit; the runtime's loop ends
  // when it sees QuitRequested().
  void Quit();
  bool QuitRequested() const { return quitRequested_; }
  Event<> OnQuit;

  // The front end reports the app going to the background (true) and back (false); each
  // change raises OnEnterBackground or OnEnterForeground once.
  void SetInBackground(bool inBackground);
  bool InBackground() const { return inBackground_; }
  Event<> OnEnterBackground;
  Event<> OnEnterForeground;

  bool IsMobilePlatform() const { return false; }
  Language SystemLanguage() const;
  void SetSystemLanguageOverride(std::optional<Language> language) { languageOverride_ = language; }

  // -1 (the default) means the platform's own rate; any value <= 0 is stored as -1.
  int TargetFrameRate() const { return targetFrameRate_; }
  void SetTargetFrameRate(int framesPerSecond);

  // On desktop: reachable when a network interface other than loopback is up with an
  // address (checked at most once a second). Tests set an override.
  InternetReachability Reachability() const;
  void SetReachabilityOverride(std::optional<InternetReachability> value) { reachabilityOverride_ = value; }

  // Opens an http or https link in the browser. Other schemes (file:, javascript:, intent:,
  // ...) and malformed links are refused with a log line and return false.
  bool OpenUrl(std::string_view url);
  // Replaces the browser launcher (tests); null restores xdg-open.
  void SetUrlOpener(UrlOpener opener);

  // Puts a text on the system clipboard, for the player to paste elsewhere; false when the
  // platform gives no clipboard (no window: nobody set a writer).
  bool CopyToClipboard(std::string_view text);
  using ClipboardWriter = std::function<bool(std::string_view text)>;
  // The front end that owns the window sets the writer; null: no clipboard.
  void SetClipboardWriter(ClipboardWriter writer) { clipboard_ = std::move(writer); }

  // Starts a web GET (see WebRequest.h); poll the handle on the main thread.
  WebRequest WebGet(std::string_view url, double timeoutSeconds) const { return eng::WebGet(url, timeoutSeconds); }

  // The culture money and numbers are shown in (pt-BR unless changed).
  const Culture& CurrentCulture() const { return culture_; }
  void SetCulture(Culture culture) { culture_ = std::move(culture); }

 private:
  std::filesystem::path dataPath_;
  bool quitRequested_ = false;
  bool inBackground_ = false;
  int targetFrameRate_ = -1;
  std::optional<Language> languageOverride_;
  std::optional<InternetReachability> reachabilityOverride_;
  ClipboardWriter clipboard_;
  mutable std::optional<InternetReachability> cachedReachability_;
  mutable std::chrono::steady_clock::time_point reachabilityCheckedAt_{};
  UrlOpener urlOpener_;
  Culture culture_ = Culture::PtBR();
};

}  // namespace eng
