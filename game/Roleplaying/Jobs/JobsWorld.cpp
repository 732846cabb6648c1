/*
 * Sets up both jobs in a scene: finds the places, creates an object for each and hands them to the
 * two systems. The taxi system comes from a registered template, while the delivery system is
 * added to the root object built here. Each delivery point carries its component, marker and
 * minimap icon on one object, because the delivery code looks them up there. Without the taxi
 * template, the delivery job is still built.
 */
#include "game/Roleplaying/Jobs/JobsWorld.h"

#include <cmath>

#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "game/Minimap/MinimapIcon.h"
#include "game/Roleplaying/Jobs/IEatDelivery/DeliveryPoint.h"
#include "game/Roleplaying/Jobs/IEatDelivery/IEatDeliverySystem.h"
#include "game/Roleplaying/Jobs/JobMarker.h"
#include "game/Roleplaying/Jobs/JobPoints.h"
#include "game/Roleplaying/Jobs/JobSettings.h"
#include "game/Roleplaying/Jobs/NuberSystem.h"

namespace game {
namespace {

const eng::Rgba kTaxiColor{1.0f, 0.82f, 0.1f, 1};
const eng::Rgba kDestinationColor{0.2f, 0.85f, 0.35f, 1};
const eng::Rgba kFoodColor{0.95f, 0.3f, 0.25f, 1};
const eng::Rgba kDoorColor{0.3f, 0.65f, 1.0f, 1};

// A ring of points round the origin, for a world without a city.
JobPoints RingPoints(const JobSettings& settings) {
  JobPoints out;
  auto ring = [](std::vector<JobPoint>& list, int n, float radius, const char* name) {
    for (int i = 0; i < n; ++i) {
      // Equal angles round the circle: with 8 points and radius 60, i = 0 lies at x = 60 and i = 2
      // at z = 60.
      const float a = 2 * eng::kPi * static_cast<float>(i) / n;
      list.push_back({{radius * std::cos(a), 0, radius * std::sin(a)}, 0, std::string(name) + " " + std::to_string(i + 1)});
    }
  };
  ring(out.taxi, 8, 60, "Ponto");
  // At least 8 doors, and never fewer than the longest tour: a maximum of 6 gives 8 doors, a
  // maximum of 12 gives 12.
  ring(out.deliveries, std::max(settings.delivery.maxDeliveries, 8), 80, "Entrega");
  // The restaurants stand in a row inside the rings at z = -40, ten apart from x = -20, so the
  // third is at x = 0.
  for (std::size_t i = 0; i < settings.restaurants.size(); ++i)
    out.pickups.push_back({{-20.0f + 10.0f * static_cast<float>(i), 0, -40}, 0, settings.restaurants[i]});
  return out;
}

}  // namespace

JobsWorld BuildJobsWorld(eng::Runtime& rt, const CityLayout* city, const JobSettings& settings,
                         const std::vector<std::string>& passengers) {
  JobsWorld out;
  const JobPoints points = city ? JobPointsOf(*city, settings) : RingPoints(settings);

  // Created before the root object and not as its child; the result may be null, so the taxi setup
  // below depends on it.
  eng::GameObject* taxiObject = rt.Instantiate(kNuberSystemSceneKey);
  NuberSystem* taxi = taxiObject ? taxiObject->GetComponent<NuberSystem>() : nullptr;
  rt.Build("Trabalhos", [&](eng::GameObject& root) {
    // Creates the object of one point under the root, turned to the point's yaw, with the group's
    // name in front of its own.
    auto point = [&](const char* group, const JobPoint& p) -> eng::GameObject& {
      eng::GameObject& go = rt.CreateObject(std::string(group) + " " + p.name, &root.GetTransform());
      go.GetTransform().SetPositionAndRotation(p.position, eng::Quat::Euler(0, p.yawDegrees, 0));
      return go;
    };
    if (taxi) {
      taxi->settings = settings.taxi;
      taxi->moneyPerMeter = settings.taxi.moneyPerMeter;
      taxi->NpcIcon = settings.taxi.passengerIcon;
      taxi->PointIcon = settings.taxi.destinationIcon;
      taxi->npcs = passengers;
      for (const JobPoint& p : points.taxi) taxi->Points.emplace_back(&point("Taxi", p).GetTransform());
      // The taxi has one marker for the passenger and one for the destination, each on an object
      // of its own, whereas each delivery point has its own marker.
      eng::GameObject& pickup = rt.CreateObject("MarcadorPassageiro", &root.GetTransform());
      taxi->pickupMarker = &AddJobMarker(pickup, kTaxiColor);
      eng::GameObject& destination = rt.CreateObject("MarcadorDestino", &root.GetTransform());
      taxi->destinationMarker = &AddJobMarker(destination, kDestinationColor);
    }
    IEatDeliverySystem& delivery = root.AddComponent<IEatDeliverySystem>();
    delivery.settings = settings.delivery;
    // ValueOf multiplies by this copy of the rate, not by the one inside settings, so a later
    // change has to be made here.
    delivery.moneyPerMeter = settings.delivery.moneyPerMeter;
    delivery.PointIcon = settings.delivery.pointIcon;
    // The icon goes on the point's own object, where ShowPoint looks for it, and starts disabled
    // to match the hidden marker.
    auto icon = [&](eng::GameObject& go) {
      MinimapIcon& i = go.AddComponent<MinimapIcon>();
      i.icon = settings.delivery.pointIcon;
      i.willDissapear = false;
      i.SetEnabled(false);
    };
    for (std::size_t i = 0; i < points.deliveries.size(); ++i) {
      eng::GameObject& go = point("Entrega", points.deliveries[i]);
      DeliveryPoint& d = go.AddComponent<DeliveryPoint>();
      // The id has to equal the point's index in DeliverPoints, as the system finds points by
      // index. Both follow i here because one point is appended on each pass.
      d.id = static_cast<int>(i);
      d.marker = &AddJobMarker(go, kDoorColor);
      icon(go);
      delivery.DeliverPoints.emplace_back(&go.GetTransform());
    }
    for (const JobPoint& p : points.pickups) {
      eng::GameObject& go = point("Retirada", p);
      GetDeliveryPoint& g = go.AddComponent<GetDeliveryPoint>();
      // PickupName reads the restaurant's name from here when given a tour.
      g.restaurant = p.name;
      g.marker = &AddJobMarker(go, kFoodColor);
      icon(go);
      delivery.GetDeliveryJobPoints.emplace_back(&go.GetTransform());
    }
    // The component belongs to the root object, so the pointer remains usable after this function
    // object has returned.
    out.delivery = &delivery;
  });
  out.taxi = taxi;
  // Logged but not fatal: the caller gets a null taxi next to a working delivery system.
  if (!taxi) eng::Log::Error("world: no taxi system (its template is not registered)");
  return out;
}

}  // namespace game
