/*
 * Reads a skeleton with its ragdoll from JSON and turns it into live bone objects. ReadSkeleton
 * fills the bones first, then the humanoid roles, then the ragdoll, because the later parts look
 * bones up by name and measure the rest pose. Skeleton::Build walks the finished description and
 * keeps one reference per bone, so an index means the same bone in `desc_->bones` and in `bones_`.
 * That shared indexing, and parents standing before children, are what the lookups and the pose
 * reset rely on.
 */
#include "engine/anim/Skeleton.h"

#include <cmath>
#include <unordered_map>

#include "engine/anim/JsonRead.h"
#include "engine/core/MathJson.h"
#include "engine/core/Runtime.h"

namespace eng {

using namespace animjson;

// Linear search by exact, case-sensitive name; -1 flows on into Skeleton::Bone, which turns it
// into null.
int SkeletonDesc::Find(std::string_view bone) const {
  for (size_t i = 0; i < bones.size(); ++i)
    if (bones[i].name == bone) return static_cast<int>(i);
  return -1;
}

// Climbs to the root, adding each offset turned by its parent's model rotation. With no rotations,
// a bone at (0, 0.2, 0) under one at (0, 1, 0) gives (0, 1.2, 0). The recursion ends because a
// parent's index is always lower than its child's in a description made by ReadSkeleton.
Vec3 SkeletonDesc::ModelPosition(int i) const {
  if (i < 0 || i >= static_cast<int>(bones.size())) return {};
  const SkeletonBone& b = bones[static_cast<size_t>(i)];
  if (b.parent < 0) return b.position;
  return ModelPosition(b.parent) + ModelRotation(b.parent) * b.position;
}

// Parent on the left: the local rotation is applied first, then those of the bones above it.
Quat SkeletonDesc::ModelRotation(int i) const {
  if (i < 0 || i >= static_cast<int>(bones.size())) return {};
  const SkeletonBone& b = bones[static_cast<size_t>(i)];
  if (b.parent < 0) return b.rotation;
  return ModelRotation(b.parent) * b.rotation;
}

namespace {

RagdollShape ParseShape(const std::string& s, const std::string& where) {
  if (s == "Box") return RagdollShape::Box;
  if (s == "Capsule") return RagdollShape::Capsule;
  if (s == "Sphere") return RagdollShape::Sphere;
  Fail(where, "unknown shape '" + s + "' (Box, Capsule or Sphere)");
}

// The sign is ignored, as a capsule is the same both ways along its axis. Ties go to X, then Y.
int DominantAxis(Vec3 v) {
  const float ax = std::fabs(v.x), ay = std::fabs(v.y), az = std::fabs(v.z);
  if (ax >= ay && ax >= az) return 0;
  return ay >= az ? 1 : 2;
}

// Needs `sk` with all its bones already read. Bodies are checked against those listed earlier, so
// the result has the root first and parents before children, as RagdollDesc promises.
RagdollDesc ReadRagdoll(const json& j, const SkeletonDesc& sk, const std::string& where) {
  CheckFields(j, where, {"totalMass", "bodies"});
  RagdollDesc r;
  r.totalMass = OptionalFloat(j, "totalMass", where, 0);
  if (r.totalMass < 0) Fail(where + ".totalMass", "must not be negative");
  // Safe to dereference because a missing array throws when `required` is true.
  const json& bodies = *ArrayField(j, "bodies", where, true);
  for (size_t i = 0; i < bodies.size(); ++i) {
    const std::string at = At(where, "bodies", i);
    const json& bj = bodies[i];
    CheckFields(bj, at, {"bone", "shape", "center", "size", "radius", "height", "direction", "to", "mass",
                         "massShare", "parent", "joint"});
    RagdollBodyDesc b;
    b.bone = RequiredString(bj, "bone", at);
    const int bone = sk.Find(b.bone);
    if (bone < 0) Fail(at + ".bone", "unknown bone '" + b.bone + "'");
    // Bodies are found by bone name, so a second one on the same bone could not be told apart as a
    // parent.
    if (r.Find(b.bone) >= 0) Fail(at + ".bone", "bone '" + b.bone + "' already has a body");
    b.shape = ParseShape(RequiredString(bj, "shape", at), at + ".shape");
    if (const json* c = Find(bj, "center")) b.center = ReadVec3(*c, at + ".center");
    b.radius = OptionalFloat(bj, "radius", at, 0.1f);
    if (!(b.radius > 0)) Fail(at + ".radius", "must be greater than 0");
    if (b.shape == RagdollShape::Box) {
      const json* size = Find(bj, "size");
      if (!size) Fail(at + ".size", "missing");
      b.size = ReadVec3(*size, at + ".size");
      if (!(b.size.x > 0 && b.size.y > 0 && b.size.z > 0)) Fail(at + ".size", "every side must be greater than 0");
    }
    if (b.shape == RagdollShape::Capsule) {
      // "to" takes precedence: height and direction are then not read from the content, and a
      // given center is replaced.
      if (Find(bj, "to")) {
        const std::string to = RequiredString(bj, "to", at);
        const int end = sk.Find(to);
        if (end < 0) Fail(at + ".to", "unknown bone '" + to + "'");
        // The end bone in this bone's frame, from the rest pose.
        const Vec3 local = Quat::Inverse(sk.ModelRotation(bone)) * (sk.ModelPosition(end) - sk.ModelPosition(bone));
        // Two bones at one point give no length and no axis to build a capsule from.
        if (local.Magnitude() < 1e-4f) Fail(at + ".to", "bone '" + to + "' sits on '" + b.bone + "'");
        // An end bone at (0, -0.4, 0) gives centre (0, -0.2, 0), height 0.4 and direction 1 (Y).
        // The capsule stays aligned to a main axis of the bone even when the end bone lies off it.
        b.center = local * 0.5f;
        b.height = local.Magnitude();
        b.direction = DominantAxis(local);
      } else {
        b.height = RequiredFloat(bj, "height", at);
        b.direction = OptionalInt(bj, "direction", at, 1);
        if (b.direction < 0 || b.direction > 2) Fail(at + ".direction", "must be 0 (X), 1 (Y) or 2 (Z)");
      }
      if (!(b.height > 0)) Fail(at + ".height", "must be greater than 0");
    }
    const bool hasMass = Find(bj, "mass") != nullptr, hasShare = Find(bj, "massShare") != nullptr;
    // Equal flags mean both or neither were given.
    if (hasMass == hasShare) Fail(at, "give exactly one of mass and massShare");
    // A share of 0.25 with totalMass 70 gives 17.5 kg. If totalMass is left out it counts as 0, so
    // any share ends in the error below.
    b.mass = hasMass ? RequiredFloat(bj, "mass", at) : RequiredFloat(bj, "massShare", at) * r.totalMass;
    if (!(b.mass > 0)) Fail(at + (hasMass ? ".mass" : ".massShare"), "the body's mass must be greater than 0");
    b.parent = OptionalString(bj, "parent", at);
    if (i == 0 && !b.parent.empty()) Fail(at + ".parent", "the first body is the root and hangs from nothing");
    if (i > 0) {
      if (b.parent.empty()) Fail(at + ".parent", "missing (only the first body is the root)");
      // `r` holds only the bodies read so far, so this rejects unknown parents, later ones and the
      // body itself.
      if (r.Find(b.parent) < 0) Fail(at + ".parent", "no body on '" + b.parent + "' listed before this one");
    }
    if (const json* jj = Find(bj, "joint")) {
      const std::string jat = at + ".joint";
      CheckFields(*jj, jat, {"axis", "swingAxis", "lowTwist", "highTwist", "swing1", "swing2"});
      if (const json* a = Find(*jj, "axis")) b.axis = ReadVec3(*a, jat + ".axis");
      if (const json* a = Find(*jj, "swingAxis")) b.swingAxis = ReadVec3(*a, jat + ".swingAxis");
      // Limits left out keep the defaults of RagdollBodyDesc, and the order check sees the mix:
      // lowTwist 30 alone fails against the default highTwist of 20.
      b.lowTwist = OptionalFloat(*jj, "lowTwist", jat, b.lowTwist);
      b.highTwist = OptionalFloat(*jj, "highTwist", jat, b.highTwist);
      b.swing1 = OptionalFloat(*jj, "swing1", jat, b.swing1);
      b.swing2 = OptionalFloat(*jj, "swing2", jat, b.swing2);
      if (b.lowTwist > b.highTwist) Fail(jat + ".lowTwist", "must not exceed highTwist");
      if (b.axis.SqrMagnitude() < 1e-8f || b.swingAxis.SqrMagnitude() < 1e-8f) Fail(jat, "axes must not be zero");
      // Together the two axes define the third swing axis, which parallel ones would leave
      // undefined.
      if (Vec3::Cross(b.axis, b.swingAxis).SqrMagnitude() < 1e-8f) Fail(jat, "axis and swingAxis must not be parallel");
    }
    r.bodies.push_back(std::move(b));
  }
  return r;
}

}  // namespace

// Builds the description in one pass and throws at the first bad field, so a caller never gets a
// half-read skeleton.
SkeletonDesc ReadSkeleton(const json& j, const std::string& where) {
  CheckFields(j, where, {"name", "bones", "humanoid", "ragdoll"});
  SkeletonDesc sk;
  sk.name = RequiredString(j, "name", where);
  sk.human.fill(-1);
  const json& bones = *ArrayField(j, "bones", where, true);
  if (bones.empty()) Fail(where + ".bones", "a skeleton needs at least one bone");
  for (size_t i = 0; i < bones.size(); ++i) {
    const std::string at = At(where, "bones", i);
    const json& bj = bones[i];
    CheckFields(bj, at, {"name", "parent", "position", "rotation"});
    SkeletonBone b;
    b.name = RequiredString(bj, "name", at);
    if (b.name.empty()) Fail(at + ".name", "must not be empty");
    // Names are the keys for parents, roles and bodies, so they must be unique in the whole
    // skeleton and not just among siblings.
    if (sk.Find(b.name) >= 0) Fail(at + ".name", "duplicate bone '" + b.name + "'");
    const std::string parent = OptionalString(bj, "parent", at);
    if (!parent.empty()) {
      // Only earlier bones are in `sk` yet, so a later parent, or the bone itself, is not found.
      // This rules out cycles.
      b.parent = sk.Find(parent);
      if (b.parent < 0) Fail(at + ".parent", "no bone '" + parent + "' listed before this one");
    } else if (i > 0) {
      Fail(at + ".parent", "missing (only the first bone is the root)");
    }
    if (const json* p = Find(bj, "position")) b.position = ReadVec3(*p, at + ".position");
    // Normalized because content may hold rounded values, and the model pose multiplies these down
    // the chain.
    if (const json* q = Find(bj, "rotation")) b.rotation = ReadQuat(*q, at + ".rotation").Normalized();
    sk.bones.push_back(std::move(b));
  }
  // Every role first gets the bone with the game's name, or -1 when there is none. The "humanoid"
  // map below then replaces single roles, so content need list only those that differ.
  for (int r = 0; r < kHumanBoneCount; ++r) sk.human[static_cast<size_t>(r)] = sk.Find(kDefaultHumanBoneNames[static_cast<size_t>(r)]);
  if (const json* h = Find(j, "humanoid")) {
    RequireObject(*h, where + ".humanoid");
    for (auto it = h->begin(); it != h->end(); ++it) {
      const std::string at = where + ".humanoid." + it.key();
      const HumanBone role = ParseHumanBoneRole(it.key());
      if (role == HumanBone::Count) Fail(at, "unknown humanoid role");
      if (!it->is_string()) Fail(at, "expected a bone name");
      const int bone = sk.Find(it->get<std::string>());
      if (bone < 0) Fail(at, "unknown bone '" + it->get<std::string>() + "'");
      sk.human[static_cast<size_t>(role)] = bone;
    }
  }
  // Last, because the bodies refer to bones by name and capsules measure the rest pose.
  if (const json* r = Find(j, "ragdoll")) sk.ragdoll = ReadRagdoll(*r, sk, where + ".ragdoll");
  return sk;
}

// ---- Component ----------------------------------------------------------------------------

Skeleton& Skeleton::Build(GameObject& root, std::shared_ptr<const SkeletonDesc> desc) {
  if (!desc) throw std::invalid_argument("Skeleton::Build needs a skeleton description");
  Runtime& rt = root.GetRuntime();
  std::vector<Ref<Transform>> bones;
  bones.reserve(desc->bones.size());
  for (const SkeletonBone& b : desc->bones) {
    // The parent's entry is already in `bones` because parents come first. The root bone hangs
    // from the character's own transform.
    Transform* parent = b.parent < 0 ? &root.GetTransform() : bones[static_cast<size_t>(b.parent)].Get();
    Transform* t = parent ? parent->Find(b.name) : nullptr;
    if (!t) t = &rt.CreateObject(b.name, parent).GetTransform();
    // Applied to reused bones too, so earlier posing does not survive a build.
    t->SetLocalPositionAndRotation(b.position, b.rotation);
    bones.emplace_back(t);
  }
  Skeleton* sk = root.GetComponent<Skeleton>();
  if (!sk) sk = &root.AddComponent<Skeleton>();
  sk->desc_ = std::move(desc);
  sk->bones_ = std::move(bones);
  return *sk;
}

// Covers both ways to come up empty: an index out of range, such as the -1 of a failed search, and
// a reference whose object is gone.
Transform* Skeleton::Bone(int index) const {
  if (index < 0 || index >= static_cast<int>(bones_.size())) return nullptr;
  return bones_[static_cast<size_t>(index)].Get();
}

Transform* Skeleton::Bone(std::string_view name) const { return desc_ ? Bone(desc_->Find(name)) : nullptr; }

// Count is one past the last role, so it must be stopped before it indexes the role array. A role
// with no bone is stored as -1 and gives null.
Transform* Skeleton::Human(HumanBone role) const {
  if (!desc_ || role == HumanBone::Count) return nullptr;
  return Bone(desc_->Human(role));
}

// Writes local poses only, so the order of bones does not matter and the character itself stays
// where it is. Destroyed bones are skipped.
void Skeleton::ResetToRestPose() {
  if (!desc_) return;
  for (size_t i = 0; i < bones_.size(); ++i)
    if (Transform* t = bones_[i].Get()) t->SetLocalPositionAndRotation(desc_->bones[i].position, desc_->bones[i].rotation);
}

}  // namespace eng
