#pragma once
// Joints between the Rigidbody on the joint's object and a connected body (or the world when
// there is none). The joint's frame is taken from the two bodies' poses when it is created
// (or re-configured): at that pose every angle is zero. Angles are those of this body
// relative to the connected one about the joint's axes (positive as Quat::AngleAxis).
//
// Anchor is in this object's local space, Axis (X of the joint) and SecondaryAxis (Y) too.
// With AutoConfigureConnectedAnchor (default) the connected anchor is wherever the anchor is
// when the joint is created.
#include "engine/core/Object.h"
#include "engine/physics/PhysicsTypes.h"

namespace eng {

class PhysicsWorld;
class Rigidbody;
namespace detail {
struct JointRec;
struct WorldImpl;
}  // namespace detail

class Joint : public Component {
 public:
  ~Joint() override;

  Rigidbody* ConnectedBody() const { return connectedBody_.Get(); }
  void SetConnectedBody(Rigidbody* body);
  Vec3 Anchor() const { return anchor_; }
  void SetAnchor(Vec3 local);
  Vec3 ConnectedAnchor() const { return connectedAnchor_; }
  void SetConnectedAnchor(Vec3 local);
  bool AutoConfigureConnectedAnchor() const { return autoConnectedAnchor_; }
  void SetAutoConfigureConnectedAnchor(bool on);
  Vec3 Axis() const { return axis_; }
  void SetAxis(Vec3 local);
  bool EnableCollision() const { return enableCollision_; }
  void SetEnableCollision(bool on);

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 protected:
  enum class Kind { Fixed, Hinge, Configurable };
  explicit Joint(Kind kind) : kind_(kind) {}
  // The joint's frame or bodies changed: it is rebuilt at the next step.
  void MarkRebuild();
  // Only limits, motors or springs changed: applied at the next step without a rebuild.
  void MarkParams();
  Vec3 secondaryAxis_ = Vec3::Up();
  PhysicsWorld* world_ = nullptr;
  detail::JointRec* rec_ = nullptr;

 private:
  friend struct detail::WorldImpl;
  Kind kind_;
  Ref<Rigidbody> connectedBody_;
  Vec3 anchor_;
  Vec3 connectedAnchor_;
  bool autoConnectedAnchor_ = true;
  Vec3 axis_ = Vec3::Right();
  bool enableCollision_ = false;
};

class FixedJoint final : public Joint {
 public:
  FixedJoint() : Joint(Kind::Fixed) {}
};

class HingeJoint final : public Joint {
 public:
  HingeJoint() : Joint(Kind::Hinge) {}
  bool UseLimits() const { return useLimits_; }
  void SetUseLimits(bool on);
  JointLimits Limits() const { return limits_; }
  void SetLimits(JointLimits l);  // Min <= Max, within -180..180
  bool UseMotor() const { return useMotor_; }
  void SetUseMotor(bool on);
  JointMotor Motor() const { return motor_; }
  void SetMotor(JointMotor m);
  bool UseSpring() const { return useSpring_; }
  void SetUseSpring(bool on);
  JointSpring Spring() const { return spring_; }
  void SetSpring(JointSpring s);
  // Current angle about the axis in degrees (0 before the joint is in a world).
  float Angle() const;

 private:
  friend struct detail::WorldImpl;
  bool useLimits_ = false, useMotor_ = false, useSpring_ = false;
  JointLimits limits_;
  JointMotor motor_;
  JointSpring spring_;
};

// Each of the six axes locked, limited or free. Angular X has a low and a high limit; Y and
// Z a symmetric one (Y at most 89 degrees). Limits can change every step and hold at once.
class ConfigurableJoint final : public Joint {
 public:
  ConfigurableJoint() : Joint(Kind::Configurable) {}
  Vec3 SecondaryAxis() const { return secondaryAxis_; }
  void SetSecondaryAxis(Vec3 local);

  ConfigurableJointMotion XMotion() const { return motion_[0]; }
  ConfigurableJointMotion YMotion() const { return motion_[1]; }
  ConfigurableJointMotion ZMotion() const { return motion_[2]; }
  ConfigurableJointMotion AngularXMotion() const { return motion_[3]; }
  ConfigurableJointMotion AngularYMotion() const { return motion_[4]; }
  ConfigurableJointMotion AngularZMotion() const { return motion_[5]; }
  void SetXMotion(ConfigurableJointMotion m) { SetMotion(0, m); }
  void SetYMotion(ConfigurableJointMotion m) { SetMotion(1, m); }
  void SetZMotion(ConfigurableJointMotion m) { SetMotion(2, m); }
  void SetAngularXMotion(ConfigurableJointMotion m) { SetMotion(3, m); }
  void SetAngularYMotion(ConfigurableJointMotion m) { SetMotion(4, m); }
  void SetAngularZMotion(ConfigurableJointMotion m) { SetMotion(5, m); }

  SoftJointLimit LinearLimit() const { return linearLimit_; }
  void SetLinearLimit(SoftJointLimit l);
  SoftJointLimit LowAngularXLimit() const { return lowAngularX_; }
  void SetLowAngularXLimit(SoftJointLimit l);
  SoftJointLimit HighAngularXLimit() const { return highAngularX_; }
  void SetHighAngularXLimit(SoftJointLimit l);
  SoftJointLimit AngularYLimit() const { return angularY_; }
  void SetAngularYLimit(SoftJointLimit l);
  SoftJointLimit AngularZLimit() const { return angularZ_; }
  void SetAngularZLimit(SoftJointLimit l);
  // Both angular X limits at once (degrees); a low above the high is swapped.
  void SetAngularXLimits(float low, float high);

  // Current angles of this body relative to the connected one, degrees (X, Y, Z of the joint).
  Vec3 Angles() const;

 private:
  friend struct detail::WorldImpl;
  void SetMotion(int axis, ConfigurableJointMotion m);
  ConfigurableJointMotion motion_[6] = {ConfigurableJointMotion::Free, ConfigurableJointMotion::Free,
                                        ConfigurableJointMotion::Free, ConfigurableJointMotion::Free,
                                        ConfigurableJointMotion::Free, ConfigurableJointMotion::Free};
  SoftJointLimit linearLimit_;
  SoftJointLimit lowAngularX_, highAngularX_, angularY_, angularZ_;
};

}  // namespace eng
