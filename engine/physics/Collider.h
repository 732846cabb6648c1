#pragma once
// Colliders. A collider belongs to the nearest enabled Rigidbody on its object or its
// ancestors, whose compound shape it joins; a collider with no body above it is static (the
// world follows its Transform when it is moved, and its scale when it changes).
// Triggers report overlaps instead of colliding. Exclude layers keep a collider from touching
// colliders on those layers (queries are not affected).
#include <memory>
#include <vector>

#include "engine/core/Object.h"
#include "engine/physics/Layers.h"
#include "engine/physics/PhysicsTypes.h"

namespace eng {

class PhysicsWorld;
class Rigidbody;
namespace detail {
struct ColliderRec;
struct WorldImpl;
}  // namespace detail

class Collider : public Component {
 public:
  ~Collider() override;

  bool IsTrigger() const { return isTrigger_; }
  void SetIsTrigger(bool trigger);
  const PhysicsMaterial& Material() const { return material_; }
  void SetMaterial(const PhysicsMaterial& material);
  LayerMask ExcludeLayers() const { return excludeLayers_; }
  void SetExcludeLayers(LayerMask mask);

  // The body this collider moves with, or null (static, disabled, or no physics world).
  Rigidbody* AttachedRigidbody() const;
  // World-space bounds as of the last physics sync; false when the collider is not in a world.
  bool GetBounds(Vec3& min, Vec3& max) const;

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;
  void OnTransformParentChanged() override;

 protected:
  enum class Kind { Box, Sphere, Capsule, Mesh, Wheel };
  explicit Collider(Kind kind) : kind_(kind) {}
  // Geometry changed: the world rebuilds the shape before the next step or query.
  void MarkShapeDirty();

 private:
  friend class PhysicsWorld;
  friend struct detail::WorldImpl;

  Kind kind_;
  bool isTrigger_ = false;
  PhysicsMaterial material_;
  LayerMask excludeLayers_ = 0;
  PhysicsWorld* world_ = nullptr;
  detail::ColliderRec* rec_ = nullptr;
};

class BoxCollider final : public Collider {
 public:
  BoxCollider() : Collider(Kind::Box) {}
  Vec3 Center() const { return center_; }
  void SetCenter(Vec3 c);
  Vec3 Size() const { return size_; }
  // Each component is clamped to at least 0.001 (negative sizes are made positive).
  void SetSize(Vec3 s);

 private:
  Vec3 center_;
  Vec3 size_ = Vec3::One();
};

class SphereCollider final : public Collider {
 public:
  SphereCollider() : Collider(Kind::Sphere) {}
  Vec3 Center() const { return center_; }
  void SetCenter(Vec3 c);
  float Radius() const { return radius_; }
  void SetRadius(float r);  // at least 0.001

 private:
  Vec3 center_;
  float radius_ = 0.5f;
};

class CapsuleCollider final : public Collider {
 public:
  CapsuleCollider() : Collider(Kind::Capsule) {}
  Vec3 Center() const { return center_; }
  void SetCenter(Vec3 c);
  float Radius() const { return radius_; }
  void SetRadius(float r);  // at least 0.001
  // Total height, caps included; never less than twice the radius in effect.
  float Height() const { return height_; }
  void SetHeight(float h);
  // Axis of the capsule in the object's space: 0 X, 1 Y (default), 2 Z.
  int Direction() const { return direction_; }
  void SetDirection(int axis);

 private:
  Vec3 center_;
  float radius_ = 0.5f;
  float height_ = 2.0f;
  int direction_ = 1;
};

// Triangles for a MeshCollider: vertices in the object's space and three indices per triangle.
struct TriangleMesh {
  std::vector<Vec3> Vertices;
  std::vector<std::uint32_t> Indices;
};

// Static triangle geometry (the city). A mesh collider under a Rigidbody is refused with a
// log line and takes no part in the simulation; a malformed mesh (index out of range, index
// count not a multiple of 3, a non-finite vertex) is refused the same way.
class MeshCollider final : public Collider {
 public:
  MeshCollider() : Collider(Kind::Mesh) {}
  void SetMesh(std::shared_ptr<const TriangleMesh> mesh);
  void SetMesh(std::vector<Vec3> vertices, std::vector<std::uint32_t> indices);
  const std::shared_ptr<const TriangleMesh>& Mesh() const { return mesh_; }

 private:
  std::shared_ptr<const TriangleMesh> mesh_;
};

}  // namespace eng
