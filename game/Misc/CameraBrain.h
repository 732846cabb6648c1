#pragma once
// The local player's camera as the characters see it: what to follow (Data), first person,
// the shoulder offset and the extra distance, and where the view ray points. The camera rig
// implements it and sets Instance when it starts.
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "game/Misc/CameraConfig.h"

namespace game {

class Hitbox;

class CameraBrain : public eng::Component {
 public:
  // The camera of the current runtime, or none.
  static CameraBrain* Instance() { return InstanceSlot().Get(); }
  static void SetInstance(CameraBrain* c) { InstanceSlot() = c; }

  // Where the view ray hits (or reaches), and the hitbox it hits, if any (per runtime).
  static eng::Vec3& LookingAtPoint() { return eng::PerRuntime<eng::Vec3, LookingAtTag>(); }
  static eng::Ref<Hitbox>& LookingAtHitbox() { return eng::PerRuntime<eng::Ref<Hitbox>, LookingAtTag>(); }

  // What the camera follows. Setting it eases to the new target unless DontDoTransition is
  // set, there is no current target, or the camera is in first person.
  virtual const CameraBrainData& Data() const = 0;
  virtual void SetData(const CameraBrainData& data) = 0;
  virtual bool FirstPerson() const = 0;
  virtual void SetFirstPerson(bool on) = 0;
  // Shoulder offset of the pivot (eased over 0.5 s) and distance added to the data's.
  virtual void SetOffset(eng::Vec3 offset) = 0;
  virtual float DistanceOffset() const = 0;
  virtual void SetDistanceOffset(float value) = 0;
  // The transform of the view (its position is the camera's).
  virtual eng::Transform& ViewTransform() { return GetTransform(); }

 private:
  struct Tag {};
  struct LookingAtTag {};
  static eng::Ref<CameraBrain>& InstanceSlot() { return eng::PerRuntime<eng::Ref<CameraBrain>, Tag>(); }
};

}  // namespace game
