/*
 * Keeps every culling unit in the right list while it is parented, released and destroyed. Start
 * puts a unit in the spawn manager's top-level list; on the server, a parent change then moves it
 * between that list and the objs of its parent unit, with lastP remembering whose objs to clean
 * up. Destruction takes it out of both. Entries are references that can go null, so readers of
 * objs skip the dead ones until ClearNullReferences drops them.
 */
#include "game/BASE/NetworkObjectManager.h"

#include <algorithm>

#include "engine/net/NetworkObject.h"
#include "game/Vehicles/Vehicle/Vehicle.h"
#include "game/SpawnManager/SpawnManager.h"

namespace game {
namespace {

using List = std::vector<eng::Ref<NetworkObjectManager>>;

void RemoveFrom(List& list, const NetworkObjectManager* m) {
  std::erase_if(list, [m](const eng::Ref<NetworkObjectManager>& r) { return r.Get() == m; });
}

// Appends once: a unit is never listed twice in one list.
void AddTo(List& list, NetworkObjectManager* m) {
  if (std::none_of(list.begin(), list.end(), [m](const eng::Ref<NetworkObjectManager>& r) { return r.Get() == m; }))
    list.emplace_back(m);
}

}  // namespace

bool NetworkObjectManager::ContainsObjFromOwner(eng::ClientId owner) const {
  for (const auto& ref : objs) {
    NetworkObjectManager* m = ref.Get();
    if (!m) continue;
    const eng::NetworkObject* no = m->GetNetworkObject();
    if (no && no->OwnerClientId() == owner) return true;
  }
  return false;
}

Vehicle* NetworkObjectManager::VehicleOnObject() {
  // A vehicle already being destroyed can still be among the components, so it is passed over and
  // the next one is tried.
  for (const auto& e : vehicle_.Get(GetGameObject()))
    if (!e.component->IsDestroying()) return e.as;
  return nullptr;
}

void NetworkObjectManager::ClearNullReferences() {
  std::erase_if(objs, [](const eng::Ref<NetworkObjectManager>& r) { return !r; });
}

void NetworkObjectManager::Start() {
  if (SpawnManager* sm = SpawnManager::Singleton()) AddTo(sm->NetworkObjectManagers, this);
}

void NetworkObjectManager::OnNetworkObjectParentChanged(eng::NetworkObject* parent) {
  if (!IsServer()) return;  // only the host culls
  SpawnManager* sm = SpawnManager::Singleton();
  if (parent) {
    NetworkObjectManager* p = parent->GetComponent<NetworkObjectManager>();
    // A parent that is no culling unit changes nothing: this unit stays in whichever list it was
    // in.
    if (!p || p == this) return;
    if (sm) RemoveFrom(sm->NetworkObjectManagers, this);
    // Moving straight from one unit to another must not leave us listed in the first.
    if (NetworkObjectManager* old = lastP.Get(); old && old != p) RemoveFrom(old->objs, this);
    AddTo(p->objs, this);
    lastP = p;
  } else {
    if (sm) AddTo(sm->NetworkObjectManagers, this);
    // lastP stays set afterwards; removing from the same objs again, as OnDestroy may, finds no
    // entry and does nothing.
    if (NetworkObjectManager* old = lastP.Get()) RemoveFrom(old->objs, this);
  }
}

void NetworkObjectManager::OnDestroy() {
  if (NetworkObjectManager* old = lastP.Get()) RemoveFrom(old->objs, this);
  if (SpawnManager* sm = SpawnManager::Singleton()) RemoveFrom(sm->NetworkObjectManagers, this);
}

}  // namespace game
