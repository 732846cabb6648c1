#pragma once
// The weapon catalogue (the weapons list of the game's item catalogue), loaded from
// content/weapons/weapons.json. Each entry gives the Weapon record, its animation set (an
// override controller of content/anim/overrides) and how its low-poly model, icon and sounds
// are made (WeaponLook): everything is built by code from these numbers.
//
// One catalogue serves every runtime of a process (read-only); each runtime registers it with
// RegisterWeaponContent, which also registers the visual templates ("Arma " + name), the
// icons ("weapon:" + index) and the shot impact ("ImpactoDeTiro").
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Math.h"
#include "engine/render/Mesh.h"
#include "game/Combat/Weapon.h"

namespace eng {
class AnimationLibrary;
class AudioClip;
class Content;
class Texture2D;
class Runtime;
}  // namespace eng

namespace game {

// What a weapon looks and sounds like. Model space: the grip at the origin, the barrel
// along +z, up +y.
struct WeaponLook {
  struct Part {
    eng::PrimitiveType shape = eng::PrimitiveType::Cube;
    eng::Vec3 center;
    eng::Vec3 size{0.1f, 0.1f, 0.1f};  // extents in metres (a cylinder's or capsule's length is y)
    eng::Vec3 euler;                   // degrees
    eng::Rgba color{0.15f, 0.15f, 0.17f, 1};
  };
  std::vector<Part> parts;
  eng::Vec3 firePoint{0, 0.05f, 0.2f};  // the muzzle
  eng::Vec3 leftHand{-0.02f, -0.02f, 0.02f};  // where the left hand grips
  eng::Vec3 rightHand;                        // where the right hand grips
  // The shot: a noise crack with a low thump of `thump` Hz, fading over `seconds`.
  float shotSeconds = 0.35f;
  float thump = 120;
  float crack = 0.7f;  // 0..1: how much of the sound is the sharp crack
  int reloadClicks = 2;
  // Made once from the numbers above and shared by every runtime (none: made when the
  // catalogue is registered).
  std::shared_ptr<const eng::Texture2D> icon;
  std::shared_ptr<eng::AudioClip> fireSound, reloadSound;
};

// The small glowing spark every peer shows where a shot lands.
inline constexpr std::string_view kShotImpactTemplate = "ImpactoDeTiro";

class WeaponCatalogue {
 public:
  std::vector<Weapon> weapons;
  std::vector<WeaponLook> looks;  // one per weapon

  int Count() const { return static_cast<int>(weapons.size()); }
  // The weapon with this id, or none for an id outside the catalogue.
  const Weapon* GetWeaponById(int id) const;
  // The largest damage of any weapon.
  float MaxDamage() const;

  // The catalogue registered on `rt` (none before RegisterWeaponContent).
  static const WeaponCatalogue* Of(eng::Runtime& rt);
};

// Loads and checks content/weapons/weapons.json against the animation content (each weapon's
// animation set must exist there, so load it with the library the characters play: an
// animation set on another copy of their controller would restart their animator). Throws
// ContentError naming the file and field.
std::shared_ptr<const WeaponCatalogue> LoadWeaponCatalogue(const eng::Content& content,
                                                           const eng::AnimationLibrary& animation);
// Registers `catalogue` on `rt`: its templates, icons and the shot impact.
void RegisterWeaponContent(eng::Runtime& rt, std::shared_ptr<const WeaponCatalogue> catalogue);

// Makes every look's icon and sounds (the loader does; a catalogue made by code may).
void MakeWeaponLooks(WeaponCatalogue& catalogue);
// The generated icon and sounds of a weapon.
std::shared_ptr<eng::Texture2D> DrawWeaponIcon(const WeaponLook& look, int pixels = 96);
std::shared_ptr<eng::AudioClip> MakeShotSound(const WeaponLook& look, std::uint32_t seed);
std::shared_ptr<eng::AudioClip> MakeReloadSound(const WeaponLook& look, std::uint32_t seed);

}  // namespace game
