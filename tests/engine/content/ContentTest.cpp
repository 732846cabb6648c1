/*
 * Follows content from a file under a root folder to a typed struct: Content finds and parses the
 * file, its document hands out a reader, and LoadCharacterSettings copies the fields with range
 * checks. Failures on the way are expected as ContentError, so most tests write a file into a
 * temporary folder, load it and compare the message. The last two tests cover how the root is
 * chosen and how RunGuarded turns such an error into an exit code.
 */
#include "engine/content/Content.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/content/RunGuarded.h"
#include "tests/engine/device/TempFolder.h"

namespace eng {
namespace {

using testing::ScopedEnv;
using testing::TempFolder;

// A template's tunable values, kept apart from its runtime state, and their loader.
struct CharacterSettings {
  float walkSpeed = 2;
  float runSpeed = 5;
  float turnSpeed = 360;
  int maxHealth = 100;
  std::string gait = "walk";
  bool canSwim = true;
  std::string displayName;
  float cameraDistance = 4;
  float cameraHeight = 1.5f;
  std::vector<std::string> emotes;
  std::vector<float> stepHeights;
};

// Starts from the struct's defaults, which an absent Optional field keeps, while an absent Read
// field throws. The first problem met ends the load, so the order of the reads decides which one
// is reported when a file has several.
CharacterSettings LoadCharacterSettings(const ContentReader& r) {
  CharacterSettings s;
  r.Read("walkSpeed", s.walkSpeed, NumberRange::Positive());
  r.Optional("runSpeed", s.runSpeed, NumberRange::Positive());
  r.Optional("turnSpeed", s.turnSpeed, NumberRange::Between(0, 3600));
  r.Read("maxHealth", s.maxHealth, NumberRange::Between(1, 1000));
  r.OptionalOneOf("gait", s.gait, {"walk", "limp", "march"});
  r.Optional("canSwim", s.canSwim);
  r.Read("displayName", s.displayName);
  // The camera may be left out as a whole, but once it is there it must have a distance.
  if (auto camera = r.OptionalObject("camera")) {
    camera->Read("distance", s.cameraDistance, NumberRange::Positive());
    camera->Optional("height", s.cameraHeight);
    // Asked of the camera's own reader, so a misspelt field inside it is reported with its full
    // pointer, as in /camera/heigth.
    camera->RejectUnknownFields();
  }
  for (const ContentReader& e : r.Array("emotes", 1)) s.emotes.push_back(e.AsString());
  r.OptionalList("stepHeights", s.stepHeights, NumberRange::NonNegative(), 0, 4);
  // Must stay last: a field counts as known once it has been asked for, so an earlier call would
  // refuse the fields read after it.
  r.RejectUnknownFields();
  return s;
}

std::filesystem::path FixturesRoot() { return std::filesystem::path(ENG_TEST_FIXTURES_DIR); }

// Creates the parent folders because some tests write into subfolders such as menus/. Binary mode
// keeps the newlines as given, and the temporary stream closes at the end of its statement, so the
// file is complete before it is loaded.
void WriteFile(const std::filesystem::path& file, const std::string& text) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

// The message of the ContentError that `fn` throws, or "" if it throws none.
template <typename Fn>
std::string ErrorOf(Fn fn) {
  try {
    fn();
  } catch (const ContentError& e) {
    return e.what();
  }
  return "";
}

TEST(Content, LoadsATemplatesSettingsFromTheFixture) {
  Content content(FixturesRoot());
  const ContentDocument doc = content.LoadJson("characters.json");
  // The label is content/ plus the relative path, not the real folder on disk, so messages read
  // the same wherever the root lies.
  EXPECT_EQ(doc.file, "content/characters.json");
  const CharacterSettings s = LoadCharacterSettings(doc.Reader());
  // Values that differ from the struct's defaults, such as 1.8 against 2 or 5.5 against 5, show
  // that the file was really read.
  EXPECT_FLOAT_EQ(s.walkSpeed, 1.8f);
  EXPECT_FLOAT_EQ(s.runSpeed, 5.5f);
  EXPECT_EQ(s.maxHealth, 100);
  EXPECT_EQ(s.gait, "walk");
  EXPECT_FALSE(s.canSwim);
  EXPECT_EQ(s.displayName, "Pedestre");
  EXPECT_FLOAT_EQ(s.cameraDistance, 4.5f);
  EXPECT_EQ(s.emotes, (std::vector<std::string>{"acenar", "dançar", "sentar"}));
  EXPECT_EQ(s.stepHeights, (std::vector<float>{0.2f, 0.35f}));
}

TEST(Content, ErrorsNameTheFileTheFieldAndTheProblem) {
  TempFolder dir;
  Content content(dir.Path());
  // Holds the required fields without braces, so that a case can append one more. When the
  // appended name is already here, the later value wins: walkSpeed -3 replaces 1.
  const std::string valid = R"("walkSpeed": 1, "maxHealth": 10, "displayName": "x", "emotes": ["a"])";
  struct Case {
    std::string text;
    std::string message;
  };
  // Numbers too large for the target type, 1e12 for an int and 1e300 for a float, are reported as
  // out of range like others. A JSON pointer writes / as ~1 and ~ as ~0, so the field a/b~c
  // appears as /a~1b~0c. A fault of the whole document, as in the last case, has no pointer at
  // all.
  const std::vector<Case> cases = {
      {"{" + valid + R"(, "walkSpeed": -3})", "content/characters.json: /walkSpeed: expected a number > 0 (got -3)"},
      {R"({"maxHealth": 10, "displayName": "x", "emotes": ["a"]})",
       "content/characters.json: /walkSpeed: missing required field"},
      {"{" + valid + R"(, "walkSpeed": "fast"})", "content/characters.json: /walkSpeed: expected a number > 0 (got a text)"},
      {"{" + valid + R"(, "maxHealth": 1001})", "content/characters.json: /maxHealth: expected an integer in [1, 1000] (got 1001)"},
      {"{" + valid + R"(, "maxHealth": 2.5})", "content/characters.json: /maxHealth: expected an integer in [1, 1000] (got 2.5)"},
      {"{" + valid + R"(, "maxHealth": 1e12})", "content/characters.json: /maxHealth: expected an integer in [1, 1000]"},
      {"{" + valid + R"(, "turnSpeed": 1e300})", "content/characters.json: /turnSpeed: expected a number in [0, 3600]"},
      {"{" + valid + R"(, "gait": "run"})",
       R"(content/characters.json: /gait: expected one of "walk", "limp", "march" (got "run"))"},
      {"{" + valid + R"(, "canSwim": "no"})", "content/characters.json: /canSwim: expected true or false (got a text)"},
      {"{" + valid + R"(, "camera": {"distance": 0}})", "content/characters.json: /camera/distance: expected a number > 0 (got 0)"},
      {"{" + valid + R"(, "camera": {"distance": 3, "heigth": 1}})", "content/characters.json: /camera/heigth: unknown field"},
      {"{" + valid + R"(, "camera": 3})", "content/characters.json: /camera: expected an object (got a number)"},
      {"{" + valid + R"(, "emotes": []})", "content/characters.json: /emotes: expected an array of at least 1 elements (got 0)"},
      {"{" + valid + R"(, "emotes": ["a", "b", 7]})", "content/characters.json: /emotes/2: expected a text (got a number)"},
      {"{" + valid + R"(, "emotes": "acenar"})", "content/characters.json: /emotes: expected an array (got a text)"},
      {"{" + valid + R"(, "stepHeights": [0.1, -0.2]})", "content/characters.json: /stepHeights/1: expected a number >= 0 (got -0.2)"},
      {"{" + valid + R"(, "stepHeights": [1, 2, 3, 4, 5]})", "content/characters.json: /stepHeights: expected an array of 0 to 4 elements (got 5)"},
      {"{" + valid + R"(, "walkSped": 2})", "content/characters.json: /walkSped: unknown field"},
      {"{" + valid + R"(, "a/b~c": 2})", "content/characters.json: /a~1b~0c: unknown field"},
      {"[1, 2]", "content/characters.json: expected an object (got an array)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // One Content loads the same name again and again, so a result kept from an earlier case would
    // show up as a wrong message.
    WriteFile(dir / "characters.json", c.text);
    const std::string message = ErrorOf([&] { LoadCharacterSettings(content.LoadJson("characters.json").Reader()); });
    // Compares as much of the message as the case gives, which lets the 1e12 and 1e300 cases leave
    // out how the number is printed.
    EXPECT_EQ(message.substr(0, c.message.size()), c.message) << message;
  }
}

TEST(Content, TheVehicleCatalogueExampleMessage) {
  TempFolder dir;
  WriteFile(dir / "vehicles.json", R"({"cars": [{"mass": 1200}, {"mass": 900}, {"mass": 0}]})");
  Content content(dir.Path());
  const std::string message = ErrorOf([&] {
    // The document and the reader are temporaries that may be gone when the loop body runs, so the
    // element readers must keep the JSON alive themselves.
    for (const ContentReader& car : content.LoadJson("vehicles.json").Reader().Array("cars")) {
      float mass = 0;
      car.Read("mass", mass, NumberRange::Positive());
    }
  });
  // Indices start at 0, so the third car is /cars/2; the two before it pass.
  EXPECT_EQ(message, "content/vehicles.json: /cars/2/mass: expected a number > 0 (got 0)");
}

TEST(Content, MalformedAndMissingFilesAreContentErrors) {
  TempFolder dir;
  Content content(dir.Path());
  // The third line is two spaces, "b", a colon, a space and then the brace, which puts the brace
  // at column 8, where a value should stand.
  WriteFile(dir / "menus/broken.json", "{\n  \"a\": 1,\n  \"b\": }\n");
  WriteFile(dir / "empty.json", "");
  const std::string broken = ErrorOf([&] { content.LoadJson("menus/broken.json"); });
  EXPECT_EQ(broken.rfind("content/menus/broken.json: parse error at line 3, column 8", 0), 0u) << broken;
  EXPECT_EQ(ErrorOf([&] { content.LoadJson("empty.json"); }).rfind("content/empty.json: parse error", 0), 0u);
  // The words in brackets are the system's own text for the failed open.
  EXPECT_EQ(ErrorOf([&] { content.LoadJson("nothing.json"); }),
            "content/nothing.json: cannot open the file (No such file or directory)");
  // A folder needs its own check, as on Linux opening one for reading can succeed and fail only at
  // the first read.
  EXPECT_EQ(ErrorOf([&] { content.LoadJson("menus"); }), "content/menus: is a folder, not a file");
  // A number past any double is a bad file like any other (the parser throws another kind of
  // error for it, which used to escape as it was).
  WriteFile(dir / "huge.json", "{\"mass\": 2E4442}");
  const std::string huge = ErrorOf([&] { content.LoadJson("huge.json"); });
  EXPECT_EQ(huge.rfind("content/huge.json: number overflow", 0), 0u) << huge;
}

TEST(Content, PathsMustStayInsideTheContentRoot) {
  TempFolder dir;
  WriteFile(dir / "outside.json", "{}");
  WriteFile(dir / "root/inside.json", "{}");
  // The link leads from inside the root back to its parent. The path link/outside.json therefore
  // has no ".." and names a file that exists, and only following the link shows that it leaves the
  // root.
  std::filesystem::create_directory_symlink(dir.Path(), dir / "root/link");
  Content content(dir / "root");
  EXPECT_NO_THROW(content.LoadJson("inside.json"));
  // Some of these, such as a/../inside.json and ./inside.json, would end up inside the root and
  // are still refused: a path must be in its plain form. The length 12 keeps the NUL byte, at
  // which a string made from the bare literal would end.
  const std::vector<std::string> refused = {
      "", "/etc/passwd", "../outside.json", "a/../../outside.json", "a/../inside.json", "./inside.json",
      "a//inside.json", "inside.json/", "a\\inside.json", std::string("in\0side.json", 12), "link/outside.json",
  };
  for (const std::string& path : refused) {
    const std::string message = ErrorOf([&] { content.LoadJson(path); });
    EXPECT_NE(message.find("invalid content path"), std::string::npos) << path << " -> " << message;
    EXPECT_EQ(message.find('\0'), std::string::npos);
  }
}

TEST(Content, RootComesFromTheConstructorTheEnvironmentOrTheBuild) {
  {
    // The quoted name is the environment variable and the bare one is the build's macro, which
    // serves as the root when the variable is not set. The block ends this setting before the next
    // one is made.
    ScopedEnv env("ENG_CONTENT_DIR", nullptr);
    EXPECT_EQ(Content().Root(), std::filesystem::path(ENG_CONTENT_DIR));
    EXPECT_EQ(Content().Root().filename(), "content");
  }
  // The variable is in place before Content is constructed, and it wins over the build's path.
  ScopedEnv env("ENG_CONTENT_DIR", FixturesRoot().c_str());
  Content content;
  EXPECT_EQ(content.Root(), FixturesRoot());
  EXPECT_NO_THROW(content.LoadJson("characters.json"));
  // Setting a root that does not exist is no error in itself; it shows when a file is loaded.
  content.SetRoot("/nonexistent");
  EXPECT_NE(ErrorOf([&] { content.LoadJson("characters.json"); }).find("cannot open"), std::string::npos);
}

TEST(Content, RunGuardedTurnsAContentErrorIntoAMessageAndAnExitCode) {
  ::testing::internal::CaptureStderr();
  // The return type is spelled out because a lambda that only throws would be deduced to return
  // void.
  const int code = RunGuarded([]() -> int { throw ContentError("content/vehicles.json", "/cars/2/mass", "expected a number > 0"); });
  const std::string printed = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(code, kContentErrorExitCode);
  EXPECT_NE(printed.find("content/vehicles.json: /cars/2/mass: expected a number > 0"), std::string::npos);
  EXPECT_EQ(RunGuarded([] { return 0; }), 0);
  EXPECT_EQ(RunGuarded([] { return 3; }), 3);
  // Other exceptions pass through, so a bug in the program is not reported as bad content.
  EXPECT_THROW(RunGuarded([]() -> int { throw std::logic_error("bug"); }), std::logic_error);
}

}  // namespace
}  // namespace eng
