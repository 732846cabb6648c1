/*
 * Filters the vehicle catalogue into the two sale lists and carries out a purchase. Both work from
 * the shared VehicleHolder; a purchase also takes money through MoneyController and ends in the
 * GarageController's owned list.
 */
#include "game/Roleplaying/CarDealer/Concessionaria.h"

#include "engine/core/Log.h"
#include "game/GarageSystem/GarageController.h"
#include "game/GarageSystem/VehicleHolder.h"
#include "game/MoneySystem/MoneyController.h"

namespace game {

// An id past the end of the catalogue also comes out as Motorcycle, so check the range first where
// that matters.
VehicleKind CatalogueKind(const VehicleHolder& holder, std::uint16_t vehicleId) {
  // A car's entry carries its car settings; every other template is a motorcycle.
  return vehicleId < holder.vehicles.size() && holder.vehicles[vehicleId].car ? VehicleKind::Car
                                                                              : VehicleKind::Motorcycle;
}

std::vector<DealershipOffer> DealershipOffers(const VehicleHolder& holder, VehicleKind list) {
  std::vector<DealershipOffer> out;
  for (std::size_t i = 0; i < holder.vehicles.size(); ++i) {
    const VehicleReference& v = holder.vehicles[i];
    // The id is the catalogue index, not the place in this list: if entry 1 is skipped, entry 2
    // still gets id 2.
    const auto id = static_cast<std::uint16_t>(i);
    if (v.willNotSell || v.vehicle.empty()) continue;
    if (CatalogueKind(holder, id) != list) continue;
    out.push_back(DealershipOffer{id, v.name, v.marca + " " + v.name, v.fipe, v.year});
  }
  return out;
}

bool BuyVehicle(std::string_view name) {
  const VehicleHolder* holder = VehicleHolder::Instance();
  GarageController* garage = GarageController::Instance();
  if (!holder || !garage) return false;
  const VehicleReference* entry = nullptr;
  try {
    entry = &holder->GetVehicleByName(name);
  } catch (const std::exception& e) {
    eng::Log::Exception(e);
    return false;
  }
  if (entry->willNotSell) return false;
  if (garage->vehicles.vehicles.size() >= kMaxOwnedVehicles) return false;  // before paying
  // Payment is the last step that can refuse; the checks stand above it because nothing here gives
  // the money back.
  if (!MoneyController::RemoveMoney(Pix{std::string(kDealershipPixSender), entry->fipe})) return false;
  garage->AddVehicle(entry->name);
  return true;
}

}  // namespace game
