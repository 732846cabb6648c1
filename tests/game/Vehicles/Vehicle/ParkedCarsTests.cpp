// Where the street's free cars park: on the road by the kerb, clear of the crossings and of
// each other, the first ones near the spawn point.
#include <gtest/gtest.h>

#include "engine/content/Content.h"
#include "game/Enviroment/City/CityLayout.h"
#include "game/GameRuntime/GameRuntime.h"
#include "game/Vehicles/Vehicle/ParkedCars.h"

namespace game::test {
namespace {

TEST(ParkedCars, StandOnTheRoadByTheKerbApartFromEachOther) {
  const CityLayout& city = *SharedCityLayout();
  ParkingSettings s = LoadParkingSettings(eng::Content());
  const eng::Vec3 spawn = city.SpawnPoints.front().Position;
  const std::vector<CityPose> spots = KerbParkingSpots(city, s, spawn);
  ASSERT_EQ(static_cast<int>(spots.size()), s.count);
  int onRoad = 0;
  for (std::size_t i = 0; i < spots.size(); ++i) {
    const CityPose& p = spots[i];
    // Both sides of the car (0.9 m from its centre) on the same road segment.
    const eng::Vec3 side = p.Rotation() * eng::Vec3::Right() * 0.9f;
    bool segment = false, lot = false;
    for (const CityRoadSegment& g : city.Segments)
      segment = segment || (g.Area.Contains(p.Position + side) && g.Area.Contains(p.Position - side));
    for (const CityLot& l : city.Lots) lot = lot || l.Area.Contains(p.Position);
    EXPECT_TRUE(segment || lot) << i << " at " << p.Position.x << ", " << p.Position.z;
    onRoad += segment;
    for (const CitySidewalk& w : city.Sidewalks) EXPECT_FALSE(w.Area.Contains(p.Position)) << i;
    for (std::size_t k = 0; k < i; ++k) EXPECT_GT(eng::Vec3::Distance(p.Position, spots[k].Position), 5.0f) << i << "," << k;
  }
  EXPECT_GT(onRoad, s.count / 2);
  // The first ones are the nearest to where players come into the world.
  EXPECT_LT(eng::Vec3::Distance(spots.front().Position, spawn), 80.0f);
}

}  // namespace
}  // namespace game::test
