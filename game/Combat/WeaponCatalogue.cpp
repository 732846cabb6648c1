/*
 * Turns the weapons JSON into a WeaponCatalogue and keeps one catalogue pointer per runtime.
 * LoadWeaponCatalogue walks the entries, ReadLook and ReadPart fill in the model and sound, and
 * MakeWeaponLooks then makes the icons and sounds before the result is handed out as const. The
 * weapons and looks lists grow in step, so one id indexes both. Of returns null on a runtime until
 * RegisterWeaponCatalogueSlot has stored a catalogue there.
 */
#include "game/Combat/WeaponCatalogue.h"

#include <algorithm>

#include "engine/anim/AnimationLibrary.h"
#include "engine/anim/AnimatorController.h"
#include "engine/content/Content.h"
#include "engine/core/MathJson.h"
#include "engine/core/Runtime.h"

namespace game {

namespace {

constexpr const char* kFile = "weapons/weapons.json";
constexpr int kMaxWeapons = 64;  // the wheel and the stored lists stay small
constexpr int kMaxParts = 64;

// Shares ownership, so the raw pointer that Of gives out stays valid at least as long as the slot
// keeps this catalogue.
struct CatalogueSlot {
  std::shared_ptr<const WeaponCatalogue> catalogue;
};

WeaponLook::Part ReadPart(const eng::ContentReader& r) {
  WeaponLook::Part p;
  r.ReadEnum("shape", p.shape,
             {{"Cube", eng::PrimitiveType::Cube},
              {"Cylinder", eng::PrimitiveType::Cylinder},
              {"Sphere", eng::PrimitiveType::Sphere},
              {"Capsule", eng::PrimitiveType::Capsule}});
  r.ReadJson("center", p.center);
  r.ReadJson("size", p.size);
  // Written as a negated "all above 0" so that a NaN side is refused too.
  if (!(p.size.x > 0 && p.size.y > 0 && p.size.z > 0) || p.size.x > 3 || p.size.y > 3 || p.size.z > 3)
    r.FailAt("size", "every side must be above 0 and at most 3 m");
  r.ReadJson("euler", p.euler, false);
  r.ReadJson("color", p.color, false);
  r.RejectUnknownFields();
  return p;
}

// Takes two readers because the sound settings sit beside the model in the weapon's entry, not
// inside it.
WeaponLook ReadLook(const eng::ContentReader& model, const eng::ContentReader& weapon) {
  using eng::NumberRange;
  WeaponLook look;
  for (const eng::ContentReader& part : model.Array("parts", 1, kMaxParts)) look.parts.push_back(ReadPart(part));
  model.ReadJson("firePoint", look.firePoint);
  model.ReadJson("leftHand", look.leftHand);
  model.ReadJson("rightHand", look.rightHand, false);
  model.RejectUnknownFields();
  // Without a sound object the defaults of WeaponLook stay in force.
  if (auto sound = weapon.OptionalObject("sound")) {
    sound->Optional("seconds", look.shotSeconds, NumberRange::Between(0.05, 3));
    sound->Optional("thump", look.thump, NumberRange::Between(20, 2000));
    sound->Optional("crack", look.crack, NumberRange::Fraction());
    sound->Optional("reloadClicks", look.reloadClicks, NumberRange::Between(1, 6));
    sound->RejectUnknownFields();
  }
  return look;
}

}  // namespace

const Weapon* WeaponCatalogue::GetWeaponById(int id) const {
  // The range is checked before the cast, since a negative id would turn into a huge index.
  if (id < 0 || id >= Count()) return nullptr;
  return &weapons[static_cast<std::size_t>(id)];
}

float WeaponCatalogue::MaxDamage() const {
  float best = 0;
  for (const Weapon& w : weapons) best = std::max(best, w.damage);
  return best;
}

const WeaponCatalogue* WeaponCatalogue::Of(eng::Runtime& rt) { return rt.Static<CatalogueSlot>().catalogue.get(); }

std::shared_ptr<const WeaponCatalogue> LoadWeaponCatalogue(const eng::Content& content,
                                                           const eng::AnimationLibrary& animation) {
  using eng::NumberRange;
  const eng::ContentDocument doc = content.LoadJson(kFile);
  const eng::ContentReader root = doc.Reader();
  auto out = std::make_shared<WeaponCatalogue>();
  for (const eng::ContentReader& r : root.Array("weapons", 1, kMaxWeapons)) {
    Weapon w;
    // Taken before the weapon is appended, so it equals the position the weapon will get: 0 for
    // the first, 1 for the second.
    w.id = out->Count();
    r.Read("name", w.name);
    if (w.name.empty() || w.name.size() > 40) r.FailAt("name", "expected a name of 1 to 40 bytes");
    // Names must differ because the template name below is built from them, and two equal names
    // would claim the same template.
    for (const Weapon& other : out->weapons)
      if (other.name == w.name) r.FailAt("name", "the name '" + w.name + "' is used by another weapon");
    w.visual = "Arma " + w.name;
    r.ReadEnum("ammoType", w.ammoType,
               {{"Pistol", AmmoType::Pistol}, {"Rifle", AmmoType::Rifle}, {"Sniper", AmmoType::Sniper}});
    r.Read("ClipSize", w.ClipSize, NumberRange::Between(1, 500));
    r.Read("damage", w.damage, NumberRange::Between(0, 1000));
    // At most ten shots a second: the damage call's budget holds the fastest weapon.
    r.Read("fireRate", w.fireRate, NumberRange::Between(0.1, 60));
    r.Optional("spread", w.spread, NumberRange::Between(0, 30));
    r.ReadJson("position", w.position);
    r.ReadJson("positionOnHand", w.positionOnHand);
    r.Optional("YRotationOffsetAim", w.YRotationOffsetAim, NumberRange::Between(-180, 180));
    r.Optional("YRotationOffset", w.YRotationOffset, NumberRange::Between(-180, 180));
    std::string animations;
    if (r.Optional("animations", animations)) {
      // A controller that isn't an override controller casts to null, so it is refused like a
      // missing one.
      auto set = std::dynamic_pointer_cast<const eng::AnimatorOverrideController>(animation.Controller(animations));
      if (!set) r.FailAt("animations", "no animation set (override controller) '" + animations + "' in content/anim");
      w.animations = std::move(set);
    }
    w.img = "weapon:" + std::to_string(w.id);
    out->looks.push_back(ReadLook(r.Object("model"), r));
    // Must follow ReadLook, which reads the sound object from this same reader.
    r.RejectUnknownFields();
    out->weapons.push_back(std::move(w));
  }
  root.RejectUnknownFields();
  // Done while the catalogue can still be changed; callers receive it as const.
  MakeWeaponLooks(*out);
  return out;
}

void RegisterWeaponCatalogueSlot(eng::Runtime& rt, std::shared_ptr<const WeaponCatalogue> catalogue) {
  // Replacing a catalogue gives up this runtime's hold on the old one, so pointers from Of must
  // not be kept across this call.
  rt.Static<CatalogueSlot>().catalogue = std::move(catalogue);
}

}  // namespace game
