#pragma once
// Named navigation areas ("Walkable", "Not Walkable", "Sidewalk", "Road", ...).
//
// An area is an index 0..kMaxAreas-1; a query names the areas it may cross with a bit mask
// (bit i = area i, kAllAreas = every area). Each area has a travel cost (>= 1) that path
// planning multiplies distances by. Index 0 is "Walkable" (the default of every surface) and
// index 1 is "Not Walkable" (surfaces and volumes marked with it carry no mesh). The game
// defines its own areas by name; sixteen areas fit because Detour's polygon flags (which carry
// the mask bit of each polygon) are sixteen bits wide.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace eng {

class NavAreas {
 public:
  static constexpr int kMaxAreas = 16;
  static constexpr int kWalkable = 0;
  static constexpr int kNotWalkable = 1;
  static constexpr std::uint32_t kAllAreas = 0xFFFFFFFFu;

  NavAreas();

  // Defines an area and returns its index. Defining a name again returns its index and sets
  // its cost. -1 (with a log line) for an empty name, a cost below 1 or a full table.
  int Define(std::string_view name, float cost = 1.0f);
  // The index of a named area, -1 if there is none.
  int GetAreaFromName(std::string_view name) const;
  int Count() const { return static_cast<int>(names_.size()); }
  bool IsDefined(int area) const { return area >= 0 && area < Count(); }
  // Empty for an undefined index.
  const std::string& Name(int area) const;
  float Cost(int area) const;
  // Costs below 1 would make path planning's distance estimate overshoot; refused.
  bool SetCost(int area, float cost);

  // Mask bit of one area; 0 for an index out of range (so an unknown name, -1, gives an
  // empty mask and queries with it find nothing).
  static std::uint32_t MaskOf(int area) {
    return area >= 0 && area < kMaxAreas ? (1u << area) : 0u;
  }
  std::uint32_t MaskOf(std::string_view name) const { return MaskOf(GetAreaFromName(name)); }
  // Union of the named areas; unknown names add nothing (and are logged).
  std::uint32_t MaskOf(std::initializer_list<std::string_view> names) const;

 private:
  std::vector<std::string> names_;
  std::vector<float> costs_;
};

}  // namespace eng
