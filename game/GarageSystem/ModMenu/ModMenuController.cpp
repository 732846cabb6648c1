/*
 * Fills the spawn menu from the vehicle catalogue and turns a press into a request to the spawn
 * manager. Press either unlocks a button through an advert or goes on to SpawnInFront, which works
 * out the pose from the local player's entity.
 */
#include "game/GarageSystem/ModMenu/ModMenuController.h"

#include "engine/core/Transform.h"
#include "game/Entities/EntityController.h"
#include "game/Entities/Human/Player/Player.h"
#include "game/GarageSystem/VehicleHolder.h"
#include "game/Roleplaying/CarDealer/Concessionaria.h"
#include "game/SpawnManager/SpawnManager.h"

namespace game {

void SpawnPoseInFront(eng::Vec3 position, eng::Quat rotation, eng::Vec3& outPosition, eng::Vec3& outEuler) {
  outPosition = position + rotation * eng::Vec3::Forward() * 4.0f + eng::Vec3::Up() * 2.0f;
  // The turn is multiplied on the left, so it is about the world's up axis: a player with yaw 0
  // gets a vehicle with yaw 270, one with yaw 90 gets 0.
  outEuler = (eng::Quat::Euler(0, -90, 0) * rotation).EulerAngles();
}

void ModMenuController::Start() {
  if (buttons.empty())
    if (const VehicleHolder* holder = VehicleHolder::Instance()) BuildButtons(*holder);
}

void ModMenuController::BuildButtons(const VehicleHolder& holder) {
  buttons.clear();
  const bool adverts = static_cast<bool>(InterstitialAd());
  // The second pass takes whatever is not a car. Each button keeps its catalogue index, so car,
  // motorcycle, car gives the ids 0, 2, 1.
  for (VehicleKind pass : {VehicleKind::Car, VehicleKind::Motorcycle})
    for (std::size_t i = 0; i < holder.vehicles.size(); ++i) {
      const auto id = static_cast<std::uint16_t>(i);
      if (holder.vehicles[i].vehicle.empty()) continue;
      const bool isCar = CatalogueKind(holder, id) == VehicleKind::Car;
      if (isCar != (pass == VehicleKind::Car)) continue;
      buttons.push_back(SpawnButton{id, adverts});
    }
  OnButtonsChanged.Raise();
}

bool ModMenuController::Press(std::size_t index) {
  if (index >= buttons.size()) return false;
  if (buttons[index].advertNeeded) {
    // Locking all buttons first leaves at most this one free. It stays free for later presses
    // until a locked button is pressed.
    for (SpawnButton& b : buttons) b.advertNeeded = true;
    buttons[index].advertNeeded = false;
    OnButtonsChanged.Raise();
    if (const std::function<void()>& ad = InterstitialAd()) ad();
    return false;
  }
  return SpawnInFront(buttons[index].vehicleId);
}

bool ModMenuController::SpawnInFront(std::uint16_t vehicleId) {
  Player* p = Player::Owner();
  EntityController* e = p ? p->EntityController() : nullptr;
  SpawnManager* sm = SpawnManager::Singleton();
  if (!e || !sm || !sm->IsSpawned()) return false;
  eng::Vec3 position, euler;
  const eng::Transform& t = e->GetTransform();
  SpawnPoseInFront(t.Position(), t.Rotation(), position, euler);
  sm->SpawnVehicleServerRpc(eng::Packed<std::uint16_t>(vehicleId), position, euler);
  return true;
}

}  // namespace game
