/*
 * Drives the taxi passenger through one ride, one AI step at a time, on the client that owns it.
 * Each step starts from the player's current vehicle, then boards, alights or walks according to
 * the passenger's state, distances on the ground plane and the car's speed. Two flags carry
 * progress between steps: arrivedAtDestnation separates boarding from the final walk, and
 * completed_ ends the behaviour. NuberSystem supplies the tuning values and is told when to show
 * the destination and when the ride is over.
 */
#include "game/Roleplaying/Jobs/NPCPassager.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Runtime.h"
#include "engine/nav/NavMeshWorld.h"
#include "engine/net/NetworkObject.h"
#include "game/Entities/EntityController.h"
#include "game/Entities/Human/MovementInput.h"
#include "game/Minimap/MinimapIcon.h"
#include "game/Roleplaying/Jobs/NuberSystem.h"
#include "game/StateMachine/EntityStateMachine/HumanStateMachine/HumanStates.h"
#include "game/Vehicles/Vehicle/Seats/Seat.h"
#include "game/Vehicles/Vehicle/Vehicle.h"

namespace game {
namespace {

// Height is left out: points 3 apart in x and 4 in z are 5 apart, even if one lies 10 higher.
float PlanDistance(eng::Vec3 a, eng::Vec3 b) {
  const float dx = a.x - b.x, dz = a.z - b.z;
  return std::sqrt(dx * dx + dz * dz);
}

// Falls back to default settings while no NuberSystem exists, so callers can use the reference
// without a check.
const TaxiSettings& Settings() {
  static const TaxiSettings kDefaults;
  const NuberSystem* s = NuberSystem::Instance();
  return s ? s->settings : kDefaults;
}

}  // namespace

void NPCPassager::Start() {
  NPC::Start();
  game::EntityController* e = EntityController();
  if (!e) return;
  e->immortal = true;
  e->willFall = true;
  StandStill();
  // The passenger is to go when its owning client goes, rather than stay behind without one.
  if (eng::NetworkObject* no = GetComponent<eng::NetworkObject>()) no->DontDestroyWithOwner = false;
  if (e->IsOwner()) {
    MinimapIcon& icon = GetGameObject().AddComponent<MinimapIcon>();
    const NuberSystem* s = NuberSystem::Instance();
    icon.icon = s ? s->NpcIcon : Settings().passengerIcon;
    icon.willDissapear = false;
    icon_ = &icon;
  }
}

// The destination icon sits on the destination's own object, so it would outlive the passenger if
// it were not removed here.
void NPCPassager::OnDestroy() {
  RemoveDestinationIcon();
  NPC::OnDestroy();
}

void NPCPassager::RemoveDestinationIcon() {
  if (MinimapIcon* i = destinationIcon_.Get()) GetRuntime().Destroy(i);
  destinationIcon_.Reset();
}

float NPCPassager::SpeedOf(Vehicle& vehicle) {
  // Either way: reversing at walking pace is not standing still.
  return std::fabs(vehicle.Speed());
}

// The target seat comes first, the current seat second. Ownership is judged by comparing the owner
// ids of car and player, so a player sitting in someone else's car yields none.
Vehicle* NPCPassager::DrivenVehicle() const {
  const game::EntityController* player = targetEntity.Get();
  if (!player || !destination) return nullptr;
  Seat* seat = player->TargetSeat();
  if (!seat) seat = player->currentSeat.Get();
  Vehicle* vehicle = seat ? seat->GetVehicle() : nullptr;
  const eng::NetworkObject* car = vehicle ? vehicle->GetNetworkObject() : nullptr;
  const eng::NetworkObject* me = player->GetNetworkObject();
  if (!car || !me || car->OwnerClientId() != me->OwnerClientId()) return nullptr;
  return vehicle;
}

void NPCPassager::StandStill() {
  if (input) input->walkDirection = {};
}

void NPCPassager::WalkTowards(eng::Vec3 goal) {
  if (!input) return;
  const eng::Vec3 at = GetTransform().Position();
  eng::NavPath path;
  eng::NavMeshWorld::Of(GetRuntime()).CalculatePath(at, goal, eng::NavAreas::kAllAreas, path);
  // Corner 0 is the start, so corner 1 is the first place to head for. Without a complete path the
  // passenger heads straight for the goal.
  const eng::Vec3 toward = path.Status == eng::NavPathStatus::Complete && path.Corners.size() >= 2 ? path.Corners[1] : goal;
  eng::Vec2 d(toward.x - at.x, toward.z - at.z);
  // Within 0.0001 of the target there is no usable direction left to normalise.
  if (d.SqrMagnitude() < 1e-8f) {
    StandStill();
    return;
  }
  d = d.Normalized();
  input->lookingAt = d;
  // The stick in the world's directions, looked along: straight ahead at half length.
  input->walkDirection = {0, Settings().walkInput};
}

void NPCPassager::UpdateAi() {
  game::EntityController* e = EntityController();
  if (!e || !e->IsOwner() || completed_) return;
  HumanStateMachineBase* sm = e->HumanStateMachine();
  if (!sm) return;
  const HumanStates state = sm->CurrentState();
  const TaxiSettings& s = Settings();

  // 1. The driver test.
  Vehicle* vehicle = DrivenVehicle();
  // This runs before every later stage, so the final walk also pauses while the player is not
  // driving. Progress is kept: a passenger put out early has not arrived and can board again.
  if (!vehicle) {
    if (state == HumanStates::OnVehicle) e->ExitSeat.Raise();
    StandStill();
    return;
  }
  const eng::Vec3 at = GetTransform().Position();
  const eng::Vec3 goal = destination->Position();
  const game::EntityController* player = targetEntity.Get();
  const float speed = SpeedOf(*vehicle);
  const bool stopped = speed <= s.stoppedSpeed;

  // 2. Getting in.
  if (PlanDistance(at, player->GetTransform().Position()) <= s.boardRadius && stopped) {
    Seat* playerSeat = player->TargetSeat() ? player->TargetSeat() : player->currentSeat.Get();
    // EnteringVehicle keeps later steps from boarding again while the first attempt is still under
    // way. After arrival the flag blocks boarding, or the passenger would climb back into the car
    // it has just left.
    if (state == HumanStates::Default && !arrivedAtDestnation && !e->EnteringVehicle() && playerSeat &&
        playerSeat->WillGrantOwnership()) {
      if (MinimapIcon* i = icon_.Get()) GetRuntime().Destroy(i);
      icon_.Reset();
      // A second boarding on the same ride finds the icon already there and adds no other.
      if (!destinationIcon_) {
        MinimapIcon& icon = destination->GetGameObject().AddComponent<MinimapIcon>();
        const NuberSystem* system = NuberSystem::Instance();
        icon.icon = system ? system->PointIcon : s.destinationIcon;
        icon.willDissapear = false;
        destinationIcon_ = &icon;
      }
      if (NuberSystem* system = NuberSystem::Instance()) system->ShowDestination();
      StandStill();
      // The car's boarding volume reports the player's own character; the passenger is
      // told of the car here.
      if (std::none_of(e->vehiclesNear.begin(), e->vehiclesNear.end(),
                       [&](const eng::Ref<Vehicle>& v) { return v.Get() == vehicle; }))
        e->AddVehicleNear(*vehicle);
      e->EnterVehicle(vehicle);
      return;
    }
  }

  // 3. Getting out at the destination.
  if (state == HumanStates::OnVehicle && PlanDistance(at, goal) <= s.arriveRadius && stopped && !arrivedAtDestnation) {
    e->ExitSeat.Raise();
    // Set together with the exit request, so the request is raised once; from here on only the
    // walking stage applies.
    arrivedAtDestnation = true;
    return;
  }

  // 4. Walking to the exact point.
  if (!arrivedAtDestnation) return;
  // The exit may take several steps; walking waits until the human state is Default again.
  if (state != HumanStates::Default) return;
  // Undoes the entry made by hand when boarding.
  if (std::any_of(e->vehiclesNear.begin(), e->vehiclesNear.end(), [&](const eng::Ref<Vehicle>& v) { return v.Get() == vehicle; }))
    e->RemoveVehicleNear(*vehicle);
  if (PlanDistance(at, goal) <= s.doneRadius) {
    // 5. Done, once.
    StandStill();
    // Set before the system is told, so a further AI step returns early and cannot report the ride
    // twice.
    completed_ = true;
    RemoveDestinationIcon();
    if (NuberSystem* system = NuberSystem::Instance()) system->CompleteRide();
    return;
  }
  WalkTowards(goal);
}

}  // namespace game
