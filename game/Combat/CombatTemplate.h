#pragma once
// Gives a character template its combat: the spine pivot at shoulder height (it turns to
// the aim direction) with the weapon pivot under it, and a CombatController tied to the
// skeleton's right hand, neck and upper chest. Needs the skeleton on `root`; a template that
// already carries a CombatController (a test double) keeps it.
namespace eng {
class GameObject;
}

namespace game {

void AddCombat(eng::GameObject& root);

}  // namespace game
