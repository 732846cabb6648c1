/*
 * Simplified character parts whose state follows health and whose position follows the walk input.
 */
#include "tests/game/support/Doubles.h"

#include "engine/core/Transform.h"

namespace game::test {

void TestHumanMachine::Awake() {
  RecordingMachine<HumanStates>::Awake();
  // Health of 0 or less leads to Dead, and health above 0 leads from Dead back to Default;
  // otherwise the state stays.
  next = [this](HumanStates current) {
    const EntityController* e = GetComponent<EntityController>();
    if (!e) return current;
    if (current != HumanStates::Dead && e->Health() <= 0) return HumanStates::Dead;
    if (current == HumanStates::Dead && e->Health() > 0) return HumanStates::Default;
    return current;
  };
}

void TestWalker::Update() {
  EntityController* e = GetComponent<EntityController>();
  if (!e || !e->IsOwner() || !e->human) return;
  const eng::Vec2 w = e->human->input->walkDirection;
  const float dt = GetRuntime().Time().DeltaTime();
  eng::Transform& t = GetTransform();
  // Input y moves along world Z, whatever the facing.
  t.SetPosition(t.Position() + eng::Vec3(w.x, 0, w.y) * (speed * dt));
}

}  // namespace game::test
