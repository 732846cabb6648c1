#pragma once
// One emote of the catalogue: its name and icon for the emote menu, its id (its position in
// the catalogue), the clip that replaces the emote state's clip, the prop it puts in the
// right hand (if any) and where, whether it stops by itself when its clip has played once,
// and whether the menu offers it.
#include <memory>
#include <optional>
#include <string>

#include "engine/core/Math.h"
#include "game/Entities/Human/Player/Prop.h"

namespace eng {
struct AnimationClip;
}

namespace game {

struct Emote {
  std::string emoteName;
  std::string emoteIcon;  // a sprite, or empty (the menu shows the name)
  int id = 0;
  std::shared_ptr<const eng::AnimationClip> emoteAnim;
  std::optional<Prop> propToHold;
  eng::Vec3 propLocalPosition;
  eng::Vec3 propLocalRotation;  // Euler degrees
  bool willEnd = false;
  bool canSelect = true;
  // The clip poses the hips or the legs: walking ends it (a body sitting on the ground does
  // not slide along the street).
  bool fullBody = false;
};

}  // namespace game
