// The web addresses from content, and the data-folder debug text.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "engine/content/Content.h"
#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/device/Device.h"
#include "engine/ui/Graphic.h"
#include "game/Misc/PersistentDataPath.h"
#include "game/Misc/WebEndpoints.h"

using namespace game;

namespace {

// Loads the web addresses from the shipped content and then from a temporary folder with one bad
// field at a time, and checks that the error names the file and the field. The same folder then
// serves as the game's content directory, to show that a broken file leaves the defaults in use.
// The second test compares the text a PersistentDataPath component writes with the device's own
// data path.
TEST(WebEndpointsFile, TheShippedFileLoadsAndABrokenOneNamesItsField) {
  const WebEndpoints shipped = LoadWebEndpoints(eng::Content());
  EXPECT_EQ(shipped.VersionPage, "http://127.0.0.1:7770/v1/version");
  EXPECT_FALSE(shipped.StorePage.empty());
  EXPECT_FALSE(shipped.PrivacyPolicyPage.empty());

  const auto dir = std::filesystem::temp_directory_path() / ("endpoints-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir / "config");
  struct Case {
    const char* json;
    const char* field;
  };
  // Each case breaks one field and keeps the others valid, so the reported pointer can come from
  // that field alone: missing, wrong scheme twice, then a zero timeout.
  const Case cases[] = {
      {R"({"storePage": "http://a/", "privacyPolicyPage": "http://a/"})", "/versionPage"},
      {R"({"versionPage": "file:///etc/passwd", "storePage": "http://a/", "privacyPolicyPage": "http://a/"})",
       "/versionPage"},
      {R"({"versionPage": "http://a/", "storePage": "javascript:alert", "privacyPolicyPage": "http://a/"})",
       "/storePage"},
      {R"({"versionPage": "http://a/", "storePage": "http://a/", "privacyPolicyPage": "http://a/",
           "webTimeoutSeconds": 0})",
       "/webTimeoutSeconds"},
  };
  for (const Case& c : cases) {
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // load below.
    std::ofstream(dir / "config/endpoints.json") << c.json;
    try {
      LoadWebEndpoints(eng::Content(dir));
      ADD_FAILURE() << "accepted " << c.json;
    } catch (const eng::ContentError& e) {
      EXPECT_EQ(e.File(), "content/config/endpoints.json");
      EXPECT_EQ(e.Pointer(), c.field) << e.what();
    }
  }

  // The game keeps its defaults when the file is broken.
  eng::LogCapture log;
  ::setenv("ENG_CONTENT_DIR", dir.c_str(), 1);
  {
    // Created after the variable is set and destroyed before it is unset, so the runtime sees the
    // broken folder throughout its life.
    eng::Runtime rt;
    eng::Runtime::Scope scope(rt);
    EXPECT_EQ(CurrentWebEndpoints().VersionPage, WebEndpoints{}.VersionPage);
  }
  ::unsetenv("ENG_CONTENT_DIR");
  // The count is exact: a silent fallback gives 0 and a repeated report more than 1.
  EXPECT_EQ(log.Count(eng::LogKind::Error, "content/config/endpoints.json"), 1);
  std::filesystem::remove_all(dir);
}

TEST(PersistentDataPathText, ShowsTheDataFolder) {
  // The process id keeps test processes running at the same time out of each other's folders.
  const auto dir = std::filesystem::temp_directory_path() / ("datapath-" + std::to_string(::getpid()));
  eng::Runtime rt;
  eng::Runtime::Scope scope(rt);
  auto& device = rt.AddSubsystem<eng::Device>(eng::Device::Options{dir, true});
  eng::Text* text = nullptr;
  rt.Build("Debug", [&](eng::GameObject& go) {
    text = &go.AddComponent<eng::Text>();
    go.AddComponent<PersistentDataPath>();
  });
  rt.Step(0.1f);
  EXPECT_EQ(text->GetText(), device.App().DataPath().string());
  std::filesystem::remove_all(dir);
}

}  // namespace
