#pragma once
// The character's ragdoll: the bodies under the hips that take over from the animator when
// the character is thrown or killed. Inactive, every body is kinematic (the animation moves
// it) and its collider touches nothing (queries such as shots still see it); active, the
// bodies are simulated, launched with `velocity`, and on the owner the character's object
// follows the hips so everything that follows the character stays with the body.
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
  eng::PhysicsMaterial BodyFriction;
  // The bodies and colliders under root, in hierarchy order (rbs[0] is the root's body).
  std::vector<eng::Ref<eng::Rigidbody>> rbs;
  std::vector<eng::Ref<eng::Collider>> colliders;

  void ActivateRagdoll();
  void DeactivateRagdoll();
  bool Active() const { return active_; }
  // The owner's object follows the hips (one routine at most).
  bool Following() const { return static_cast<bool>(follow_); }
  // Speed of the root body (0 without bodies).
  float RootSpeed() const;
  // Collects rbs and colliders under root (the template does it; tests may call it again).
  void CollectBodies();

  void Awake() override;
  void Start() override;
  void OnNetworkSpawn() override;
  void OnNetworkDespawn() override;

 private:
  void OnRagdollingChanged(bool value);
  void SetRigSolving(bool on);
  eng::Routine FollowRoot();

  eng::ListenerId changedListener_ = 0;
  bool active_ = false;
  eng::RoutineHandle follow_;  // the owner's follow routine (one at most)
};

}  // namespace game
