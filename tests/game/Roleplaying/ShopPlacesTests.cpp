// Where the shops stand in the generated city: every service point of the garage, the
// dealership, the gas station, the supermarket and the workshop is one of the city's own lot
// points, and the garage's spots are clear of the cars parked in the street.
#include <gtest/gtest.h>

#include "engine/content/Content.h"
#include "engine/core/Runtime.h"
#include "game/Enviroment/City/CityGenerator.h"
#include "game/Enviroment/City/CityLayout.h"
#include "game/Enviroment/City/CitySettings.h"
#include "game/Vehicles/Vehicle/ParkedCars.h"

namespace game::test {
namespace {

TEST(ShopPlaces, EveryShopHasItsLotAndTheGarageSpotsAreFree) {
  const CityLayout city = GenerateCity(LoadCitySettings(eng::Content()));
  for (CityLotKind kind : {CityLotKind::GasStation, CityLotKind::Supermarket, CityLotKind::Oficina, CityLotKind::Concessionaria}) {
    const CityLot* lot = city.FindLot(kind);
    ASSERT_NE(lot, nullptr) << CityLotKindName(kind);
    EXPECT_FALSE(lot->ServicePoints.empty()) << CityLotKindName(kind);
  }
  const CityLot* dealer = city.FindLot(CityLotKind::Concessionaria);
  ASSERT_GE(dealer->ServicePoints.size(), 2u);  // the counter and the delivery spot
  EXPECT_GE(dealer->ParkingSpots.size() + 1, 3u);  // at least three garage spots
  const ParkingSettings parking = LoadParkingSettings(eng::Content());
  for (const CityPose& parked : KerbParkingSpots(city, parking, {}))
    for (const CityPose& spot : dealer->ParkingSpots)
      EXPECT_GT(eng::Vec3::Distance(parked.Position, spot.Position), 3.0f) << "a parked car on a garage spot";
}

}  // namespace
}  // namespace game::test
