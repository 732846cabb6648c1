#pragma once
// The local player's camera as the rest of the game sees it. The camera rig (CameraRig)
// implements it and sets Instance when it wakes; tests put doubles in its place.
//
// Who talks to it:
//  - the human states give it what to follow (SetData) and switch first person off;
//  - the on-foot screen sets the shoulder offset (SetOffset) and the extra distance
//    (SetDistanceOffset) every frame;
//  - the vehicle screens switch the chase view on (OnMotorcycle) while they are shown and,
//    every frame, ease the chase rotation behind the vehicle with ChaseToward (which does
//    nothing for 3 s after the player last turned the view by dragging);
//  - the drag region (DragCamera) turns the view with SetRotation and sets movedRecently;
//  - combat reads the aim ray (Aim, LookingAtPoint, LookingAtHitbox) and shows HitIndicator.
//
// The aim ray: at every physics step the camera casts a ray from its pivot, 0.75 m ahead
// along the view, straight along the view, up to 150 m, against every layer but "Human" and
// "Vehicle", ignoring trigger volumes. The crosshair (the screen's centre) points along that
// ray. The camera is built with the world scene, before any character, so its physics step
// runs first: code in a character's FixedUpdate, Update or LateUpdate reads the ray of the
// current step.
#include <cstdint>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "game/Misc/CameraConfig.h"

namespace eng {
class Collider;
}

namespace game {

class Hitbox;

// What the aim ray found in the latest physics step.
struct CameraAim {
  eng::Vec3 Origin;                  // the ray's start (pivot + 0.75 m along the view)
  eng::Vec3 Direction{0, 0, 1};      // unit length, the view's forward
  bool Hit = false;                  // it hit something within MaxDistance
  eng::Vec3 Point;                   // the hit point, else the camera's position + 150 m ahead
  float Distance = 0;                // from Origin to Point
  eng::Ref<eng::Collider> Collider;  // what it hit, or none
  eng::Ref<game::Hitbox> Hitbox;     // the hit collider's hitbox, or none
  std::int64_t PhysicsStep = -1;     // the runtime's physics step count when it was cast
};

class CameraBrain : public eng::Component {
 public:
  static constexpr float kAimStartAhead = 0.75f;
  static constexpr float kAimMaxDistance = 150.0f;
  // Seconds after a drag before the chase view takes over again.
  static constexpr float kMovedRecentlySeconds = 3.0f;
  static constexpr float kMaxPitch = 45.0f;

  // The camera of the current runtime, or none.
  static CameraBrain* Instance() { return InstanceSlot().Get(); }
  static void SetInstance(CameraBrain* c) { InstanceSlot() = c; }

  // The aim ray of the current runtime (see above), and its two parts under the names
  // combat uses: where the view ray hits (or reaches) and the hitbox it hits, if any.
  static CameraAim& Aim() { return eng::PerRuntime<CameraAim, LookingAtTag>(); }
  static eng::Vec3& LookingAtPoint() { return eng::PerRuntime<eng::Vec3, LookingAtTag>(); }
  static eng::Ref<Hitbox>& LookingAtHitbox() { return eng::PerRuntime<eng::Ref<Hitbox>, LookingAtTag>(); }

  // ---- Chase view behind a vehicle -------------------------------------------------------
  // True while a vehicle screen is shown (cars too): the chase rotation may apply.
  bool OnMotorcycle = false;
  // The chase rotation the vehicle screens supply (see ChaseToward).
  eng::Quat rotationOnMotorcycle;
  // Seconds left before the chase takes over again; set to 3 on each drag, counts down to 0.
  float movedRecently = 0;
  // Shown by combat when a shot hits (it hides itself).
  eng::Ref<eng::GameObject> HitIndicator;

  // While the player has not dragged for 3 s: rotationOnMotorcycle := the view's rotation
  // eased (factor 2 x frame time) toward (pitch, yaw, no roll). What the vehicle screens
  // call every frame (a car: pitch 15 and the car's heading).
  void ChaseToward(float pitchDegrees, float yawDegrees);

  // ---- Following -------------------------------------------------------------------------
  // What the camera follows. Setting it eases to the new target over 1 s unless
  // DontDoTransition is set, there is no current target, or the camera is in first person.
  virtual const CameraBrainData& Data() const = 0;
  virtual void SetData(const CameraBrainData& data) = 0;
  virtual bool FirstPerson() const = 0;
  virtual void SetFirstPerson(bool on) = 0;
  void ToggleFirstPerson() { SetFirstPerson(!FirstPerson()); }
  // Shoulder offset of the pivot (eased over 0.5 s) and distance added to the data's
  // (eased over 1 s; setting the value it already has changes nothing).
  virtual void SetOffset(eng::Vec3 offset) = 0;
  virtual float DistanceOffset() const = 0;
  virtual void SetDistanceOffset(float value) = 0;

  // Orbit angles in degrees: x = pitch (positive looks down), y = yaw. Setting keeps the
  // pitch within [-45, 45]; the yaw is free.
  eng::Vec2 Rotation() const { return rotation; }
  virtual void SetRotation(eng::Vec2 value) { rotation = {eng::Clamp(value.x, -kMaxPitch, kMaxPitch), value.y}; }

  // The transform of the view (its position is the camera's).
  virtual eng::Transform& ViewTransform() { return GetTransform(); }

  // current + (target - current) x clamp(damping x deltaTime, 0, 1).
  static float Damp(float current, float target, float damping, float deltaTime) {
    return current + (target - current) * eng::Clamp01(damping * deltaTime);
  }

 protected:
  eng::Vec2 rotation;

 private:
  struct Tag {};
  struct LookingAtTag {};
  static eng::Ref<CameraBrain>& InstanceSlot() { return eng::PerRuntime<eng::Ref<CameraBrain>, Tag>(); }
};

inline void CameraBrain::ChaseToward(float pitchDegrees, float yawDegrees) {
  if (movedRecently > 0) return;
  const float dt = GetRuntime().Time().DeltaTime();
  rotationOnMotorcycle = eng::Quat::Slerp(ViewTransform().Rotation(), eng::Quat::Euler(pitchDegrees, yawDegrees, 0), 2 * dt);
}

}  // namespace game
