#pragma once
// A simple follow camera for the local player: it keeps what it follows (the data the human
// states give it, or else the local player's own camera target) in view from behind and
// above, easing its position and heading so the picture never jumps. Dragging with the right
// mouse button turns it around the target (sideways) and tilts it (up and down, within limits). It is the scene's main camera and the runtime's
// CameraBrain until the full camera rig replaces it.
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Transform.h"
#include "game/Misc/CameraBrain.h"
#include "game/Misc/CameraConfig.h"

namespace eng {
class Camera;
class Runtime;
}  // namespace eng

namespace game {

class FollowCamera final : public CameraBrain {
 public:
  // Distance used when the followed data gives none (metres).
  float DefaultDistance = 3.5f;
  // Height of the eye above the target, as a share of the distance.
  float HeightPerDistance = 0.45f;
  // Seconds it takes to close most of the gap to where it should be.
  float PositionSmoothTime = 0.12f;
  // How fast the heading follows the target's while it moves (per second, 0..).
  float HeadingFollowRate = 2.5f;
  // Degrees of turn per unit of the "Mouse X" axis while the right button is held; the
  // "Mouse Y" axis tilts the view up and down the same way, within MinPitch..MaxPitch
  // (degrees of the eye above the target: 0 level with it, 90 straight above).
  float OrbitSensitivity = 3.0f;
  float MinPitch = -5.0f;
  float MaxPitch = 70.0f;
  float ShoulderEaseSeconds = 0.5f;

  const CameraBrainData& Data() const override { return data_; }
  void SetData(const CameraBrainData& data) override;
  bool FirstPerson() const override { return firstPerson_; }
  void SetFirstPerson(bool on) override { firstPerson_ = on; }
  void SetOffset(eng::Vec3 offset) override;
  float DistanceOffset() const override { return distanceOffset_; }
  void SetDistanceOffset(float value) override { distanceOffset_ = value; }

  // The transform followed now (the data's target, else the local player's), or none.
  eng::Transform* Target() const;
  // Heading of the view about the vertical (degrees).
  float Yaw() const { return yaw_; }
  // Height of the eye above the target, as an angle (degrees); starts at the angle that
  // HeightPerDistance gives.
  float Pitch() const;
  void SetPitch(float degrees);
  eng::Camera* View() const { return camera_.Get(); }
  // Puts the camera where it should be at once (no easing), as after a teleport.
  void Snap();

  void Awake() override;
  void LateUpdate() override;
  void OnDestroy() override;

 private:
  eng::Vec3 DesiredPosition(const eng::Transform& target, eng::Vec3& lookAt) const;

  CameraBrainData data_;
  eng::Ref<eng::Camera> camera_;
  eng::Ref<eng::Transform> lastTarget_;
  eng::Vec3 lastTargetPosition_;
  eng::Vec3 offset_, offsetFrom_, offsetTo_;
  float offsetTime_ = 1;
  float distanceOffset_ = 0;
  float yaw_ = 0;
  float pitch_ = -1000;  // unset: from HeightPerDistance
  bool firstPerson_ = false;
  bool snapped_ = false;
  eng::Vec3 velocity_;
};

// The world's camera object ("Main Camera", tagged MainCamera) with its FollowCamera.
FollowCamera& BuildFollowCamera(eng::Runtime& rt);

}  // namespace game
