#pragma once
// The camera rig: the scene's main camera and the runtime's CameraBrain.
//
// Third person, it orbits a pivot ("CameraPivo") that sits on the followed target, moved to
// the side by the shoulder offset turned with the view's heading: free, by the orbit angles
// the player drags, or, while a vehicle screen is shown and the player has not dragged for
// 3 s, by the chase rotation the screen supplies. A ray from the pivot towards the camera
// pulls the camera in front of any wall between them (0.07 m off the wall). Changing what it
// follows eases the pivot and the distance over 1 s; the shoulder offset eases over 0.5 s,
// the extra distance over 1 s.
//
// First person, it sits in the local character's head (the camera follows the head bone's
// position, it is not made its child, so a character despawned under it never takes the
// scene's camera along): on foot it looks along the character with its pitch; seated, along
// the vehicle with pitch and yaw within 70 degrees, and the vehicle's changes of speed sway
// it a little in the head (braking pushes it forward, turning sideways). The character's
// hair, hat, helmet, mouth accessory, glasses and head are hidden meanwhile.
//
// Placement runs after every frame's updates (LateUpdate, and in first person again at the
// end of the frame, after the rig's constraints have posed the head); the aim ray and the
// sway run in the physics step.
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/core/Transform.h"
#include "engine/physics/Layers.h"
#include "game/Misc/CameraBrain.h"
#include "game/Misc/CameraConfig.h"

namespace eng {
class Camera;
class Image;
class Runtime;
}  // namespace eng

namespace game {

class EntityController;
class Vehicle;

class CameraRig final : public CameraBrain {
 public:
  // ---- Tuning ----------------------------------------------------------------------------
  float dampingRate = 1;        // how fast the sway follows its push (per second)
  float impactMultiplier = 3;   // sway push per m/s of change in the vehicle's velocity
  float maxForwardMovement = 0.12f;  // sway limits in the head (metres)
  float maxSidewayMovement = 0.08f;
  float ThirdPersonFov = 60;
  float FirstPersonFov = 100;
  static constexpr float kWallGap = 0.07f;          // the camera stays this far off a wall
  static constexpr float kTransitionSeconds = 1.0f;
  static constexpr float kFirstPersonLimit = 70.0f;  // pitch and yaw limit in first person

  // ---- Scene references ------------------------------------------------------------------
  eng::Ref<eng::Image> crosshair;  // red over a hitbox, white otherwise

  // ---- State (read by tests and tools) ---------------------------------------------------
  eng::Vec3 offset{0.5f, 0, 0};  // the pivot's offset from the target, turned by the view's yaw
  float distanceOffset = 0;      // added to the data's distance
  eng::Quat rotToApply;          // the free view rotation of the last placement
  bool temp = false;             // the chase rotation was used in the last placement
  bool transitining = false;     // a target transition runs
  eng::LayerMask layersToDetect = eng::Layers::kAll;  // the aim ray's layers (set at wake)
  eng::Vec3 fptPosition;         // first-person sway: position in the head
  eng::Vec3 lastVelocity, lerp, dVelocity;

  // ---- CameraBrain -----------------------------------------------------------------------
  const CameraBrainData& Data() const override { return data_; }
  void SetData(const CameraBrainData& data) override;
  bool FirstPerson() const override { return firstPerson_; }
  void SetFirstPerson(bool on) override;
  void SetOffset(eng::Vec3 value) override;
  float DistanceOffset() const override { return distanceOffset; }
  void SetDistanceOffset(float value) override;

  // The pivot ("CameraPivo"), the camera, and the back direction of the last placement.
  eng::Transform* Pivot() const { return pivo_.Get(); }
  eng::Camera* View() const { return camera_.Get(); }
  // The target a running transition eases to (none when none runs).
  eng::Transform* TransitionTarget() const { return transitionTo_.target.Get(); }

  // The placement of one frame (what LateUpdate does); tests call it after moving things.
  void Place();
  // The aim ray of one physics step (what FixedUpdate does).
  void CastAimRay();

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;
  void FixedUpdate() override;
  void LateUpdate() override;

 private:
  struct Seated {
    EntityController* character = nullptr;
    Vehicle* vehicle = nullptr;  // set while the character sits in a vehicle
    bool onFoot = false;
  };
  Seated LocalCharacter() const;
  eng::Transform* Head() const;

  void PlaceThirdPerson();
  // `dt`: the frame time the sway moves by (0: placed again where it is).
  void PlaceFirstPerson(float dt);
  // Puts the camera `distance` behind the pivot along `back`, or in front of the first wall.
  void PlaceBehindPivot(eng::Vec3 back, float distance);
  float ViewYaw() const;
  eng::Vec3 PivotPositionFor(const eng::Transform& target) const;
  void Sway(const Vehicle& vehicle);
  void HideHead(bool hide);
  // Ends a running target transition; `arrive` takes its target and distance first.
  void EndTransition(bool arrive);

  eng::Routine Transition(CameraBrainData to);
  eng::Routine EaseOffset(eng::Vec3 to);
  eng::Routine EaseDistanceOffset(float to);
  eng::Routine PlaceAfterRig();

  CameraBrainData data_;
  CameraBrainData transitionTo_;
  bool firstPerson_ = false;
  eng::Ref<eng::Transform> pivo_;
  eng::Ref<eng::Camera> camera_;
  eng::Ref<EntityController> hiddenOn_;  // whose head first person hid
  eng::Vec3 offsetTo_{0.5f, 0, 0};
  float distanceOffsetTo_ = 0;
  eng::RoutineHandle transition_, toc_, tdo_, afterRig_;
};

// The world's camera object ("Main Camera", tagged MainCamera) with its rig.
CameraRig& BuildCameraRig(eng::Runtime& rt);

}  // namespace game
