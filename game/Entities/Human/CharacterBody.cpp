// The parts of a character built on the engine animator: skeleton, ragdoll, hitboxes,
// animator, layer switches and rig.
#include <string>

#include "engine/anim/AnimationLibrary.h"
#include "engine/anim/Animator.h"
#include "engine/anim/Skeleton.h"
#include "engine/anim/ragdoll/RagdollBuilder.h"
#include "engine/anim/rig/Rig.h"
#include "engine/anim/rig/RigBuilder.h"
#include "engine/anim/rig/RigConstraints.h"
#include "engine/content/Content.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/physics/Layers.h"
#include "game/Combat/Hitbox.h"
#include "game/Entities/EntityController.h"
#include "game/Entities/Human/CharacterTemplate.h"
#include "game/Entities/Rig/AnimatorController.h"
#include "game/Entities/Rig/RagdollController.h"
#include "game/Entities/Rig/RigConfigConstraint.h"
#include "game/Entities/Rig/RiggingController.h"

namespace game {

namespace {

// CheckCharacterAnimation looks each of these names up on layer 0 and refuses the controller if
// one is missing, so a renamed or deleted state stops the content load instead of surfacing when a
// character first needs it.
const char* const kRequiredStates[] = {"Sitting",       "Unsitting",     "JumpingFromVehicle",
                                       "GettingUpFront", "GettingUpBack", "Dead"};
// Layers other parts of the character switch to: 0 walking, 1 aiming and emotes, 2 the phone,
// 5 reloading, 6 the weapon in the hand.
constexpr int kLayerCount = 7;

// Turns a missing bone into a ContentError, so callers can take the result by reference without a
// null test. CheckCharacterAnimation only tests that the skeleton exists; a role it lacks is first
// noticed here, while a character is being built and root already carries some components.
eng::Transform& Bone(eng::Skeleton& skeleton, eng::HumanBone role, const CharacterSettings& s) {
  eng::Transform* t = skeleton.Human(role);
  if (!t)
    throw eng::ContentError(eng::Content::DisplayName("anim/skeletons"), "",
                            "skeleton '" + s.skeleton + "' has no bone for " + std::string(eng::HumanBoneRoleName(role)));
  return *t;
}

eng::GameObject& Child(eng::GameObject& parent, const char* name) {
  return parent.GetRuntime().CreateObject(name, &parent.GetTransform());
}

// Puts the engine's two-bone solver and its Wrapper on one new child of the rig, the solver first.
// The weight starts at 0, so the chain keeps its animated pose until something raises it. The
// returned Wrapper is what RiggingController stores.
template <typename Wrapper>
Wrapper& TwoBone(eng::GameObject& rig, const char* name, eng::Transform& root, eng::Transform& mid, eng::Transform& tip) {
  eng::GameObject& go = Child(rig, name);
  auto& ik = go.AddComponent<eng::TwoBoneIKConstraint>();
  ik.Root = &root;
  ik.Mid = &mid;
  ik.Tip = &tip;
  ik.SetWeight(0);
  return go.AddComponent<Wrapper>();
}

// Creates one child object per constraint under "Rig" and hands the wrappers to RiggingController.
// Bones are found by human role rather than by name, so differently named skeletons work as long
// as they fill the roles used here; Bone throws for the first one that is absent.
void BuildRig(eng::GameObject& root, eng::Skeleton& skeleton, const CharacterSettings& s) {
  using eng::HumanBone;
  eng::GameObject& rigObject = Child(root, "Rig");
  eng::Rig& rig = rigObject.AddComponent<eng::Rig>();
  RiggingController& rc = root.AddComponent<RiggingController>();

  // Solved in this order: the hips carry everything, the chest carries arms and head, and
  // the head aims last from where the rest left it.
  eng::GameObject& hips = Child(rigObject, "Hips");
  // Only the constrained bone is set at this point, no source to follow. With weight 0 the hips
  // stay where the animation puts them.
  auto& follow = hips.AddComponent<eng::MultiParentConstraint>();
  follow.ConstrainedObject = &Bone(skeleton, HumanBone::Hips, s);
  follow.SetWeight(0);
  rc.Hips = &hips.AddComponent<RigConfigMultiParentConstraint>();

  // The torso is solved like a limb: the spine is the root, the chest the bending joint and the
  // upper chest the tip. A skeleton without an upper chest is therefore rejected.
  rc.Chest = &TwoBone<RigConfigTwoBoneIKConstraint>(rigObject, "Chest", Bone(skeleton, HumanBone::Spine, s),
                                                    Bone(skeleton, HumanBone::Chest, s),
                                                    Bone(skeleton, HumanBone::UpperChest, s));

  rc.LeftLeg = &TwoBone<RigConfigTwoBoneIKConstraint>(rigObject, "LeftLeg", Bone(skeleton, HumanBone::LeftUpperLeg, s),
                                                      Bone(skeleton, HumanBone::LeftLowerLeg, s),
                                                      Bone(skeleton, HumanBone::LeftFoot, s));
  rc.RightLeg = &TwoBone<RigConfigTwoBoneIKConstraint>(
      rigObject, "RightLeg", Bone(skeleton, HumanBone::RightUpperLeg, s), Bone(skeleton, HumanBone::RightLowerLeg, s),
      Bone(skeleton, HumanBone::RightFoot, s));
  rc.LeftArm = &TwoBone<RigConfigTwoBoneIKConstraint>(rigObject, "LeftArm", Bone(skeleton, HumanBone::LeftUpperArm, s),
                                                      Bone(skeleton, HumanBone::LeftLowerArm, s),
                                                      Bone(skeleton, HumanBone::LeftHand, s));
  rc.RightArm = &TwoBone<RigConfigTwoBoneIKConstraint>(
      rigObject, "RightArm", Bone(skeleton, HumanBone::RightUpperArm, s), Bone(skeleton, HumanBone::RightLowerArm, s),
      Bone(skeleton, HumanBone::RightHand, s));

  eng::GameObject& head = Child(rigObject, "HeadAim");
  auto& aim = head.AddComponent<eng::MultiAimConstraint>();
  aim.ConstrainedObject = &Bone(skeleton, HumanBone::Head, s);
  // In degrees; the settings loader keeps it between 0 and 180.
  aim.MaxAngle = s.headAimMaxAngle;
  aim.SetWeight(0);
  rc.Head = &head.AddComponent<RigConfigMultiAimConstraint>();

  // Plain bone references beside the constraints, for code that needs the bone itself.
  // EmoteController::HoldProp, for one, parents its prop to RightHand.
  rc.RightHand = &Bone(skeleton, HumanBone::RightHand, s);
  rc.LeftHand = &Bone(skeleton, HumanBone::LeftHand, s);
  rc.HeadT = &Bone(skeleton, HumanBone::Head, s);
  rc.Hip = &Bone(skeleton, HumanBone::Hips, s);

  // Off until a seat gives the rig its targets.
  root.AddComponent<eng::RigBuilder>().AddLayer(rig, false);
}

// One set of bodies serves both as ragdoll and as hitboxes. The skeleton must already be built
// under root, because the bodies and the hips reference come from its bones.
void BuildRagdollBodies(eng::GameObject& root, eng::Skeleton& skeleton, const CharacterSettings& s) {
  eng::RagdollBuildOptions options;
  // Kinematic bodies follow their bones and are not pushed by forces, so the animation stays in
  // charge of the pose.
  options.kinematic = true;
  options.layer = eng::Layers::kHitbox;
  options.material.DynamicFriction = s.ragdollFriction;
  options.material.StaticFriction = s.ragdollFriction;
  options.material.Bounciness = s.ragdollBounciness;
  const eng::RagdollParts parts = eng::BuildRagdoll(skeleton, options);
  RagdollController& ragdoll = root.AddComponent<RagdollController>();
  ragdoll.root = &Bone(skeleton, eng::HumanBone::Hips, s);
  // The material given to the bodies is also kept on the controller, so both start from the same
  // friction and bounce.
  ragdoll.BodyFriction = options.material;
  for (eng::Collider* c : parts.colliders) {
    c->SetExcludeLayers(eng::Layers::kAll);  // inactive: touches nothing, still hit by shots
    auto& hitbox = c->GetGameObject().AddComponent<Hitbox>();
    // The key is the name of the object that carries the collider. With an entry Head = 4, the
    // hitbox on an object named Head gets multiplier 4, while a body without an entry keeps the
    // default of Hitbox.
    auto it = s.hitboxDamage.find(c->GetGameObject().Name());
    if (it != s.hitboxDamage.end()) hitbox.damageMultiplier = it->second;
  }
  // Comes last, when the root bone is set and the bodies exist under it.
  ragdoll.CollectBodies();
}

}  // namespace

// The library is filled while still mutable and returned as pointer to const, so the characters
// sharing it can read it but not alter it through this pointer.
std::shared_ptr<const eng::AnimationLibrary> LoadCharacterAnimation(const eng::Content& content) {
  auto lib = std::make_shared<eng::AnimationLibrary>();
  lib->LoadDirectory(content.Resolve("anim").string());
  return lib;
}

// Tests skeleton, controller, layer count and states in that order and throws at the first
// failure. BuildCharacterBody relies on this having passed, since it uses the looked-up skeleton
// and controller without testing them.
void CheckCharacterAnimation(const CharacterSettings& s, const eng::AnimationLibrary& animation) {
  const std::string file = eng::Content::DisplayName("characters/" + s.name);
  if (!animation.Skeleton(s.skeleton))
    throw eng::ContentError(file, "/skeleton", "no skeleton '" + s.skeleton + "' in content/anim/skeletons");
  auto controller = animation.Controller(s.controller);
  if (!controller)
    throw eng::ContentError(file, "/controller", "no animator controller '" + s.controller + "' in content/anim");
  const eng::AnimatorController& graph = controller->Graph();
  // Must precede the state loop: it guarantees that layers[0] exists. A controller with more than
  // seven layers passes.
  if (static_cast<int>(graph.layers.size()) < kLayerCount)
    throw eng::ContentError(file, "/controller",
                            "controller '" + s.controller + "' needs " + std::to_string(kLayerCount) + " layers");
  for (const char* state : kRequiredStates)
    if (graph.layers[0].FindState(state) < 0)
      throw eng::ContentError(file, "/controller",
                              "controller '" + s.controller + "' has no state '" + state + "' on its first layer");
}

// The skeleton comes first because ragdoll and rig both attach to its bones. EntityController must
// already be on root, since the animation event handlers below take their reference to it once,
// here.
void BuildCharacterBody(eng::GameObject& root, const CharacterSettings& s, const eng::AnimationLibrary& animation) {
  eng::Skeleton& skeleton = eng::Skeleton::Build(root, animation.Skeleton(s.skeleton));
  BuildRagdollBodies(root, skeleton, s);

  eng::Animator& animator = root.AddComponent<eng::Animator>();
  auto controller = animation.Controller(s.controller);
  animator.SetRuntimeAnimatorController(controller);
  animator.SetApplyRootMotion(true);
  animator.SetCullingMode(eng::AnimatorCullingMode::CullUpdateTransforms);
  // The boarding and leaving animations swing the current seat's door.
  eng::Ref<EntityController> e = root.GetComponent<EntityController>();
  // The handler keeps a Ref and resolves it at each event, so an event that arrives after the
  // EntityController is gone does nothing. The float set on the event in the clip is passed
  // through unchanged.
  animator.AddEventHandler("OpenDoor", [e](const eng::AnimationEventInfo& info) {
    if (EntityController* c = e.Get()) c->OpenDoor(info.FloatParameter());
  });
  animator.AddEventHandler("CloseDoor", [e](const eng::AnimationEventInfo& info) {
    if (EntityController* c = e.Get()) c->CloseDoor(info.FloatParameter());
  });

  // This is the game's own AnimatorController component, not the engine graph type of the same
  // name used in CheckCharacterAnimation. It remembers the controller the animator starts with as
  // the default.
  AnimatorController& layers = root.AddComponent<AnimatorController>();
  layers.animator = &animator;
  layers.DefaultAnimationController = controller;

  BuildRig(root, skeleton, s);
}

}  // namespace game
