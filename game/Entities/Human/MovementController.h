#pragma once
// Walks a character. The animations move it (root motion, taken as the body's horizontal
// velocity so walls stop it and its speed is the walker's own); this component decides which
// way the character faces and which locomotion blend plays, keeps the body on the ground
// over steps and slopes, detects falls (a drop of more than 3 m throws it into a ragdoll),
// and replicates the two blend values so every peer shows the same gait.
//
// Only the owner runs ground handling and steering; the other peers animate from the
// replicated blend values and get the position from the character's PositionSync. The human
// states switch this component off while the character is seated, ragdolled or boarding:
// the walking body (rigid body and capsule) exists only while it is on.
#include <cstdint>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/net/NetworkBehaviour.h"
#include "engine/net/NetworkVariable.h"
#include "engine/net/Rpc.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Layers.h"
#include "engine/physics/PhysicsTypes.h"
#include "engine/physics/Rigidbody.h"

namespace game {

class EntityController;
struct MovementInput;

class MovementController : public eng::NetworkBehaviour, public eng::CollisionListener {
 public:
  // Declares what the owner may write (the server refuses the rest).
  MovementController();

  // Body dimensions (metres): the capsule spans maxStepHeight..height above the feet; the
  // lowest part is left to the step probe.
  float maxStepHeight = 0.3f;
  float height = 1.8f;
  float radius = 0.3f;
  // Mass of the walking body (kg).
  float bodyMass = 70.0f;

  eng::Ref<eng::Rigidbody> rb;
  // Sideways and forward locomotion blends (owner writes; the newest of a tick is sent).
  eng::NetworkVariable<float> NV_XVelocity{this, 0.0f, eng::NetworkReadPermission::Everyone,
                                           eng::NetworkWritePermission::Owner, eng::NetworkSendMode::LatestPerTick};
  eng::NetworkVariable<float> NV_YVelocity{this, 0.0f, eng::NetworkReadPermission::Everyone,
                                           eng::NetworkWritePermission::Owner, eng::NetworkSendMode::LatestPerTick};
  eng::NetworkVariable<bool> isFalling{this, false, eng::NetworkReadPermission::Everyone,
                                       eng::NetworkWritePermission::Owner};
  eng::Ref<EntityController> e;
  eng::Ref<eng::CapsuleCollider> coll;
  // Ground probes look at every layer but "Hitbox" and "Human".
  eng::LayerMask layerToIgnore = eng::Layers::kAll & ~eng::Layers::Bit(eng::Layers::kHitbox) &
                                 ~eng::Layers::Bit(eng::Layers::kHuman);
  // The blend values the animator plays on this peer.
  float XVelocity = 0;
  float YVelocity = 0;

  // Server to chosen clients: places the character (the spawn manager's first placement).
  eng::ClientRpc<eng::Vec3, eng::Quat> SetPositionAndRotationClientRpc{this, &MovementController::OnSetPositionAndRotation};

  // Turning speed of free steering and the angle it settles beside the walking direction.
  static constexpr float kMaxTurnDegreesPerSecond = 270.0f;
  static constexpr float kFreeTurnOffsetDegrees = 5.0f;
  // Blend change per second.
  static constexpr float kBlendSensitivity = 2.0f;
  // The blends never go past this either way (the stick plus the keys reach 2); the server
  // refuses an owner's write beyond it.
  static constexpr float kMaxBlend = 2.0f;
  // A drop deeper than this (below the probe's start) throws the character into a ragdoll.
  static constexpr float kFallProbeLength = 3.0f;

  // Moves `value` towards `to` by at most sensitivity x dt, landing exactly on `to`.
  static float Interpolate(float value, float to, float sensitivity, float dt);
  // Turns the character about the vertical: at once in combat mode, otherwise towards the
  // direction turned by 5 degrees at no more than 270 degrees per second.
  void LookAtDirection(eng::Vec3 direction, bool combatMode, float dt);
  // The locomotion target of the free steering for a stick: 1 beyond half-way, 0.5 below.
  static float ForwardBlendFor(eng::Vec2 stick);

  // The root motion of this frame (called by the animator's move hook): on the owner, while
  // on the ground, it becomes the body's horizontal velocity; its turn is applied at once.
  void ApplyRootMotion(eng::Vec3 worldVelocity, eng::Quat deltaRotation);
  bool HasBody() const { return static_cast<bool>(rb); }

  void Awake() override;
  void OnEnable() override;
  void Start() override;
  void OnDisable() override;
  void OnDestroy() override;
  void FixedUpdate() override;
  void LateUpdate() override;
  void OnNetworkSpawn() override;
  void OnNetworkDespawn() override;
  void OnGainedOwnership() override;
  void OnLostOwnership() override;
  void OnCollisionStay(const eng::Collision& collision) override;

 private:
  void SetUpCapsule();
  void CreateBody();
  void DestroyBody();
  void GroundHandling();
  void LandOn(eng::Vec3 point);
  void FreeSteering(const MovementInput& input, float dt);
  void CombatSteering(const MovementInput& input, float dt);
  void WriteAnimator(float x, float y);
  void OnSetPositionAndRotation(eng::Vec3 position, eng::Quat rotation);
  void OnBlendChanged(bool x, float last, float curr);
  eng::Routine GlideBlend(bool x, float last, float curr);
  MovementInput* Input() const;

  eng::ListenerId fallingListener_ = 0, xListener_ = 0, yListener_ = 0;
  eng::RoutineHandle xGlide_, yGlide_;
};

}  // namespace game
