/*
 * Looks up the extra interface that a seat, entry side or vehicle may implement beside its own
 * class. The three LinkOf overloads share one template, which returns null for a null object and
 * also logs when the interface is absent.
 */
#include "game/StateMachine/EntityStateMachine/HumanStateMachine/HumanSeatLinks.h"

#include "engine/core/Log.h"
#include "game/Vehicles/Vehicle/Seats/EnterSides/EnterSide.h"
#include "game/Vehicles/Vehicle/Seats/Seat.h"
#include "game/Vehicles/Vehicle/Vehicle.h"

namespace game {

namespace {
template <typename Link, typename T>
Link* Find(T* object, const char* what) {
  if (!object) return nullptr;
  // A cross-cast on the object's run-time type, which needs T complete.
  auto* link = dynamic_cast<Link*>(object);
  if (!link) eng::Log::Error("{} '{}' does not offer what the character's states need", what, object->GetGameObject().Name());
  return link;
}
}  // namespace

SeatLink* LinkOf(Seat* seat) { return Find<SeatLink>(seat, "seat"); }
EnterSideLink* LinkOf(EnterSide* side) { return Find<EnterSideLink>(side, "entry side"); }
VehicleLink* LinkOf(Vehicle* vehicle) { return Find<VehicleLink>(vehicle, "vehicle"); }

}  // namespace game
