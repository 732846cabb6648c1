// The character's tunable values from content: the shipped file, defaults, and errors that
// name the file and the field.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/anim/AnimationLibrary.h"
#include "engine/content/Content.h"
#include "game/Entities/Human/CharacterSettings.h"
#include "game/Entities/Human/CharacterTemplate.h"
#include "tests/game/support/CharacterRoom.h"

namespace game::test {
namespace {

// Parses the text in memory and hands the reader a fixed path, so a bad field surfaces as a
// ContentError carrying that path. The text must be valid JSON, because a syntax error throws from
// nlohmann's parse before the loader runs.
CharacterSettings Read(const std::string& text) {
  auto doc = std::make_shared<const nlohmann::json>(nlohmann::json::parse(text));
  return LoadCharacterSettings(eng::ContentReader(doc, "content/characters/test.json"));
}

TEST(CharacterSettings, ShippedCharacterLoadsWithItsAnimation) {
  const auto content = SharedCharacterContent();
  const CharacterSettings* s = content->Find("Character");
  ASSERT_NE(s, nullptr);
  EXPECT_FLOAT_EQ(s->height, 1.8f);
  EXPECT_FLOAT_EQ(s->radius, 0.3f);
  EXPECT_FLOAT_EQ(s->maxStepHeight, 0.3f);
  EXPECT_FLOAT_EQ(s->timeToZeroHunger, 1920.0f);
  EXPECT_FLOAT_EQ(s->cameraTargetHeight, 1.5f);
  // The pointer is to const settings, so the lookup uses at(), which throws if HeadT is missing
  // from the map.
  EXPECT_FLOAT_EQ(s->hitboxDamage.at("HeadT"), 2.0f);
  EXPECT_NO_THROW(CheckCharacterAnimation(*s, *content->animation));
}

TEST(CharacterSettings, OmittedFieldsKeepTheirDefaults) {
  // Only the name and mass are given, so the height of 1.8 below shows that a partly filled body
  // object keeps the defaults of its other fields.
  const CharacterSettings s = Read(R"({"name": "Npc", "body": {"mass": 60}})");
  EXPECT_EQ(s.name, "Npc");
  EXPECT_FLOAT_EQ(s.mass, 60.0f);
  EXPECT_FLOAT_EQ(s.height, 1.8f);
  EXPECT_FLOAT_EQ(s.impactResistanceMultiplier, 1.0f);
  EXPECT_EQ(s.controller, "Character");
}

TEST(CharacterSettings, BadFieldsAreNamed) {
  struct Case {
    const char* text;
    const char* pointer;
  };
  // Each text holds a single fault, so the pointer expected is unambiguous. A missing name is
  // reported at the place it would have, and a misspelt key such as bodyy is an error in itself.
  const Case cases[] = {
      {R"({"body": {}})", "/name"},
      {R"({"name": ""})", "/name"},
      {R"({"name": "A", "body": {"height": -1}})", "/body/height"},
      {R"({"name": "A", "body": {"radius": 0.9}})", "/body/radius"},
      {R"({"name": "A", "body": {"maxStepHeight": 2}})", "/body/maxStepHeight"},
      {R"({"name": "A", "bodyy": {}})", "/bodyy"},
      {R"({"name": "A", "impactResistanceMultiplier": -0.5})", "/impactResistanceMultiplier"},
      {R"({"name": "A", "ragdoll": {"hitboxDamage": {"HeadT": "two"}}})", "/ragdoll/hitboxDamage/HeadT"},
      {R"({"name": "A", "rig": {"headAimMaxAngle": 200}})", "/rig/headAimMaxAngle"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      Read(c.text);
      // Reached only if the load returned normally. The failure is not fatal, so the remaining
      // cases still run.
      ADD_FAILURE() << "accepted";
    } catch (const eng::ContentError& e) {
      EXPECT_EQ(e.File(), "content/characters/test.json");
      EXPECT_EQ(e.Pointer(), c.pointer);
    }
  }
}

TEST(CharacterSettings, AnimationTheCharacterNeedsIsChecked) {
  const auto content = SharedCharacterContent();
  // Works on a copy, as the content is shared between tests.
  CharacterSettings s = *content->Find("Character");
  s.controller = "Nope";
  EXPECT_THROW(CheckCharacterAnimation(s, *content->animation), eng::ContentError);
  // Starts again from the shipped values, so that the skeleton is the only thing wrong and the
  // earlier controller name cannot cause the throw.
  s = *content->Find("Character");
  s.skeleton = "Quadruped";
  EXPECT_THROW(CheckCharacterAnimation(s, *content->animation), eng::ContentError);
}

}  // namespace
}  // namespace game::test
