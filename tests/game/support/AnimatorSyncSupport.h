#pragma once
// Adds the owner-driven animator sync to a template. Kept in its own file: the sync's header
// cannot share a file with the engine animator's (see game/BASE/AnimatorAccess.h).
namespace eng {
class GameObject;
}

namespace game::test {
void AddAnimatorSync(eng::GameObject& root);
}
