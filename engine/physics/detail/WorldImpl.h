#pragma once
// Private to engine/physics: the Bullet objects behind PhysicsWorld and the records that tie
// components to them. Nothing outside this module includes it.
#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/core/ComponentCache.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Joints.h"
#include "engine/physics/PhysicsTypes.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/WheelCollider.h"

struct btTriangleInfoMap;
class btGeneric6DofSpring2Constraint;

namespace eng::detail {

inline btVector3 ToBt(Vec3 v) { return {v.x, v.y, v.z}; }
inline Vec3 FromBt(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline btQuaternion ToBt(Quat q) { return {q.x, q.y, q.z, q.w}; }
inline Quat FromBt(const btQuaternion& q) { return {q.x(), q.y(), q.z(), q.w()}; }
inline btTransform ToBt(Vec3 p, Quat q) { return btTransform(ToBt(q), ToBt(p)); }

// Contact points further apart than this do not count as touching.
inline constexpr float kContactOffset = 0.01f;

struct WorldImpl;
struct BodyRec;

enum class ObjKind { Static, Trigger, Body };

// User pointer of every collision object in the world.
struct ObjectTag {
  ObjKind kind = ObjKind::Static;
  struct ColliderRec* collider = nullptr;  // Static and Trigger objects
  BodyRec* body = nullptr;                 // Body objects, and triggers that move with a body
  LayerMask layers = 0;                    // layer bits of the colliders it holds
  LayerMask accepts = 0;                   // layers any of its colliders may touch
  bool queryOnly = false;                  // a body that touches nothing: no pairs
};

struct ColliderRec {
  WorldImpl* world = nullptr;
  Collider* collider = nullptr;
  std::uint32_t id = 0;  // registration order; sorts pairs and events
  BodyRec* body = nullptr;

  // Geometry (null when the collider has none in the simulation: wheels, refused meshes).
  std::unique_ptr<btCollisionShape> shape;
  std::unique_ptr<btTriangleIndexVertexArray> meshArray;
  std::vector<btVector3> meshVertices;
  std::vector<int> meshIndices;
  std::unique_ptr<btTriangleInfoMap> triangleInfo;
  float volume = 0;

  // Own collision object: static colliders and triggers.
  std::unique_ptr<btCollisionObject> object;
  ObjectTag tag;
  int childIndex = -1;  // position in the body's compound

  // As built, to notice changes.
  bool trigger = false;
  int layer = 0;
  LayerMask exclude = 0;
  LayerMask accepts = 0;  // matrix row of the layer minus the exclusions
  Vec3 center;                // centre offset as built
  Vec3 pos, scale{1, 1, 1};   // world pose (own object) or pose in the body's object (child)
  Quat rot;
  btTransform localInBody;  // compound child transform (body centre-of-mass frame)

  bool attachDirty = true;
  bool shapeDirty = true;
  bool refusedLogged = false;
  bool watching = false;        // its transform is tracked
  bool filtersQueued = false;   // in the world's list of changed exclusions
  // Who hears about its contacts on its object.
  ComponentsOf<TriggerListener> triggerListeners;
  ComponentsOf<CollisionListener> collisionListeners;
};

// Reports the target pose of a kinematic body so that Bullet derives its velocity.
struct KinematicState final : btMotionState {
  btTransform target = btTransform::getIdentity();
  void getWorldTransform(btTransform& t) const override { t = target; }
  void setWorldTransform(const btTransform&) override {}
};

struct BodyRec {
  WorldImpl* world = nullptr;
  Rigidbody* rb = nullptr;
  std::uint32_t id = 0;
  std::unique_ptr<btRigidBody> body;
  std::unique_ptr<btCompoundShape> compound;
  std::unique_ptr<btEmptyShape> empty;
  KinematicState motion;
  ObjectTag tag;
  std::vector<ColliderRec*> solids;    // compound children, by child index
  std::vector<ColliderRec*> attached;  // every collider that moves with it (solids, triggers, wheels)
  std::vector<struct JointRec*> joints;
  btTransform com = btTransform::getIdentity();  // centre-of-mass frame in the object's space
  Vec3 inertia{1, 1, 1};
  bool kinematic = false;
  bool rebuild = true;
  int depth = 0;

  Vec3 force, torque, deltaV, deltaW, angularAccel;  // gathered until the next step
  bool hasTargetPos = false, hasTargetRot = false;
  Vec3 targetPos;
  Quat targetRot;
  Vec3 pos;  // object pose written or taken in at the last sync
  Quat rot;
  btVector3 preStepVelocity{0, 0, 0};

  // A kinematic body whose colliders touch nothing (a ragdoll put away): asleep, in no
  // broadphase pair, its pose taken in only when a query looks at its layers.
  bool queryOnly = false;
  bool inQueryWorld = false;     // its object is in the world's query-only collision world
  // A query-only body no query has come near yet has no Bullet object at all (a standing
  // crowd's ragdolls cost their records only): the first query whose bounds come within
  // `reach` of its position, on its layers, builds it.
  // Built for a query, it is parked again once no query has come near it for a while.
  bool parked = false;
  float reach = 0;               // radius around the object's position that holds its colliders
  double neededAt = 0;           // world time a query last came near it (built query-only bodies)
  bool watching = false;         // its transform is tracked
  bool syncQueued = false;       // in the world's list of bodies to sync
  bool kinematicMoving = false;  // moved towards a target this step or the last (velocity not zero)
  float restTime = 0;            // a wheeled body's time at rest with no wheel driven
  // Who hears about its colliders' contacts on its object.
  ComponentsOf<TriggerListener> triggerListeners;
  ComponentsOf<CollisionListener> collisionListeners;
  std::vector<WheelCollider*> wheels;  // attached wheel colliders, in id order
};

// What the world mirrors of one tracked transform.
struct TransformWatch {
  BodyRec* body = nullptr;
  std::vector<ColliderRec*> colliders;
};

struct JointRec {
  WorldImpl* world = nullptr;
  Joint* joint = nullptr;
  std::uint32_t id = 0;
  std::unique_ptr<btGeneric6DofSpring2Constraint> constraint;
  BodyRec* own = nullptr;
  BodyRec* connected = nullptr;
  bool rebuild = true;
  bool params = true;
  bool recapture = true;
  bool missingLogged = false;
  bool inert = false;  // not built: both sides kinematic
  // Joint frame in the own object's space and in the connected object's (or world) space.
  btTransform frameOwn = btTransform::getIdentity();
  btTransform frameConnected = btTransform::getIdentity();
  Ref<Rigidbody> capturedConnected;
};

// Touching pair of colliders, lower id first.
struct PairState {
  std::uint64_t key = 0;
  Ref<Collider> a, b;
  Ref<Rigidbody> bodyA, bodyB;
  bool trigger = false;
  bool asleep = false;
  struct Point {
    Vec3 point, normal;  // normal from b towards a
    float separation;
  };
  std::vector<Point> points;
  Vec3 impulseOnA;
  Vec3 velA, velB;  // body velocities before the step
};

class Dispatcher final : public btCollisionDispatcher {
 public:
  Dispatcher(btCollisionConfiguration* config, WorldImpl* w) : btCollisionDispatcher(config), world_(w) {}
  bool needsCollision(const btCollisionObject* a, const btCollisionObject* b) override;

 private:
  WorldImpl* world_;
};

class DynamicsWorld final : public btDiscreteDynamicsWorld {
 public:
  DynamicsWorld(btDispatcher* d, btBroadphaseInterface* b, btConstraintSolver* s, btCollisionConfiguration* c,
                WorldImpl* w)
      : btDiscreteDynamicsWorld(d, b, s, c), world_(w) {}
  // Bounds of what moves in the step: awake dynamic bodies and kinematic bodies going to a
  // target. Everything else gets its bounds when the sync moves it, once.
  void updateAabbs() override;

 protected:
  // Speed caps and freezes apply to the velocities that move the bodies.
  void integrateTransforms(btScalar dt) override;
  // Only kinematic bodies that move (or just stopped) have a velocity to work out.
  void saveKinematicState(btScalar dt) override;

 private:
  WorldImpl* world_;
};

class BroadphaseFilter final : public btOverlapFilterCallback {
 public:
  bool needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const override;
};

struct WorldImpl {
  explicit WorldImpl(PhysicsWorld& owner);
  ~WorldImpl();

  PhysicsWorld& owner;
  btDefaultCollisionConfiguration config;
  Dispatcher dispatcher{&config, this};
  btDbvtBroadphase broadphase;
  BroadphaseFilter broadphaseFilter;
  btSequentialImpulseConstraintSolver solver;
  DynamicsWorld world{&dispatcher, &broadphase, &solver, &config, this};
  // Query-only bodies live here, out of the simulation's broadphase: only queries that look
  // at their layers search it (no pairs are kept).
  btCollisionDispatcher queryDispatcher{&config};
  btNullPairCache queryPairs;
  btDbvtBroadphase queryBroadphase{&queryPairs};
  btCollisionWorld queryWorld{&queryDispatcher, &queryBroadphase, &config};

  std::vector<std::unique_ptr<ColliderRec>> colliders;
  std::vector<std::unique_ptr<BodyRec>> bodies;
  std::vector<std::unique_ptr<JointRec>> joints;
  std::uint32_t nextId = 1;
  bool structureDirty = true;
  bool shuttingDown = false;
  bool delivering = false;
  float lastDt = 0.02f;

  LayerMask matrix[32];
  std::unordered_set<std::uint64_t> ignoredPairs;

  std::vector<PairState> pairs;         // touching after the last step, sorted by key
  std::vector<PairState> pendingExits;  // from colliders removed since

  // ---- What the per-step sync looks at (rebuilt after structural changes) -----------------
  Runtime* runtime = nullptr;  // of the first component registered
  std::unordered_map<const Transform*, TransformWatch> watches;
  std::vector<Transform*> changed;          // scratch: tracked transforms that changed
  std::vector<BodyRec*> syncQueue;          // bodies to sync (moved, targets, children moved)
  std::vector<ColliderRec*> filterQueue;    // colliders whose exclusions changed
  std::uint64_t layerChangesSeen = 0;
  std::vector<BodyRec*> simulated;          // bodies in the world, not query-only, by depth
  std::vector<BodyRec*> wheelBodies;        // bodies with wheel colliders
  std::vector<ColliderRec*> bodyTriggers;   // triggers of their own that move with a body
  std::vector<BodyRec*> queryOnlyBodies;
  LayerMask queryOnlyLayers = 0;
  LayerMask parkedLayers = 0;               // layers of the query-only bodies still parked
  std::vector<BodyRec*> unparked;           // query-only bodies built for queries
  static constexpr double kParkAfterSeconds = 1.0;
  double clock = 0;                         // simulated seconds
  bool queryOnlyStale = true;               // their poses may have changed since taken in
  static constexpr int kOptimizeAfterAdding = 256;
  int objectsAddedSinceOptimize = 0;         // static colliders and triggers

  // ---- Registration (Registry.cpp) --------------------------------------------------------
  void AddCollider(Collider& c);
  // report: exit events are queued for the next step, or delivered at once when the collider
  // is being destroyed; false when it is being freed without its callbacks.
  void RemoveCollider(Collider& c, bool report);
  void DeliverPendingFor(Collider& c);
  void AddBody(Rigidbody& rb);
  void RemoveBody(Rigidbody& rb);
  void AddJoint(Joint& j);
  void RemoveJoint(Joint& j);
  void MarkSubtreeAttach(GameObject& root);

  // ---- Building (Build.cpp) ---------------------------------------------------------------
  void Flush();  // applies structural changes
  void ResolveBody(ColliderRec& c);
  void BuildShape(ColliderRec& c);
  void BuildColliderObject(ColliderRec& c);
  void RemoveColliderObject(ColliderRec& c);
  // wanted: build the Bullet object even if the body is query-only (a query needs it).
  void BuildBody(BodyRec& b, bool wanted = false);
  void RemoveBodyObject(BodyRec& b);
  void BuildJoint(JointRec& j);
  void RemoveJointConstraint(JointRec& j);
  void ApplyJointParams(JointRec& j);
  void UpdateTags(ColliderRec& c);
  bool IsSolid(const ColliderRec& c) const;
  Rigidbody* BodyComponentIn(const GameObject& go) const;
  void SortBodies();
  void UpdateBodyTag(BodyRec& b);
  void RefreshFilters(btCollisionObject* obj);
  void ApplyBodySettings(BodyRec& b);

  // ---- Per-step sync (Sync.cpp) -----------------------------------------------------------
  void SyncTransforms();
  void PreStep(float dt);
  void WriteBack();
  void FollowTriggers();
  void QueueBodySync(BodyRec& b);
  void QueueFilters(ColliderRec& c);
  void SyncBody(BodyRec& b);
  void SyncOwnObject(ColliderRec& c);
  void ApplyFilterChange(ColliderRec& c);
  // Before a query: structural changes, the objects of parked bodies within the query's
  // bounds [lo, hi], and the poses of query-only bodies on its layers.
  void PrepareQuery(LayerMask mask, const btVector3& lo, const btVector3& hi);
  void UnparkNear(LayerMask mask, const btVector3& lo, const btVector3& hi);
  // Parks again the bodies built for queries that no query has come near since.
  void ParkUnneeded();
  void Park(BodyRec& b);
  static float ReachOf(const BodyRec& b);
  // The layers of query-only bodies, after a layer changed on one of them.
  void UpdateQueryOnlyLayers();
  // World pose of a collider that is a child of its body (also of a parked body).
  bool ChildWorldTransform(const ColliderRec& c, btTransform& out) const;
  // The queries' searches: the simulation's objects, and the query-only bodies when the
  // mask looks at their layers.
  void RayTest(struct RayCollector& cb, LayerMask mask);
  void SweepTest(const btConvexShape& shape, const btTransform& from, const btTransform& to,
                 btCollisionWorld::ConvexResultCallback& cb, LayerMask mask);
  void ContactTest(btCollisionObject& probe, btCollisionWorld::ContactResultCallback& cb, LayerMask mask);
  void RefreshQueryOnly();
  void UpdateMovingAabbs();
  void SaveKinematicStates(float dt);
  // Lists and tracked transforms after structural changes (Build.cpp).
  void UpdateLists();
  void SetWatched(ColliderRec& c, bool on);
  void SetWatched(BodyRec& b, bool on);
  bool WantsQueryOnly(const BodyRec& b) const;
  void Forget(ColliderRec& c);
  void Forget(BodyRec& b);

  // ---- Wheels (WheelPhysics.cpp) ----------------------------------------------------------
  void UpdateWheels(BodyRec& b, float dt);

  // ---- Contacts (Contacts.cpp) ------------------------------------------------------------
  void CollectContacts();
  void DeliverExitsNow(std::vector<PairState>& exits);
  void Deliver(std::vector<PairState>& enters, std::vector<PairState>& stays, std::vector<PairState>& exits);

  // ---- Filtering --------------------------------------------------------------------------
  bool CollidersMayTouch(const ColliderRec& a, const ColliderRec& b) const;
  bool ObjectsMayTouch(const btCollisionObject* a, const btCollisionObject* b) const;
  static std::uint64_t PairKey(std::uint32_t a, std::uint32_t b) {
    return a < b ? (std::uint64_t(a) << 32) | b : (std::uint64_t(b) << 32) | a;
  }
  // The collider behind a collision object and (for bodies) a compound child index.
  static ColliderRec* ColliderOf(const btCollisionObject* obj, int childIndex);
  // The records of components in a world, or null.
  static ColliderRec* RecOf(const Collider& c) { return c.rec_; }
  static BodyRec* RecOf(const Rigidbody& rb) { return rb.rec_; }

  Vec3 Gravity() const { return owner.Gravity(); }
};

// Pose of a component's object.
inline void WorldPose(const Component& c, Vec3& pos, Quat& rot) {
  const Transform& t = c.GetTransform();
  pos = t.Position();
  rot = t.Rotation();
}

}  // namespace eng::detail
