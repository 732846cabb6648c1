/*
 * Adds a CombatController to a character root and ties it to the bones and pivots it uses. The
 * pivots are nested, root to SpinePivo to WeaponPivo, so turning the first carries the second
 * along.
 */
#include "game/Combat/CombatTemplate.h"

#include "engine/anim/Skeleton.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "game/Combat/CombatController.h"

namespace game {

void AddCombat(eng::GameObject& root) {
  // Returning here also keeps a second call from adding another pair of pivots.
  if (root.GetComponent<CombatController>()) return;
  eng::Runtime& rt = root.GetRuntime();
  CombatController& combat = root.AddComponent<CombatController>();
  const eng::Skeleton* skeleton = root.GetComponent<eng::Skeleton>();
  eng::Transform* hand = skeleton ? skeleton->Human(eng::HumanBone::RightHand) : nullptr;
  // Used only to measure a height, taken in the root's local space so that the root's placement
  // doesn't matter. Without this bone, 1.45 is used.
  eng::Transform* shoulder = skeleton ? skeleton->Human(eng::HumanBone::RightUpperArm) : nullptr;
  combat.RightHand = hand;
  combat.Neck = skeleton ? skeleton->Human(eng::HumanBone::Neck) : nullptr;
  combat.spine03 = skeleton ? skeleton->Human(eng::HumanBone::UpperChest) : nullptr;
  // At the shoulders, in the middle of the chest (the weapon's own position is under it).
  const float height = shoulder ? root.GetTransform().InverseTransformPoint(shoulder->Position()).y : 1.45f;
  eng::GameObject& spine = rt.CreateObject("SpinePivo", &root.GetTransform());
  spine.GetTransform().SetLocalPosition({0, height, 0});
  eng::GameObject& pivot = rt.CreateObject("WeaponPivo", &spine.GetTransform());
  combat.SpinePivo = &spine.GetTransform();
  combat.weaponPivo = &pivot.GetTransform();
}

}  // namespace game
