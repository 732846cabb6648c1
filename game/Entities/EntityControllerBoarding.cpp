// The walk to a vehicle's door: the character is steered to the seat's side by a fresh input
// of its own while the player's input is kept aside, then the server is asked for the seat.
// However a walk ends (arrived, cancelled by the stick, aiming, a seat or vehicle gone, an
// error, the routine stopped), the player's input is given back and
// OnEnteringVehicleChanged(false) is raised.
#include <exception>
#include <memory>

#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/nav/NavAreas.h"
#include "engine/nav/NavMeshWorld.h"
#include "game/Combat/CombatController.h"
#include "game/Entities/EntityController.h"
#include "game/Entities/Human/Human.h"
#include "game/Entities/Human/MovementInput.h"
#include "game/StateMachine/VehicleStateMachine/MotorcycleStateMachine.h"
#include "game/Vehicles/Vehicle/Seats/EnterSides/EnterSide.h"
#include "game/Vehicles/Vehicle/Seats/Seat.h"
#include "game/Vehicles/Vehicle/Vehicle.h"

namespace game {
namespace {

float HorizontalDistance(eng::Vec3 a, eng::Vec3 b) {
  const float dx = a.x - b.x, dz = a.z - b.z;
  return std::sqrt(dx * dx + dz * dz);
}

// Holds the player's input aside for the length of one walk. Lives in the routine's frame,
// so it also ends the walk when the routine is stopped or its object destroyed; it touches
// the character only through handles, which read as none once the character is gone.
class BoardingScope {
 public:
  BoardingScope() = default;
  BoardingScope(const BoardingScope&) = delete;
  BoardingScope& operator=(const BoardingScope&) = delete;
  ~BoardingScope() { End(); }

  void Begin(EntityController& e) {
    self_ = &e;
    human_ = e.human;
    e.SetEnteringVehicle(true);
    active_ = true;
    if (Human* h = human_.Get()) {
      playerInput_ = h->input;
      h->input = fresh_;
    }
  }
  void End() noexcept {
    if (!active_) return;
    active_ = false;
    try {
      if (Human* h = human_.Get()) h->input = playerInput_;
      if (EntityController* e = self_.Get()) e->SetEnteringVehicle(false);
    } catch (...) {
      // Ending must never throw out of a routine's teardown.
    }
  }
  MovementInput& Fresh() { return *fresh_; }
  // The player moved the stick: the walk is cancelled.
  bool PlayerSteers() const { return playerInput_ && playerInput_->walkDirection != eng::Vec2{}; }

 private:
  eng::Ref<EntityController> self_;
  eng::Ref<Human> human_;
  std::shared_ptr<MovementInput> playerInput_;
  std::shared_ptr<MovementInput> fresh_ = std::make_shared<MovementInput>();
  bool active_ = false;
};

}  // namespace

bool EntityController::InCombatMode() const {
  const game::CombatController* combat = CombatController();
  return combat && combat->CombatMode();
}

void EntityController::SteerTowards(eng::Vec3 destination, MovementInput& input) {
  const eng::Vec3 from = GetTransform().Position();
  eng::NavPath path;
  const bool planned = eng::NavMeshWorld::Of(GetRuntime()).CalculatePath(from, destination, eng::NavAreas::kAllAreas, path);
  input.lookingAt = eng::Vec2(0, 1);
  const eng::Vec3 toward =
      planned && path.Status == eng::NavPathStatus::Complete && path.Corners.size() > 1 ? path.Corners[1] : destination;
  const eng::Vec2 dir = eng::Vec2(toward.x - from.x, toward.z - from.z).Normalized();
  input.walkDirection = dir * 0.5f;  // walking, not running
}

void EntityController::EnterVehicle(Vehicle* vehicle) {
  if (!vehicle || !IsOwner() || vehiclesNear.empty() || enteringVehicle_) return;
  Seat* seat = vehicle->FindClosestSeatNonOccupied(*this);
  if (!seat) return;
  const Vehicle* of = seat->GetVehicle();
  if (of && of->Kind() == VehicleKind::Car)
    StartRoutine(EnterVehicleCar(seat));
  else
    StartRoutine(EnterVehicleMotorcycle(seat));
}

void EntityController::FinishBoarding(const eng::Ref<Seat>& seat, const eng::Ref<EnterSide>& side) {
  if (!seat || !side) return;
  const HumanStateMachineBase* sm = HumanStateMachine();
  if (!sm || sm->CurrentState() != HumanStates::Default) return;
  EnterSide* closest = seat->GetClosestSide(GetTransform().Position());
  if (closest && !seat->IsOccupied()) closest->EnterSeatServerRpc(NetworkObjectId());
}

eng::Routine EntityController::EnterVehicleCar(eng::Ref<Seat> seat) {
  BoardingScope scope;
  try {
    Seat* s = seat.Get();
    if (!s) co_return;
    if (s->IsLocked()) {
      const Vehicle* v = s->GetVehicle();
      if (!v || OwnerClientId() != v->GetOwnershipSettings().Owner) co_return;  // locked against us
    }
    scope.Begin(*this);
    eng::Ref<EnterSide> side = s->GetClosestSide(GetTransform().Position());
    while (seat && side && HorizontalDistance(side->GetTransform().Position(), GetTransform().Position()) > 0.5f) {
      if (InCombatMode()) co_return;
      SteerTowards(side->GetTransform().Position(), scope.Fresh());
      co_await eng::WaitForSeconds(0.1f);
      if (scope.PlayerSteers()) co_return;
    }
    FinishBoarding(seat, side);
  } catch (const std::exception& e) {
    eng::Log::Error("{}: boarding a car failed: {}", GetGameObject().Name(), e.what());
  }
}

eng::Routine EntityController::EnterVehicleMotorcycle(eng::Ref<Seat> seat) {
  BoardingScope scope;
  try {
    Seat* s = seat.Get();
    if (!s) co_return;
    Vehicle* v = s->GetVehicle();
    eng::Ref<MotorcycleStateMachine> machine = v ? v->GetGameObject().GetComponent<MotorcycleStateMachine>() : nullptr;
    scope.Begin(*this);
    eng::Ref<EnterSide> side = s->GetClosestSide(GetTransform().Position());
    while (seat && HorizontalDistance(seat->GetTransform().Position(), GetTransform().Position()) > 1.25f) {
      if (InCombatMode()) co_return;
      side = seat->GetClosestSide(GetTransform().Position());
      if (!side) break;
      SteerTowards(side->GetTransform().Position(), scope.Fresh());
      co_await eng::WaitForSeconds(0.1f);
      if (scope.PlayerSteers()) co_return;
    }
    if (!seat || !side) co_return;
    if (machine && machine->CurrentState() == MotorcycleStates::Fallen) {
      machine->LiftMotorcycleServerRpc();
      // Bounded: a lift that never comes must not keep the player's input away for good.
      const double giveUpAt = GetRuntime().Time().GameTime() + kMotorcycleLiftTimeout;
      while (machine && machine->CurrentState() != MotorcycleStates::Still) {
        if (GetRuntime().Time().GameTime() >= giveUpAt) {
          eng::Log::Info("{}: the motorcycle did not stand up; boarding given up", GetGameObject().Name());
          co_return;
        }
        co_await eng::EndOfFrame();
      }
      co_await eng::WaitForSeconds(0.25f);
    }
    FinishBoarding(seat, side);
  } catch (const std::exception& e) {
    eng::Log::Error("{}: boarding a motorcycle failed: {}", GetGameObject().Name(), e.what());
  }
}

}  // namespace game
