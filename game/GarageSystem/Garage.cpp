/*
 * Keeps the runtime's list of garages and finds a free spot in one of them. Awake gives a garage
 * the next index and OnDestroy renumbers those that remain. A spawn call names its garage by that
 * index, which the server resolves with At before asking GetAvailablePoint for a place.
 */
#include "game/GarageSystem/Garage.h"

#include <algorithm>

#include "engine/core/Runtime.h"
#include "engine/physics/Layers.h"
#include "engine/physics/PhysicsWorld.h"

namespace game {

std::vector<eng::Ref<Garage>>& Garage::Garages() {
  struct Tag {};
  return eng::PerRuntime<std::vector<eng::Ref<Garage>>, Tag>();
}

Garage* Garage::At(int i) {
  auto& all = Garages();
  if (i < 0 || static_cast<std::size_t>(i) >= all.size()) return nullptr;
  return all[static_cast<std::size_t>(i)].Get();
}

void Garage::Awake() {
  auto& all = Garages();
  std::erase_if(all, [](const eng::Ref<Garage>& g) { return !g; });
  index = static_cast<int>(all.size());
  all.push_back(this);
}

void Garage::OnDestroy() {
  auto& all = Garages();
  // Dead references go in the same pass, so the renumbering loop below can dereference what is
  // left.
  std::erase_if(all, [this](const eng::Ref<Garage>& g) { return !g || g.Get() == this; });
  // Positions are indices: the ones after this garage move up.
  for (std::size_t i = 0; i < all.size(); ++i) all[i]->index = static_cast<int>(i);
}

std::optional<GarageSpot> Garage::GetAvailablePoint() const {
  eng::PhysicsWorld* physics = eng::PhysicsWorld::Of(const_cast<Garage*>(this)->GetRuntime());
  const eng::LayerMask mask = eng::Layers::Bit(eng::Layers::kVehicle) | eng::Layers::Bit(eng::Layers::kHuman);
  for (const eng::Ref<eng::Transform>& ref : points) {
    const eng::Transform* t = ref.Get();
    if (!t) continue;
    const eng::Vec3 at = t->Position();
    const eng::Quat rot = t->Rotation();
    eng::RaycastHit hit;
    // Triggers are ignored, so a vehicle or person trigger volume does not block a spot. Without a
    // physics world the first live point counts as free.
    if (physics && physics->BoxCast(at + eng::Vec3(0, 6, 0), {1.3f, 2, 3}, eng::Vec3(0, -1, 0), hit, rot, 10, mask,
                                    eng::QueryTriggerInteraction::Ignore))
      continue;
    return GarageSpot{at, rot};
  }
  return std::nullopt;
}

}  // namespace game
