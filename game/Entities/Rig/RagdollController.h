#pragma once
// The character's ragdoll: the bodies under the hips that take over from the animator when
// the character is thrown or killed. Inactive, every body is kinematic (the animation moves
// it) and its collider touches nothing (queries such as shots still see it); active, the
// bodies are simulated, launched with `velocity`, and on the owner the character's object
// follows the hips so everything that follows the character stays with the body.
//
// Across peers: while its ragdoll is on, the owner replicates the hips' pose (NV_Hips). Every
// other peer then drives its copy's hips there (kinematic, gliding over a network tick) with
// the limbs simulated around them, and its character object follows its hips too, so the
// body lies where the owner's lies. Before the owner's first pose arrives (a peer that saw a
// hit first and predicted the fall) the copy simply falls on its own.
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/core/Transform.h"
#include "engine/net/NetworkBehaviour.h"
#include "engine/net/NetworkVariable.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsTypes.h"
#include "engine/physics/Rigidbody.h"
#include "game/Entities/Rig/HipsPose.h"

namespace game {

class RagdollController : public eng::NetworkBehaviour {
 public:
  RagdollController();

  static constexpr float kMaxLinearSpeed = 50.0f;
  static constexpr float kMaxAngularSpeed = 5.0f;

  // The ragdoll's root bone (the hips).
  eng::Ref<eng::Transform> root;
  // Launch velocity of the next activation (callers set it just before); reset to zero by
  // every activation.
  eng::Vec3 velocity;
  // Never set true by the character itself; its handler puts the ragdoll in the form the
  // value says, once at start and on every change.
  eng::NetworkVariable<bool> IsRagdolling{this, false, eng::NetworkReadPermission::Everyone,
                                          eng::NetworkWritePermission::Owner};
  // The owner's hips while its ragdoll is on (the newest of a tick is sent, and only when it
  // moved: a body lying still costs nothing).
  eng::NetworkVariable<HipsPose> NV_Hips{this, HipsPose{}, eng::NetworkReadPermission::Everyone,
                                         eng::NetworkWritePermission::Owner, eng::NetworkSendMode::LatestPerTick};
  // Moves smaller than these are not sent.
  static constexpr float kHipsPositionStep = 0.002f;  // metres
  static constexpr float kHipsAngleStep = 0.5f;       // degrees
  eng::PhysicsMaterial BodyFriction;
  // The bodies and colliders under root, in hierarchy order (rbs[0] is the root's body).
  std::vector<eng::Ref<eng::Rigidbody>> rbs;
  std::vector<eng::Ref<eng::Collider>> colliders;

  void ActivateRagdoll();
  void DeactivateRagdoll();
  bool Active() const { return active_; }
  // The owner's object follows the hips (one routine at most).
  bool Following() const { return static_cast<bool>(follow_); }
  // This peer's copy is placed by the owner's replicated hips.
  bool PlacedByOwner() const { return active_ && !IsOwner() && NV_Hips.Value().active; }
  // Speed of the root body (0 without bodies).
  float RootSpeed() const;
  // Collects rbs and colliders under root (the template does it; tests may call it again).
  void CollectBodies();

  void Awake() override;
  void Start() override;
  void FixedUpdate() override;
  void OnNetworkSpawn() override;
  void OnNetworkDespawn() override;
  void OnGainedOwnership() override;
  void OnLostOwnership() override;

 private:
  void OnRagdollingChanged(bool value);
  void SetRigSolving(bool on);
  eng::Routine FollowRoot();
  // The owner: sends the hips when they moved enough (or `force`).
  void SendHips(bool force);
  // Non-owners: a new pose of the owner's hips to glide to.
  void OnHipsChanged(const HipsPose& pose);
  // The root body simulated (owner) or driven by the owner's pose (everyone else).
  void SetRootDriven(bool driven);
  // Moves the character's object to the hips, the hips keeping their world pose.
  void MoveObjectToHips();

  eng::ListenerId changedListener_ = 0, hipsListener_ = 0;
  bool active_ = false;
  eng::RoutineHandle follow_;  // the owner's follow routine (one at most)
  // Non-owners: the glide of the driven hips from where they were to the owner's pose.
  eng::Vec3 glideFrom_, glideTo_;
  eng::Quat glideFromRotation_, glideToRotation_;
  float glide_ = 1;
  bool rootDriven_ = false;
};

}  // namespace game
