#include "tests/game/support/Doubles.h"

#include "engine/core/Transform.h"

namespace game::test {

void TestHumanMachine::Awake() {
  RecordingMachine<HumanStates>::Awake();
  next = [this](HumanStates current) {
    const EntityController* e = GetComponent<EntityController>();
    if (!e) return current;
    if (current != HumanStates::Dead && e->Health() <= 0) return HumanStates::Dead;
    if (current == HumanStates::Dead && e->Health() > 0) return HumanStates::Default;
    return current;
  };
}

EnterSide* TestSeat::GetClosestSide(eng::Vec3 position) {
  EnterSide* best = nullptr;
  float bestDistance = 0;
  for (EnterSide* side : GetGameObject().GetComponentsInChildren<EnterSide>()) {
    const float d = eng::Vec3::Distance(side->GetTransform().Position(), position);
    if (!best || d < bestDistance) {
      best = side;
      bestDistance = d;
    }
  }
  return best;
}

Seat* TestVehicle::FindClosestSeatNonOccupied(EntityController& entity) {
  Seat* best = nullptr;
  float bestDistance = 0;
  const eng::Vec3 p = entity.GetTransform().Position();
  for (Seat* seat : GetGameObject().GetComponentsInChildren<Seat>()) {
    if (seat->IsOccupied()) continue;
    const float d = eng::Vec3::Distance(seat->GetTransform().Position(), p);
    if (!best || d < bestDistance) {
      best = seat;
      bestDistance = d;
    }
  }
  return best;
}

void TestWalker::Update() {
  EntityController* e = GetComponent<EntityController>();
  if (!e || !e->IsOwner() || !e->human) return;
  const eng::Vec2 w = e->human->input->walkDirection;
  const float dt = GetRuntime().Time().DeltaTime();
  eng::Transform& t = GetTransform();
  t.SetPosition(t.Position() + eng::Vec3(w.x, 0, w.y) * (speed * dt));
}

}  // namespace game::test
