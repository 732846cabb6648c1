/*
 * Picks the places for the jobs from the city's layout. Kerb stops become taxi points, then each
 * restaurant takes a building without a shop near the square, and the deliveries are spread over
 * the buildings left. The same city and settings give the same points, as nothing is drawn at
 * random.
 */
#include "game/Roleplaying/Jobs/JobPoints.h"

#include <algorithm>
#include <set>

#include "game/Enviroment/City/CityLayout.h"
#include "game/Roleplaying/Jobs/JobSettings.h"

namespace game {

JobPoints JobPointsOf(const CityLayout& city, const JobSettings& settings) {
  JobPoints out;
  int stop = 0;
  for (const CityPose& p : city.KerbStops)
    out.taxi.push_back({p.Position, p.YawDegrees, "Ponto " + std::to_string(++stop)});

  // Shop-less buildings by their distance from the praça.
  std::vector<int> homes;
  for (int i = 0; i < static_cast<int>(city.Buildings.size()); ++i)
    if (city.Buildings[static_cast<std::size_t>(i)].Lot < 0) homes.push_back(i);
  const eng::Vec3 centre = city.Square.Center;
  auto distance = [&](int b) {
    const eng::Vec3 d = city.Buildings[static_cast<std::size_t>(b)].Door - centre;
    // The squared ground distance is enough, as it is only compared with others.
    return d.x * d.x + d.z * d.z;
  };
  std::vector<int> byDistance = homes;
  // Stable, so buildings equally far away keep the city's order.
  std::stable_sort(byDistance.begin(), byDistance.end(), [&](int a, int b) { return distance(a) < distance(b); });
  std::set<int> blocks, taken;
  for (const std::string& name : settings.restaurants) {
    for (int b : byDistance) {
      const CityBuilding& building = city.Buildings[static_cast<std::size_t>(b)];
      // Each name takes the nearest free building in a block without a restaurant; if there is
      // none, that restaurant gets no point.
      if (taken.count(b) || blocks.count(building.Block)) continue;
      out.pickups.push_back({building.Door, CitySideYaw(building.Facing), name});
      taken.insert(b);
      blocks.insert(building.Block);
      break;
    }
  }
  // Doors spread evenly over the city's list of buildings (which runs block by block).
  std::vector<int> rest;
  for (int b : homes)
    if (!taken.count(b)) rest.push_back(b);
  const int want = std::min<int>(settings.delivery.deliveryPoints, static_cast<int>(rest.size()));
  for (int k = 0; k < want; ++k) {
    // Steps evenly through the list: with 100 buildings and 40 wanted, k = 0, 1, 2, 39 give 0, 2,
    // 5, 97. As want is at most the list's size, no building comes up twice, and with an empty
    // list the loop does not run.
    const int b = rest[static_cast<std::size_t>(static_cast<long>(k) * static_cast<long>(rest.size()) / want)];
    const CityBuilding& building = city.Buildings[static_cast<std::size_t>(b)];
    out.deliveries.push_back({building.Door, CitySideYaw(building.Facing), "Entrega " + std::to_string(k + 1)});
  }
  return out;
}

}  // namespace game
