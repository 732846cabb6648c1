/*
 * Turns the two NPC content files into plain settings structs. Fields marked optional keep the
 * struct's defaults when absent, while the colour lists and the passengers' fields are read as
 * required. Unknown fields are rejected after the known ones of each object have been read, so a
 * new field has to be read before that call.
 */
#include "game/Entities/Human/NPC/NPCSettings.h"

#include <string>

#include "engine/content/Content.h"
#include "engine/content/ContentReader.h"

namespace game {
namespace {

eng::Rgba ColorOf(const eng::ContentReader& r) {
  eng::Rgba c;
  const std::string text = r.AsString();
  if (!eng::Rgba::FromHex(text.c_str(), c)) r.Fail("expected a colour \"#RRGGBB\"");
  return c;
}

std::vector<eng::Rgba> Colors(const eng::ContentReader& r, std::string_view key) {
  std::vector<eng::Rgba> out;
  for (const eng::ContentReader& e : r.Array(key, 1)) out.push_back(ColorOf(e));
  return out;
}

// Reports a bad colour at the field's key, whereas ColorOf reports it at the array element itself.
eng::Rgba ColorField(const eng::ContentReader& r, std::string_view key) {
  eng::Rgba c;
  std::string text;
  r.Read(key, text);
  if (!eng::Rgba::FromHex(text.c_str(), c)) r.FailAt(key, "expected a colour \"#RRGGBB\"");
  return c;
}

// A small mix of the id, so neighbouring ids do not walk through the lists in step.
std::uint64_t Mix(std::uint64_t x) {
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 33;
  x *= 0xc4ceb9fe1a85ec53ULL;
  x ^= x >> 33;
  return x;
}

}  // namespace

// The result depends only on the id and the lists, so peers with the same content agree. Each list
// is indexed by a different shift of the mixed id, so equally long lists do not move together: a
// mixed value of 0x300020001 with four entries in each picks skin 1, shirt 2 and trousers 3.
// Changing the order or length of a list changes who wears what. An empty list gives white and
// avoids a modulo by zero.
NPCColors PedestrianSettings::ColorsFor(std::uint64_t id) const {
  const std::uint64_t h = Mix(id);
  auto pick = [](const std::vector<eng::Rgba>& list, std::uint64_t v) {
    return list.empty() ? eng::Rgba::White() : list[v % list.size()];
  };
  return {pick(skins, h), pick(shirts, h >> 16), pick(trousers, h >> 32)};
}

PedestrianSettings LoadPedestrianSettings(const eng::ContentReader& r) {
  using eng::NumberRange;
  PedestrianSettings s;
  r.Optional("character", s.character);
  r.Optional("count", s.count, NumberRange::Between(0, 1000));
  r.Optional("spawnPerFrame", s.spawnPerFrame, NumberRange::Between(1, 1000));
  if (auto walk = r.OptionalObject("walk")) {
    walk->Optional("input", s.walkInput, NumberRange::Between(0.05, 0.5));
    walk->Optional("arriveRadius", s.arriveRadius, NumberRange::Between(0.2, 10));
    walk->Optional("stuckSeconds", s.stuckSeconds, NumberRange::Between(1, 60));
    walk->RejectUnknownFields();
  }
  if (auto sleep = r.OptionalObject("sleep")) {
    sleep->Optional("wakeRadius", s.wakeRadius, NumberRange::Positive());
    sleep->Optional("sleepRadius", s.sleepRadius, NumberRange::Positive());
    sleep->Optional("glideSpeed", s.glideSpeed, NumberRange::Between(0.1, 5));
    sleep->Optional("hitBodyRadius", s.hitBodyRadius, NumberRange::NonNegative());
    sleep->RejectUnknownFields();
    // Compared after both reads because either value may be a default: a file that sets only
    // sleepRadius to 80 fails against the default wakeRadius of 90. Equal radii pass.
    if (s.sleepRadius < s.wakeRadius) sleep->FailAt("sleepRadius", "must be at least the wake radius");
  }
  const eng::ContentReader looks = r.Object("looks");
  s.skins = Colors(looks, "skin");
  s.shirts = Colors(looks, "shirt");
  s.trousers = Colors(looks, "trousers");
  looks.RejectUnknownFields();
  r.RejectUnknownFields();
  return s;
}

std::vector<PassengerSettings> LoadPassengerSettings(const eng::ContentReader& r) {
  std::vector<PassengerSettings> out;
  for (const eng::ContentReader& e : r.Array("passengers", 1)) {
    PassengerSettings p;
    e.Read("name", p.name);
    // The size counts bytes, not letters, so an accented letter in UTF-8 uses up two or more of
    // the 29.
    if (p.name.empty() || p.name.size() > 29) e.FailAt("name", "expected a name of 1 to 29 bytes");
    // `out` holds only the passengers read so far, so the error lands on the second use of a name.
    // Names must be unique because each becomes a template's name.
    for (const PassengerSettings& other : out)
      if (other.name == p.name) e.FailAt("name", "the name '" + p.name + "' is used by another passenger");
    p.colors = {ColorField(e, "skin"), ColorField(e, "shirt"), ColorField(e, "trousers")};
    e.RejectUnknownFields();
    out.push_back(std::move(p));
  }
  r.RejectUnknownFields();
  return out;
}

NPCContent LoadNPCContent(const eng::Content& content) {
  NPCContent out;
  out.pedestrians = LoadPedestrianSettings(content.LoadJson("npc/pedestrians.json").Reader());
  out.passengers = LoadPassengerSettings(content.LoadJson("npc/passengers.json").Reader());
  return out;
}

}  // namespace game
