#pragma once
// The local player's own vehicles: catalogue names in buying order, stored as JSON
// ({"vehicles":[...]}) under "Vehicles" + the room's game-mode name. A vehicle's personal id
// is its position in the list (the same model may be owned more than once).
//
// What is read back is checked: a text that does not parse, or whose list is not a list of
// names, leaves the list empty for this game and the stored text untouched (a later purchase
// writes the list anew); a list longer than kMaxOwnedVehicles keeps its first entries.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace eng {
class StoredSettings;
}

namespace game {

inline constexpr std::string_view kVehiclesSetting = "Vehicles";
// Personal ids are 16-bit and 0xFFFF marks a vehicle that is nobody's garage's.
inline constexpr std::size_t kMaxOwnedVehicles = 1000;
inline constexpr std::size_t kMaxVehicleNameLength = 64;

struct VehicleArray {
  std::vector<std::string> vehicles;

  // Appends and stores the whole list (false, nothing changes, when the list is full or the
  // name empty or too long).
  bool AddVehicle(std::string_view name, eng::StoredSettings* settings, std::string_view gameModeName);
  void Save(eng::StoredSettings& settings, std::string_view gameModeName) const;
  // False when nothing is stored under the key. A stored text that cannot be read is
  // logged and gives an empty list (true: something was stored).
  bool Load(const eng::StoredSettings& settings, std::string_view gameModeName);
  std::string ToJson() const;
};

}  // namespace game
