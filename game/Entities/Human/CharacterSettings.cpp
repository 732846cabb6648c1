/*
 * Reads the character files into CharacterSettings and rejects bad values before a character is
 * built from them. LoadAllCharacterSettings lists the folder, parses each file and passes its
 * reader to LoadCharacterSettings, which overwrites the struct's defaults with what the file
 * gives. The list is returned only when the whole folder has loaded, with template names unique
 * across it.
 */
#include "game/Entities/Human/CharacterSettings.h"

#include <algorithm>
#include <filesystem>

#include "engine/content/Content.h"

namespace game {

CharacterSettings LoadCharacterSettings(const eng::ContentReader& r) {
  using eng::NumberRange;
  CharacterSettings s;
  r.Read("name", s.name);
  if (s.name.empty()) r.FailAt("name", "expected a template name");
  r.Optional("skeleton", s.skeleton);
  r.Optional("controller", s.controller);
  if (auto body = r.OptionalObject("body")) {
    body->Optional("height", s.height, NumberRange::Positive());
    body->Optional("radius", s.radius, NumberRange::Positive());
    body->Optional("maxStepHeight", s.maxStepHeight, NumberRange::Positive());
    body->Optional("mass", s.mass, NumberRange::Positive());
    body->RejectUnknownFields();
    // Compared after the reads, so defaults take part too: a file that sets only height to 0.3
    // fails, because the default step is also 0.3.
    if (s.maxStepHeight >= s.height) body->FailAt("maxStepHeight", "must be below the height");
    // The capsule spans the height above the step. The defaults leave 1.8 - 0.3 = 1.5 against a
    // diameter of 0.6; a radius of 0.8 would need 1.6 and fail.
    if (2 * s.radius > s.height - s.maxStepHeight)
      body->FailAt("radius", "the capsule (height minus step) must be at least twice the radius");
  }
  r.Optional("impactResistanceMultiplier", s.impactResistanceMultiplier, NumberRange::NonNegative());
  if (auto needs = r.OptionalObject("needs")) {
    needs->Optional("timeToZeroHunger", s.timeToZeroHunger, NumberRange::Positive());
    needs->Optional("timeToZeroThirst", s.timeToZeroThirst, NumberRange::Positive());
    needs->RejectUnknownFields();
  }
  if (auto camera = r.OptionalObject("camera")) {
    camera->Optional("targetHeight", s.cameraTargetHeight, NumberRange::Any());
    camera->Optional("distance", s.cameraDistance, NumberRange::Positive());
    camera->RejectUnknownFields();
  }
  if (auto ragdoll = r.OptionalObject("ragdoll")) {
    ragdoll->Optional("friction", s.ragdollFriction, NumberRange::NonNegative());
    ragdoll->Optional("bounciness", s.ragdollBounciness, NumberRange::Fraction());
    if (auto hitboxes = ragdoll->OptionalObject("hitboxDamage")) {
      // The keys are bone names chosen by the file, so they are walked as they come and this
      // object gets no unknown-field check. Zero is a valid multiplier, a negative one is not.
      for (auto it = hitboxes->Json().begin(); it != hitboxes->Json().end(); ++it) {
        float multiplier = 1;
        hitboxes->Read(it.key(), multiplier, NumberRange::NonNegative());
        s.hitboxDamage[it.key()] = multiplier;
      }
    }
    ragdoll->RejectUnknownFields();
  }
  if (auto rig = r.OptionalObject("rig")) {
    rig->Optional("headAimMaxAngle", s.headAimMaxAngle, NumberRange::Between(0, 180));
    rig->RejectUnknownFields();
  }
  if (auto icons = r.OptionalObject("minimap")) {
    icons->Optional("ownerIcon", s.ownerIcon);
    icons->Optional("otherIcon", s.otherIcon);
    icons->RejectUnknownFields();
  }
  r.Optional("namePlate", s.namePlate);
  // Comes after the last read, when each known field has been asked for.
  r.RejectUnknownFields();
  return s;
}

std::vector<CharacterSettings> LoadAllCharacterSettings(const eng::Content& content) {
  const std::filesystem::path dir = content.Resolve("characters");
  std::vector<std::string> files;
  std::error_code ec;
  // With the error code, a folder that cannot be opened gives an empty loop instead of a
  // filesystem exception, and the test below reports it like an empty folder.
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
    if (entry.is_regular_file() && entry.path().extension() == ".json") files.push_back(entry.path().filename().string());
  if (ec || files.empty())
    throw eng::ContentError(eng::Content::DisplayName("characters"), "", "no character files (*.json)");
  // Directory order is unspecified. Sorting fixes the order of the result and which file a
  // duplicate is blamed on: if a.json and b.json share a name, the error names b.json.
  std::sort(files.begin(), files.end());
  std::vector<CharacterSettings> out;
  for (const std::string& f : files) {
    const eng::ContentDocument doc = content.LoadJson("characters/" + f);
    CharacterSettings s = LoadCharacterSettings(doc.Reader());
    for (const CharacterSettings& other : out)
      if (other.name == s.name)
        throw eng::ContentError(doc.file, "/name", "template name '" + s.name + "' is used by another character file");
    out.push_back(std::move(s));
  }
  return out;
}

}  // namespace game
