/*
 * Checks that the shipped city settings parse into a consistent city and that faulty ones are
 * refused with an error naming the file and the JSON pointer of the field. Good settings come
 * ready parsed from the shared test support. Faulty ones are made in memory, by editing a fresh
 * copy of the shipped JSON and parsing it, or are read from a fixture on disk through the full
 * loading path.
 */
#include "game/Enviroment/City/CitySettings.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/content/Content.h"
#include "engine/content/ContentError.h"
#include "tests/game/Enviroment/City/CityTestSupport.h"

namespace game {
namespace {

using nlohmann::json;

json ShippedJson() { return eng::Content().LoadJson("city/city.json").Json(); }

// Takes the document by value, so a caller's copy stays its own, and moves it into the shared
// const root the reader is built on. The path is only a label here: no file is opened, and the
// error checks below expect this same text from File().
CitySettings Parse(json j) {
  auto root = std::make_shared<const json>(std::move(j));
  return ParseCitySettings(eng::ContentReader(root, "content/city/city.json"));
}

TEST(CitySettings, ShippedContentLoads) {
  const CitySettings& s = citytest::ShippedSettings();
  // An odd count leaves a single middle block for the square; an even one has none.
  EXPECT_EQ(s.BlockCount % 2, 1);
  // The wall stands on both sides of the grid, hence twice its thickness.
  EXPECT_LE(s.GridExtent() + 2 * s.WallThickness, s.Size);
  EXPECT_GE(s.Size, 900.0f) << "the city is meant to be about a square kilometre";
  EXPECT_GE(s.Palette.size(), 6u);
  ASSERT_EQ(s.Lots.size(), 5u);
  // "#F2C94C" is the first facade colour of the file.
  EXPECT_NEAR(s.Palette[0].Color.r, 0xF2 / 255.0f, 1e-6f);
  // Red is 242 and blue 76, so swapped channels would fail here.
  EXPECT_NEAR(s.Palette[0].Color.b, 0x4C / 255.0f, 1e-6f);
  EXPECT_EQ(s.Palette[0].Name, "amarelo");
  // The world reaches well past the city's edge on every side.
  EXPECT_GE(s.WorldHalfWidth, s.Size);
  EXPECT_LT(s.WorldMin().y, -25.0f) << "below the fall rescue";
}

// Each broken copy of the shipped file fails at the field that is wrong.
TEST(CitySettings, ErrorsNameTheFileAndTheField) {
  struct Case {
    const char* pointer;
    std::function<void(json&)> breakIt;
  };
  // Writing to an absent key adds it, which is how the misspelt "spacng" gets in. Where a lot is
  // copied over another, its kind is changed as well, leaving the shared site as the fault and not
  // a repeated kind.
  const Case cases[] = {
      {"/grid/blockCount", [](json& j) { j["grid"]["blockCount"] = 8; }},
      {"/lamps/spacing", [](json& j) { j["lamps"]["spacing"] = -1; }},
      {"/lamps/spacng", [](json& j) { j["lamps"]["spacng"] = 25; }},
      {"/streets/laneWidth", [](json& j) { j["streets"].erase("laneWidth"); }},
      {"/palette/2/color", [](json& j) { j["palette"][2]["color"] = "#12"; }},
      {"/palette/3/name", [](json& j) { j["palette"][3]["name"] = j["palette"][0]["name"]; }},
      {"/buildings/maxWidth", [](json& j) { j["buildings"]["maxWidth"] = 5; }},
      {"/size", [](json& j) { j["size"] = 600; }},
      {"/square/spawnRadius", [](json& j) { j["square"]["spawnRadius"] = 2; }},
      {"/square/plazaRadius", [](json& j) { j["square"]["plazaRadius"] = 60; }},
      {"/lamps/kerbOffset", [](json& j) { j["lamps"]["kerbOffset"] = 4; }},
      {"/lots/1/kind", [](json& j) { j["lots"][1]["kind"] = "Padaria"; }},
      {"/lots/1/kind", [](json& j) { j["lots"][1]["kind"] = j["lots"][0]["kind"]; }},
      {"/lots/0/column", [](json& j) { j["lots"][0]["column"] = 4, j["lots"][0]["row"] = 4; }},
      {"/lots/2/column", [](json& j) { j["lots"][2]["column"] = 9; }},
      {"/lots/2/side", [](json& j) { j["lots"][2] = j["lots"][0], j["lots"][2]["kind"] = "Oficina"; }},
      {"/lots/0/width", [](json& j) { j["lots"][0]["width"] = 150; }},
      {"/lots/0/width", [](json& j) { j["lots"][0]["width"] = 15; }},  // no room for the pumps
      {"/lots/2/side", [](json& j) { j["lots"][2]["column"] = 4, j["lots"][2]["row"] = 5, j["lots"][2]["side"] = "East"; }},
      {"/lots/1/depth", [](json& j) { j["lots"][1]["depth"] = 80; }},
      {"/lots/3/building/depth", [](json& j) { j["lots"][3]["building"]["depth"] = 30; }},
      {"/lots/3/building/color", [](json& j) { j["lots"][3]["building"].erase("color"); }},
      {"/worldLimits/halfWidth", [](json& j) { j["worldLimits"]["halfWidth"] = 600; }},  // inside the city
      {"/worldLimits/bottom", [](json& j) { j["worldLimits"]["bottom"] = 0; }},
      {"/worldLimits", [](json& j) { j.erase("worldLimits"); }},
  };
  for (const Case& c : cases) {
    // Reloaded for each case, so one case's damage never reaches the next.
    json j = ShippedJson();
    c.breakIt(j);
    try {
      Parse(j);
      // Records the failure without leaving the loop, so the remaining cases still run.
      ADD_FAILURE() << c.pointer << ": accepted";
    } catch (const eng::ContentError& e) {
      EXPECT_EQ(e.File(), "content/city/city.json") << e.what();
      EXPECT_EQ(e.Pointer(), c.pointer) << e.what();
    }
  }
}

TEST(CitySettings, BadFixtureFileNamesItsField) {
  const eng::Content content(citytest::FixturesRoot());
  try {
    LoadCitySettings(content, "city/broken.json");
    FAIL() << "accepted";
  } catch (const eng::ContentError& e) {
    EXPECT_EQ(e.File(), "content/city/broken.json");
    EXPECT_EQ(e.Pointer(), "/palette/1/color");
    EXPECT_NE(std::string(e.what()).find("#RRGGBB"), std::string::npos) << e.what();
  }
  // A file that isn't there raises the same type as a bad field, so one catch covers both.
  EXPECT_THROW(LoadCitySettings(content, "city/missing.json"), eng::ContentError);
}

}  // namespace
}  // namespace game
