#pragma once
// The parts of a weapon's visible model that combat drives: the muzzle flash (inactive until
// a shot), where each hand grips, the muzzle, the sound source with its shot and reload
// sounds, and the two-point line of the bullet's trace.
#include <memory>

#include "engine/core/Object.h"
#include "engine/core/Transform.h"

namespace eng {
class AudioClip;
class AudioSource;
class LineRenderer;
}  // namespace eng

namespace game {

class WeaponReferences : public eng::Component {
 public:
  eng::Ref<eng::GameObject> flash;
  eng::Ref<eng::Transform> LeftHandIk;
  eng::Ref<eng::Transform> RightHandIk;
  eng::Ref<eng::Transform> FirePoint;
  eng::Ref<eng::AudioSource> source;
  std::shared_ptr<eng::AudioClip> fireSound;
  std::shared_ptr<eng::AudioClip> reloadSound;
  eng::Ref<eng::LineRenderer> lr;
};

}  // namespace game
