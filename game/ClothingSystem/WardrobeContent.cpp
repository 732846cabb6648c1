/*
 * Reads the wardrobe JSON into a WardrobeContent and refuses it at the first error.
 * ParseWardrobeContent reads the pieces first, through ReadPiece and ReadTexture, because the ids
 * that follow are checked against their number and categories. Errors go through the reader's Fail
 * and FailAt, which the code counts on not to return. SharedWardrobeContent runs the load once and
 * hands the same read-only object to its callers.
 */
#include "game/ClothingSystem/WardrobeContent.h"

#include <algorithm>
#include <mutex>
#include <set>

#include <fmt/format.h>

#include "engine/content/Content.h"
#include "game/ClothingSystem/WardrobeMeshes.h"

namespace game {
namespace {

constexpr const char* kFile = "clothing/wardrobe.json";

using eng::ContentReader;
using eng::NumberRange;



// Only an absent optional key gives the fallback; a key that is present but not a valid colour
// fails in both modes.
eng::Rgba Colour(const ContentReader& r, std::string_view key, bool required, eng::Rgba fallback) {
  std::string text;
  if (required)
    r.Read(key, text);
  else if (!r.Optional(key, text))
    return fallback;
  eng::Rgba c;
  if (!eng::Rgba::FromHex(text.c_str(), c)) r.FailAt(key, "expected a colour \"#RRGGBB\"");
  return c;
}

// There is no return after Fail, so this relies on Fail throwing; the same holds for FailAt in
// CategoryAt.
ClothingCategory Category(const ContentReader& r) {
  const std::string name = r.AsString();
  if (auto c = ParseClothingCategory(name)) return *c;
  r.Fail(fmt::format("unknown clothing category \"{}\"", name));
}

ClothingCategory CategoryAt(const ContentReader& r, std::string_view key) {
  std::string name;
  r.Read(key, name);
  if (auto c = ParseClothingCategory(name)) return *c;
  r.FailAt(key, fmt::format("unknown clothing category \"{}\"", name));
}

WardrobeTexture ReadTexture(const ContentReader& r) {
  WardrobeTexture t;
  r.Read("name", t.name);
  if (t.name.empty()) r.FailAt("name", "expected a non-empty name");
  t.color = Colour(r, "color", true, {});
  r.ReadEnum("pattern", t.pattern,
             {{"solid", TexturePattern::Solid},
              {"stripes", TexturePattern::Stripes},
              {"vstripes", TexturePattern::VerticalStripes},
              {"band", TexturePattern::Band},
              {"dots", TexturePattern::Dots},
              {"check", TexturePattern::Check},
              {"denim", TexturePattern::Denim},
              {"logo", TexturePattern::Logo},
              {"team", TexturePattern::Team},
              {"camo", TexturePattern::Camo},
              {"hair", TexturePattern::Hair}},
             false);
  // Has to follow the read of color, which it falls back to: color "#1F4E8C" with no accent gives
  // accent "#1F4E8C" too.
  t.accent = Colour(r, "accent", false, t.color);
  r.Optional("text", t.text);
  // Upper-casing comes before the checks, so "caju" is accepted as "CAJU". The cast to unsigned
  // char is needed because toupper is undefined for negative values, which a plain char can hold.
  for (char& c : t.text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (t.text.size() > 12) r.FailAt("text", "at most 12 letters");
  for (char c : t.text)
    if (!(c == ' ' || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
      r.FailAt("text", "only letters A-Z, digits and spaces");
  // Comes after all the reads: it is given no list of names, so a field counts as known only once
  // it has been asked for.
  r.RejectUnknownFields();
  return t;
}

WardrobePiece ReadPiece(const ContentReader& r) {
  WardrobePiece p;
  r.Read("name", p.name);
  if (p.name.empty()) r.FailAt("name", "expected a non-empty name");
  // Read before categoriesToDisable, whose entries are compared with it.
  p.category = CategoryAt(r, "category");
  r.Read("shape", p.shape);
  if (!IsWardrobeShape(p.shape)) r.FailAt("shape", fmt::format("unknown shape \"{}\"", p.shape));
  for (const ContentReader& t : r.Array("textures", 1, 64)) p.textures.push_back(ReadTexture(t));
  // Only 0 passes, in step with BuildWardrobe, which gives each piece's renderer a single
  // material.
  r.Optional("materialIndex", p.materialIndex, NumberRange::Between(0, 0));
  if (auto list = r.OptionalArray("categoriesToDisable", 0, kClothingCategoryCount))
    for (const ContentReader& c : *list) {
      const ClothingCategory hidden = Category(c);
      if (hidden == p.category) c.Fail("a piece cannot hide its own category");
      p.categoriesToDisable.push_back(hidden);
    }
  if (auto list = r.OptionalArray("partsToDisable", 0, kBodyPartCount))
    for (const ContentReader& c : *list) {
      const std::string name = c.AsString();
      auto part = ParseBodyPart(name);
      if (!part) c.Fail(fmt::format("unknown body part \"{}\"", name));
      p.partsToDisable.push_back(*part);
    }
  r.Optional("inShop", p.inShop);
  r.RejectUnknownFields();
  return p;
}

}  // namespace

// Returns indexes into pieces, which are the ids BuildWardrobe assigns. A category without
// matching pieces gives an empty list.
std::vector<int> WardrobeContent::PiecesOf(ClothingCategory category, bool shopOnly) const {
  std::vector<int> out;
  for (std::size_t i = 0; i < pieces.size(); ++i)
    if (pieces[i].category == category && (!shopOnly || pieces[i].inShop)) out.push_back(static_cast<int>(i));
  return out;
}

WardrobeContent LoadWardrobeContent(const eng::Content& content) {
  const eng::ContentDocument doc = content.LoadJson(kFile);
  return ParseWardrobeContent(doc.Reader());
}

WardrobeContent ParseWardrobeContent(const eng::ContentReader& r) {
  WardrobeContent w;
  w.skin = Colour(r, "skin", false, w.skin);
  for (const ContentReader& p : r.Array("pieces", 1, WardrobeContent::kMaxPieces)) w.pieces.push_back(ReadPiece(p));
  // Array demands at least one piece, so count - 1 is never negative.
  const int count = static_cast<int>(w.pieces.size());
  std::set<ClothingCategory> initialCategories;
  for (const ContentReader& e : r.Array("initialClothing", 0, kClothingCategoryCount)) {
    // With 20 pieces, ids 0 to 19 pass. The range check comes first, so the index into pieces on
    // the next line stays in bounds.
    const int id = e.AsInt(NumberRange::Between(0, count - 1));
    if (!initialCategories.insert(w.pieces[static_cast<std::size_t>(id)].category).second)
      e.Fail("two initial pieces of one category");
    w.initialClothing.push_back(id);
  }
  // -1 is accepted besides the real ids.
  r.Optional("deliveryOutfit", w.deliveryOutfit, NumberRange::Between(-1, count - 1));
  if (auto shop = r.OptionalObject("shop")) {
    std::set<ClothingCategory> seen;
    for (const ContentReader& s : shop->Array("selectors", 0, kClothingCategoryCount)) {
      ShopSelector sel;
      sel.category = CategoryAt(s, "category");
      if (!seen.insert(sel.category).second) s.FailAt("category", "a second selector of this category");
      s.Optional("canRemove", sel.canRemove);
      s.RejectUnknownFields();
      w.shop.selectors.push_back(sel);
    }
    if (auto police = shop->OptionalObject("police")) {
      w.shop.policeSelector = true;
      police->Optional("canRemove", w.shop.policeCanRemove);
      police->RejectUnknownFields();
    } else {
      // A shop object without "police" turns that selector off, while a file with no shop object
      // at all keeps the default, which is on.
      w.shop.policeSelector = false;
    }
    if (auto camera = shop->OptionalObject("camera")) {
      camera->Optional("distance", w.shop.cameraDistance, NumberRange::Positive());
      camera->Optional("height", w.shop.cameraHeight, NumberRange::Any());
      camera->Optional("lookAtHeight", w.shop.cameraLookAtHeight, NumberRange::Any());
      camera->RejectUnknownFields();
    }
    shop->RejectUnknownFields();
  }
  r.RejectUnknownFields();
  return w;
}

std::shared_ptr<const WardrobeContent> SharedWardrobeContent() {
  static std::once_flag once;
  static std::shared_ptr<const WardrobeContent> content;
  // If loading throws, call_once does not count the call as done: the exception reaches the caller
  // and the next call tries again. Concurrent first callers wait for one load.
  std::call_once(once, [] { content = std::make_shared<const WardrobeContent>(LoadWardrobeContent(eng::Content())); });
  return content;
}

}  // namespace game
