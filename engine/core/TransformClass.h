#pragma once
// Included by Object.h only (Transform needs Component complete). Include Transform.h.
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/core/Math.h"

namespace eng {

enum class Space { World, Self };

// Position, rotation and scale of an object relative to its parent, and the hierarchy.
// World values are derived from the parent chain on request.
//
// Change tracking: a subsystem that mirrors transforms (the physics world) tracks the ones it
// needs. A tracked transform is queued once in its runtime's list of changed transforms
// whenever its world pose or scale may have changed (any setter on it or on an ancestor, a
// new parent) and stays there until the list is taken (Runtime::TakeChangedTransforms).
// Setters on a transform with nothing tracked at or below it cost one test.
class Transform final : public Component {
 public:
  Transform() { canBeDisabledForTransform(); }
  ~Transform() override;

  Vec3 LocalPosition() const { return localPosition_; }
  Quat LocalRotation() const { return localRotation_; }
  Vec3 LocalScale() const { return localScale_; }
  void SetLocalPosition(Vec3 p) {
    localPosition_ = p;
    Changed();
  }
  void SetLocalRotation(Quat q) {
    localRotation_ = q.Normalized();
    Changed();
  }
  void SetLocalScale(Vec3 s) {
    localScale_ = s;
    Changed();
  }
  Vec3 LocalEulerAngles() const { return localRotation_.EulerAngles(); }
  void SetLocalEulerAngles(Vec3 e) {
    localRotation_ = Quat::Euler(e);
    Changed();
  }

  Vec3 Position() const;
  Quat Rotation() const;
  Vec3 LossyScale() const;
  void SetPosition(Vec3 p);
  void SetRotation(Quat q);
  void SetPositionAndRotation(Vec3 p, Quat q);
  void SetLocalPositionAndRotation(Vec3 p, Quat q) {
    localPosition_ = p;
    SetLocalRotation(q);
  }
  Vec3 EulerAngles() const { return Rotation().EulerAngles(); }
  void SetEulerAngles(Vec3 e) { SetRotation(Quat::Euler(e)); }

  Vec3 Forward() const { return Rotation() * Vec3::Forward(); }
  Vec3 Right() const { return Rotation() * Vec3::Right(); }
  Vec3 Up() const { return Rotation() * Vec3::Up(); }
  // Turns the object so that its forward is `forward` (up kept as close to world up).
  void SetForward(Vec3 forward) { SetRotation(Quat::LookRotation(forward)); }

  // Local to world: points get scale, rotation and position; directions rotation only;
  // vectors scale and rotation.
  Vec3 TransformPoint(Vec3 p) const;
  Vec3 InverseTransformPoint(Vec3 p) const;
  Vec3 TransformDirection(Vec3 d) const { return Rotation() * d; }
  Vec3 InverseTransformDirection(Vec3 d) const { return Quat::Inverse(Rotation()) * d; }
  Vec3 TransformVector(Vec3 v) const;
  Vec3 InverseTransformVector(Vec3 v) const;

  void Translate(Vec3 delta, Space space = Space::Self);
  void Rotate(Vec3 eulerDegrees, Space space = Space::Self);
  void RotateAround(Vec3 point, Vec3 axis, float degrees);
  void LookAt(Vec3 target, Vec3 up = Vec3::Up());

  Transform* Parent() const { return parent_; }
  // Re-parents (null: to the scene root). With worldPositionStays the world pose is kept,
  // otherwise the local values are kept. Refuses cycles with a log line. The object joins the
  // parent's scene. Components of the object and its descendants get OnTransformParentChanged.
  void SetParent(Transform* parent, bool worldPositionStays = true);
  Transform* Root();
  bool IsChildOf(const Transform* ancestor) const;

  int ChildCount() const { return static_cast<int>(children_.size()); }
  // Null when i is out of range.
  Transform* GetChild(int i) const;
  int GetSiblingIndex() const;
  void SetSiblingIndex(int index);
  void SetAsLastSibling();
  // Direct child by name, or a path of names separated by '/' ("Body/Seat/Door").
  Transform* Find(std::string_view path) const;
  // Depth-first search of all descendants by name.
  Transform* FindDeep(std::string_view name) const;

  // ---- Change tracking (counted: each Track needs its Untrack) ----
  void Track();
  void Untrack();
  bool IsTracked() const { return tracked_ > 0; }

 private:
  friend class Runtime;
  friend class GameObject;
  void canBeDisabledForTransform();
  void DetachChild(Transform* child);
  // Queues the tracked transforms at and below this one.
  void Changed() {
    if (trackedBelow_ != 0) QueueTracked();
  }
  void QueueTracked();
  // Adds `delta` to the tracked counts of the ancestors (not this one).
  void AddTrackedAbove(std::int64_t delta);

  Vec3 localPosition_;
  Quat localRotation_;
  Vec3 localScale_ = Vec3::One();
  Transform* parent_ = nullptr;
  std::vector<Transform*> children_;
  std::uint32_t tracked_ = 0;       // tracks on this transform
  std::uint32_t trackedBelow_ = 0;  // tracks on this transform and its descendants
  bool queued_ = false;             // in the runtime's changed list
};

}  // namespace eng
