#pragma once
// The taxi passenger's behaviour, on the client that asked for it (which owns it). At each
// AI step, while the player drives the car they own:
//  1. Driver test: the player has a seat, owns that seat's vehicle, and there is a
//     destination. Otherwise a seated passenger gets out and a walking one stands still.
//  2. Within boardRadius of the player, the car stopped (below stoppedSpeed either way, so a
//     car rolling backwards is no more stopped than one rolling forwards) and the player at
//     the wheel: a waiting passenger gets in; the destination gets its minimap icon.
//  3. Seated, within arriveRadius of the destination, the car stopped: it gets out.
//  4. Out at the destination: it walks there over the walkable surface, at half speed.
//  5. Within doneRadius of the destination on foot: the ride is complete (once).
// It never takes damage, and carries its minimap icon while it waits.
#include "engine/core/Object.h"
#include "engine/core/Transform.h"
#include "game/Entities/Human/NPC/NPC.h"

namespace game {

class EntityController;
class MinimapIcon;
class Vehicle;

class NPCPassager : public NPC {
 public:
  eng::Ref<game::EntityController> targetEntity;  // the local player's character
  eng::Ref<eng::Transform> destination;
  bool arrivedAtDestnation = false;

  // Whether the ride is complete (the passenger asked for its removal).
  bool Completed() const { return completed_; }

  void Start() override;
  void OnDestroy() override;
  void UpdateAi() override;

 private:
  // The player's vehicle while they drive a vehicle they own, else none.
  Vehicle* DrivenVehicle() const;
  static float SpeedOf(Vehicle& vehicle);
  void StandStill();
  void WalkTowards(eng::Vec3 goal);
  void RemoveDestinationIcon();

  eng::Ref<MinimapIcon> icon_, destinationIcon_;
  bool completed_ = false;
};

}  // namespace game
