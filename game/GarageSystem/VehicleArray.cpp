/*
 * Keeps the owned vehicle names and stores them as JSON, with one settings key per game mode.
 * AddVehicle writes the whole list after each addition, and Load replaces it with what was stored.
 */
#include "game/GarageSystem/VehicleArray.h"

#include "engine/core/Log.h"
#include "engine/device/JsonRecord.h"
#include "engine/device/StoredSettings.h"

namespace game {

ENG_JSON_RECORD(VehicleArray, vehicles)

namespace {
std::string Key(std::string_view mode) { return std::string(kVehiclesSetting) + std::string(mode); }
}  // namespace

std::string VehicleArray::ToJson() const { return eng::ToJsonText(*this); }

bool VehicleArray::AddVehicle(std::string_view name, eng::StoredSettings* settings, std::string_view gameModeName) {
  // The limit of 1000 keeps personal ids within 0 to 999, well below the reserved 0xFFFF.
  if (name.empty() || name.size() > kMaxVehicleNameLength || vehicles.size() >= kMaxOwnedVehicles) return false;
  vehicles.emplace_back(name);
  if (settings) Save(*settings, gameModeName);
  return true;
}

void VehicleArray::Save(eng::StoredSettings& settings, std::string_view gameModeName) const {
  settings.SetString(Key(gameModeName), ToJson());
}

bool VehicleArray::Load(const eng::StoredSettings& settings, std::string_view gameModeName) {
  const std::string key = Key(gameModeName);
  if (!settings.HasKey(key)) return false;
  // Parsed into a separate record, so a text that fails halfway leaves no partial list in this
  // one.
  VehicleArray read;
  std::string error;
  if (!eng::TryParseRecord(settings.GetString(key), read, &error)) {
    eng::Log::Error("garage: the stored '{}' cannot be read ({}); no vehicles this game, nothing overwritten", key,
                    error);
    vehicles.clear();
    // Returning false would make LoadOwned add the starting vehicles and save them over the
    // unreadable text.
    return true;
  }
  if (read.vehicles.size() > kMaxOwnedVehicles) {
    eng::Log::Error("garage: the stored '{}' lists {} vehicles; the first {} are kept", key, read.vehicles.size(),
                    kMaxOwnedVehicles);
    read.vehicles.resize(kMaxOwnedVehicles);
  }
  vehicles = std::move(read.vehicles);
  return true;
}

}  // namespace game
