/*
 * Assembles the physics side of a ragdoll on the bones of a built Skeleton. BuildRagdoll takes the
 * bodies in order, gives each bone a rigidbody and a collider, and ties every body except the root
 * to its parent with a joint. A parent must therefore come before its children in the description.
 * Components already on a bone are reconfigured and not doubled, so building again updates the
 * ragdoll.
 */
#include "engine/anim/ragdoll/RagdollBuilder.h"

#include <unordered_map>

#include "engine/core/Log.h"

namespace eng {

namespace {

// Matches by component type, so a collider or joint of that type already on the bone is taken over
// and its settings overwritten.
template <typename T>
T& GetOrAdd(GameObject& go) {
  if (T* c = go.GetComponent<T>()) return *c;
  return go.AddComponent<T>();
}

Collider& AddShape(GameObject& go, const RagdollBodyDesc& d) {
  switch (d.shape) {
    case RagdollShape::Box: {
      auto& box = GetOrAdd<BoxCollider>(go);
      box.SetCenter(d.center);
      box.SetSize(d.size);
      return box;
    }
    case RagdollShape::Sphere: {
      auto& sphere = GetOrAdd<SphereCollider>(go);
      sphere.SetCenter(d.center);
      sphere.SetRadius(d.radius);
      return sphere;
    }
    // Capsule is handled after the switch, so that each path returns a collider.
    case RagdollShape::Capsule:
      break;
  }
  auto& capsule = GetOrAdd<CapsuleCollider>(go);
  capsule.SetCenter(d.center);
  capsule.SetRadius(d.radius);
  capsule.SetHeight(d.height);
  capsule.SetDirection(d.direction);
  return capsule;
}

// A swing of 0 locks the axis outright: the default swing2 of 0 leaves only twist and the first
// swing free.
ConfigurableJointMotion Limited(float limit) {
  return limit > 0 ? ConfigurableJointMotion::Limited : ConfigurableJointMotion::Locked;
}

}  // namespace

RagdollParts BuildRagdoll(Skeleton& skeleton, const RagdollBuildOptions& options) {
  RagdollParts parts;
  const RagdollDesc& desc = skeleton.Desc().ragdoll;
  std::unordered_map<std::string, Rigidbody*> byBone;
  for (const RagdollBodyDesc& d : desc.bodies) {
    Transform* bone = skeleton.Bone(d.bone);
    if (!bone) {
      Log::Error("ragdoll of '{}': no bone '{}' for a body", skeleton.GetGameObject().Name(), d.bone);
      continue;
    }
    GameObject& go = bone->GetGameObject();
    // A negative layer leaves the bones on the layers they have.
    if (options.layer >= 0) go.SetLayer(options.layer);
    auto& body = GetOrAdd<Rigidbody>(go);
    body.SetMass(d.mass);
    body.SetIsKinematic(options.kinematic);
    Collider& collider = AddShape(go, d);
    collider.SetMaterial(options.material);
    parts.bodies.push_back(&body);
    parts.colliders.push_back(&collider);
    byBone[d.bone] = &body;
    // The root body has nothing to hang from, so it gets no joint even if its description carries
    // limits.
    if (d.parent.empty()) continue;
    // The body it hangs from, or the nearest body above when that bone is missing.
    Rigidbody* parent = nullptr;
    auto it = byBone.find(d.parent);
    if (it != byBone.end()) parent = it->second;
    // Skipped when the parent's body was found. Otherwise it climbs the transforms to the first
    // rigidbody, which may lie above the skeleton; if there is none, the joint gets a null
    // connected body.
    for (Transform* t = bone->Parent(); !parent && t; t = t->Parent()) parent = t->GetGameObject().GetComponent<Rigidbody>();
    auto& joint = GetOrAdd<ConfigurableJoint>(go);
    joint.SetConnectedBody(parent);
    // The joint pivots at the bone's own origin, and with linear motion locked the parts can only
    // turn against each other.
    joint.SetAnchor({});
    joint.SetAxis(d.axis);
    joint.SetSecondaryAxis(d.swingAxis);
    joint.SetXMotion(ConfigurableJointMotion::Locked);
    joint.SetYMotion(ConfigurableJointMotion::Locked);
    joint.SetZMotion(ConfigurableJointMotion::Locked);
    // Equal limits leave no range to turn in, so twist is locked; -20 to 20 is limited.
    joint.SetAngularXMotion(d.highTwist > d.lowTwist ? ConfigurableJointMotion::Limited : ConfigurableJointMotion::Locked);
    joint.SetAngularXLimits(d.lowTwist, d.highTwist);
    joint.SetAngularYMotion(Limited(d.swing1));
    joint.SetAngularYLimit({d.swing1, 0});
    joint.SetAngularZMotion(Limited(d.swing2));
    joint.SetAngularZLimit({d.swing2, 0});
    joint.SetEnableCollision(false);
    parts.joints.push_back(&joint);
  }
  return parts;
}

}  // namespace eng
