#include "engine/device/Application.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/Log.h"
#include "engine/device/DataFolder.h"
#include "engine/device/HttpUrl.h"
#include "engine/device/UrlOpener.h"
#include "tests/engine/device/TempFolder.h"

namespace eng {
namespace {

using testing::ScopedEnv;
using testing::TempFolder;

TEST(Application, CreatesItsDataFolderPrivately) {
  TempFolder dir;
  const auto folder = dir.Path() / "share" / std::string(kGameFolderName);
  Application app(folder);
  EXPECT_EQ(app.DataPath(), folder);
  for (const auto& f : {dir.Path() / "share", folder}) {
    struct stat st {};
    ASSERT_EQ(::stat(f.c_str(), &st), 0) << f;
    EXPECT_EQ(st.st_mode & 0777, 0700u) << f;
  }
}

TEST(Application, ADataFolderOpenToOthersIsClosedToThem) {
  TempFolder dir;
  const auto parent = dir.Path() / "shared";
  const auto folder = parent / "game";
  std::filesystem::create_directories(folder);
  ::chmod(parent.c_str(), 0755);
  ::chmod(folder.c_str(), 0777);
  Application app(folder);
  struct stat st {};
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(parent.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);  // a parent is not the game's to change
}

TEST(Application, DefaultDataFolderFollowsXdg) {
  {
    ScopedEnv xdg("XDG_DATA_HOME", "/srv/data");
    ScopedEnv home("HOME", "/home/ana");
    EXPECT_EQ(DefaultDataFolder(), std::filesystem::path("/srv/data/CidadeOnline"));
  }
  for (const char* ignored : {static_cast<const char*>(nullptr), "", "relative/path"}) {
    ScopedEnv xdg("XDG_DATA_HOME", ignored);
    ScopedEnv home("HOME", "/home/ana");
    EXPECT_EQ(DefaultDataFolder(), std::filesystem::path("/home/ana/.local/share/CidadeOnline"));
  }
}

TEST(Application, QuitAndBackgroundRaiseTheirEventsOncePerChange) {
  TempFolder dir;
  Application app(dir.Path());
  int quits = 0, backgrounds = 0, foregrounds = 0;
  app.OnQuit.Add([&] { ++quits; });
  app.OnEnterBackground.Add([&] { ++backgrounds; });
  app.OnEnterForeground.Add([&] { ++foregrounds; });

  EXPECT_FALSE(app.QuitRequested());
  app.SetInBackground(false);
  app.SetInBackground(true);
  app.SetInBackground(true);
  EXPECT_TRUE(app.InBackground());
  app.SetInBackground(false);
  app.Quit();
  app.Quit();
  EXPECT_TRUE(app.QuitRequested());
  EXPECT_EQ(quits, 1);
  EXPECT_EQ(backgrounds, 1);
  EXPECT_EQ(foregrounds, 1);
}

TEST(Application, SystemLanguageFromTheLocale) {
  const std::vector<std::pair<const char*, Language>> table = {
      {"pt_BR.UTF-8", Language::Portuguese}, {"pt_PT", Language::Portuguese}, {"en_US.UTF-8", Language::English},
      {"en", Language::English},             {"EN_GB", Language::English},    {"en@quot", Language::English},
      {"es_ES.UTF-8", Language::Spanish}, {"C", Language::Portuguese},     {"POSIX", Language::Portuguese},
      {"", Language::Portuguese},            {"eng", Language::Other}, {"fr_FR", Language::Other},
  };
  for (const auto& [locale, language] : table) EXPECT_EQ(LanguageFromLocale(locale), language) << locale;

  ScopedEnv all("LC_ALL", "en_US.UTF-8");
  ScopedEnv messages("LC_MESSAGES", nullptr);
  ScopedEnv lang("LANG", "pt_BR.UTF-8");
  TempFolder dir;
  Application app(dir.Path());
  EXPECT_EQ(app.SystemLanguage(), Language::English);  // LC_ALL wins over LANG
  {
    ScopedEnv noAll("LC_ALL", "");
    EXPECT_EQ(app.SystemLanguage(), Language::Portuguese);
  }
  app.SetSystemLanguageOverride(Language::Portuguese);
  EXPECT_EQ(app.SystemLanguage(), Language::Portuguese);
}

TEST(Application, FrameRateReachabilityPlatformAndCulture) {
  TempFolder dir;
  Application app(dir.Path());
  EXPECT_FALSE(app.IsMobilePlatform());
  EXPECT_EQ(app.TargetFrameRate(), -1);
  app.SetTargetFrameRate(60);
  EXPECT_EQ(app.TargetFrameRate(), 60);
  app.SetTargetFrameRate(0);
  EXPECT_EQ(app.TargetFrameRate(), -1);

  app.SetReachabilityOverride(InternetReachability::NotReachable);
  EXPECT_EQ(app.Reachability(), InternetReachability::NotReachable);
  app.SetReachabilityOverride(InternetReachability::ReachableViaLocalAreaNetwork);
  EXPECT_EQ(app.Reachability(), InternetReachability::ReachableViaLocalAreaNetwork);

  EXPECT_EQ(FormatNumber(1512.0f, "c", app.CurrentCulture()), "R$ 1.512,00");
  app.SetCulture(Culture::EnUS());
  EXPECT_EQ(FormatNumber(1512.0f, "c", app.CurrentCulture()), "$1,512.00");
}

TEST(Application, OpenUrlPassesOnlyHttpAndHttpsLinks) {
  TempFolder dir;
  Application app(dir.Path());
  std::vector<std::string> opened;
  app.SetUrlOpener([&](const std::string& url) {
    opened.push_back(url);
    return true;
  });
  const std::vector<std::string> accepted = {
      "https://example.org/privacy",
      "http://127.0.0.1:8080/version.txt?v=1#top",
      "HTTPS://Example.org",
      "https://[::1]:443/x",
      "https://loja.example.com/app?id=com.x&hl=pt_BR",
  };
  for (const auto& url : accepted) EXPECT_TRUE(app.OpenUrl(url)) << url;
  EXPECT_EQ(opened, accepted);

  const std::vector<std::string> refused = {
      "",
      "file:///etc/passwd",
      "javascript:alert(1)",
      "intent://scan/#Intent;scheme=zxing;end",
      "ftp://example.org/file",
      "mailto:someone@example.org",
      "data:text/html,<script>alert(1)</script>",
      "example.org/no-scheme",
      "-http://example.org",
      "http://",
      "https:///path-only",
      "https://user:secret@example.org/",
      "https://example.org/a b",
      " https://example.org",
      "https://example.org/\r\nX-Injected: 1",
      "https://exa mple.org",
      "https://example.org:99999/",
      "https://example.org:/",
      "https://[::1/",
      "https://" + std::string(9000, 'a') + ".org",
  };
  LogCapture log;
  for (const auto& url : refused) EXPECT_FALSE(app.OpenUrl(url)) << url;
  EXPECT_EQ(opened.size(), accepted.size());
  EXPECT_EQ(log.Count(LogKind::Error, "OpenUrl: refused"), static_cast<int>(refused.size()));
  for (const auto& line : log.Lines()) EXPECT_EQ(line.text.find('\n'), std::string::npos);

  app.SetUrlOpener([](const std::string&) { return false; });
  EXPECT_FALSE(app.OpenUrl("https://example.org"));
}

TEST(Application, ParsesLinksIntoHostPortAndTarget) {
  const auto url = ParseHttpUrl("HTTP://Host.example:8080?q=1#frag");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->scheme, "http");
  EXPECT_EQ(url->host, "Host.example");
  EXPECT_EQ(url->port, 8080);
  EXPECT_EQ(url->target, "/?q=1");
  const auto secure = ParseHttpUrl("https://[::1]/a/b");
  ASSERT_TRUE(secure);
  EXPECT_EQ(secure->host, "[::1]");
  EXPECT_EQ(secure->port, 443);
  EXPECT_EQ(secure->target, "/a/b");
}

// The real launcher hands the link to xdg-open as one argument: shell text in a link stays
// text. A stand-in xdg-open on PATH records what it received.
TEST(Application, TheSystemOpenerPassesTheLinkAsOneArgumentWithoutAShell) {
  TempFolder dir;
  const auto script = dir / "xdg-open";
  const auto record = dir / "received.txt";
  {
    std::ofstream out(script);
    out << "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > '" << record.string() << ".tmp'\n"
        << "mv '" << record.string() << ".tmp' '" << record.string() << "'\n";
  }
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  const std::string path = dir.Path().string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
  ScopedEnv env("PATH", path.c_str());

  const std::string link = "https://example.org/$(touch${IFS}" + (dir / "pwned").string() + ");`id`&x='1'";
  Application app(dir.Path());
  ASSERT_TRUE(app.OpenUrl(link));
  for (int i = 0; i < 10000 && !std::filesystem::exists(record); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));  // hang guard, not a timing check
  std::ifstream in(record);
  const std::string received((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(received, "1|" + link);
  EXPECT_FALSE(std::filesystem::exists(dir / "pwned"));
}

}  // namespace
}  // namespace eng
