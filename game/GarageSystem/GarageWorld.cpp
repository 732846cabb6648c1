/*
 * Sets up the garage part of a world in one call. It creates the controller, tells the spawn
 * manager how to find a client's garage vehicles, picks the counter and the parking spots from the
 * city or from the spawn point, and builds the garage from them. With screens it also places the
 * counter that reports a player's presence to the canvas.
 */
#include "game/GarageSystem/GarageWorld.h"

#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "game/Enviroment/City/CityLayout.h"
#include "game/GarageSystem/Canvas/GarageCanvas.h"
#include "game/GarageSystem/Garage.h"
#include "game/GarageSystem/GarageController.h"
#include "game/Roleplaying/ServicePlace.h"
#include "game/SpawnManager/SpawnManager.h"

namespace game {

GarageWorld BuildGarageWorld(eng::Runtime& rt, const CityLayout* city, eng::Vec3 spawn, bool screens) {
  GarageWorld out;
  eng::GameObject* go = rt.Instantiate(kGarageControllerSceneKey);
  if (go) {
    out.controller = go->GetComponent<GarageController>();
    // Has to be filled before the controller's Start, where LoadOwned hands these vehicles out if
    // nothing is stored.
    out.controller->initialVehicles = InitialGarageVehicles();
  }
  if (SpawnManager* sm = SpawnManager::Singleton())
    sm->OwnedVehiclesOf = [](eng::ClientId client) {
      // The controller is looked up at each call and not captured, so the hook returns an empty
      // list once the controller is gone.
      GarageController* g = GarageController::Instance();
      return g ? g->OwnedBy(client) : std::vector<eng::Ref<eng::GameObject>>{};
    };

  std::vector<CityPose> spots;
  CityPose counter{spawn + eng::Vec3(-6, 0, 8), 0};
  const CityLot* lot = city ? city->FindLot(CityLotKind::Concessionaria) : nullptr;
  // Both points are needed: the first is the counter, the second the delivery spot. The delivery
  // spot goes into the list first, so GetAvailablePoint tries it before the parking spots.
  if (lot && lot->ServicePoints.size() >= 2) {
    counter = lot->ServicePoints[0];
    spots.push_back(lot->ServicePoints[1]);
    for (const CityPose& p : lot->ParkingSpots) spots.push_back(p);
  } else {
    if (city) eng::Log::Error("world: the city has no dealership lot; the garage stands by the spawn point");
    for (int i = 0; i < 3; ++i) spots.push_back(CityPose{spawn + eng::Vec3(4.0f * static_cast<float>(i), 0, 14), 0});
  }
  out.counter = counter.Position;
  rt.Build("Garagem", [&](eng::GameObject& root) {
    Garage& garage = root.AddComponent<Garage>();
    // NearestGarage measures to this position. Both branches above add at least one spot, so
    // front() is valid.
    root.GetTransform().SetPosition(spots.front().Position);
    for (std::size_t i = 0; i < spots.size(); ++i) {
      eng::GameObject& spot = rt.CreateObject("Vaga " + std::to_string(i));
      spot.GetTransform().SetPositionAndRotation(spots[i].Position, spots[i].Rotation());
      garage.points.push_back(&spot.GetTransform());
    }
  });
  if (screens) {
    rt.Build("Balcao da concessionaria", [&](eng::GameObject& root) {
      root.GetTransform().SetPosition(counter.Position);
      ServicePlace& place = root.AddComponent<ServicePlace>();
      place.radius = 2.0f;
      place.leaveRadius = 3.0f;
      place.onPresence = [](bool present) {
        if (GarageCanvas* c = GarageCanvas::Instance()) c->SetAtCounter(present);
      };
    });
  }
  return out;
}

}  // namespace game
