#pragma once
// The dealership: catalogue models for sale, by kind (the car list shows what is not a
// motorcycle, the motorcycle list what is not a car), and the purchase that pays
// "Concencionaria" the model's price and adds it to the garage's owned list.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "game/Vehicles/Vehicle/Vehicle.h"

namespace game {

class VehicleHolder;

inline constexpr std::string_view kDealershipPixSender = "Concencionaria";

struct DealershipOffer {
  std::uint16_t vehicleId = 0;
  std::string name;
  std::string title;  // brand + " " + model, as the panel shows it
  float price = 0;
  int year = 0;
};

// The offers of one list, in catalogue order; never a model marked willNotSell.
std::vector<DealershipOffer> DealershipOffers(const VehicleHolder& holder, VehicleKind list);
// The kind of a catalogue entry's template.
VehicleKind CatalogueKind(const VehicleHolder& holder, std::uint16_t vehicleId);

// Pays for model `name` and adds it to the local player's garage. False, changing nothing,
// when the model is unknown or not for sale, the balance is short or there is no garage.
bool BuyVehicle(std::string_view name);

}  // namespace game
