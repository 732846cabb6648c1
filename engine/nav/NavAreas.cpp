/*
 * Keeps area names and travel costs in two parallel vectors, where an area's index is its position
 * in both. Areas are only appended, so an index or mask bit stays valid once handed out. Lookups
 * by name are linear scans.
 */
#include "engine/nav/NavAreas.h"

#include <cmath>

#include "engine/core/Log.h"

namespace eng {

NavAreas::NavAreas() : names_{"Walkable", "Not Walkable"}, costs_{1.0f, 1.0f} {}

int NavAreas::Define(std::string_view name, float cost) {
  if (name.empty()) {
    Log::Error("NavAreas: an area needs a name");
    return -1;
  }
  // Written as a negated comparison so that NaN is refused too; infinity needs the separate check.
  if (!(cost >= 1.0f) || !std::isfinite(cost)) {
    Log::Error("NavAreas: area '{}' has cost {}, costs must be at least 1", name, cost);
    return -1;
  }
  // Looked up before the capacity check, so an existing area can still be re-costed when the table
  // is full.
  if (int existing = GetAreaFromName(name); existing >= 0) {
    costs_[static_cast<std::size_t>(existing)] = cost;
    return existing;
  }
  if (Count() >= kMaxAreas) {
    Log::Error("NavAreas: cannot define '{}', all {} areas are taken", name, kMaxAreas);
    return -1;
  }
  names_.emplace_back(name);
  costs_.push_back(cost);
  return Count() - 1;
}

int NavAreas::GetAreaFromName(std::string_view name) const {
  for (std::size_t i = 0; i < names_.size(); ++i)
    if (names_[i] == name) return static_cast<int>(i);
  return -1;
}

const std::string& NavAreas::Name(int area) const {
  static const std::string kNone;
  return IsDefined(area) ? names_[static_cast<std::size_t>(area)] : kNone;
}

float NavAreas::Cost(int area) const {
  return IsDefined(area) ? costs_[static_cast<std::size_t>(area)] : 1.0f;
}

bool NavAreas::SetCost(int area, float cost) {
  if (!IsDefined(area) || !(cost >= 1.0f) || !std::isfinite(cost)) return false;
  costs_[static_cast<std::size_t>(area)] = cost;
  return true;
}

std::uint32_t NavAreas::MaskOf(std::initializer_list<std::string_view> names) const {
  std::uint32_t mask = 0;
  for (std::string_view n : names) {
    const int area = GetAreaFromName(n);
    if (area < 0) Log::Error("NavAreas: no area named '{}'", n);
    // An unknown name arrives here as -1, whose mask is 0, so the remaining names still count.
    mask |= MaskOf(area);
  }
  return mask;
}

}  // namespace eng
