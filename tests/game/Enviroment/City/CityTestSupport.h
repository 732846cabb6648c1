#pragma once
// The shipped city settings and a small city (3 x 3 blocks) for tests that build scenes.
#include <filesystem>

#include "engine/content/Content.h"
#include "game/Enviroment/City/CitySettings.h"

namespace game::citytest {

inline const CitySettings& ShippedSettings() {
  static const CitySettings settings = LoadCitySettings(eng::Content());
  return settings;
}

// The shipped settings on a 3 x 3 grid: the square in the middle and the four lots round it,
// moved with it.
inline CitySettings SmallSettings() {
  CitySettings s = ShippedSettings();
  const int shift = s.BlockCount / 2 - 1;
  s.BlockCount = 3;
  s.Size = 400;
  for (CityLotSettings& lot : s.Lots) {
    lot.Column -= shift;
    lot.Row -= shift;
  }
  return s;
}

// From the source tree's root (the build's content folder sits in it): __FILE__ may be a path
// relative to wherever the compiler ran, which the tests do not run in.
inline std::filesystem::path FixturesRoot() {
  return std::filesystem::path(ENG_CONTENT_DIR).parent_path() / "tests/game/Enviroment/City/fixtures";
}

}  // namespace game::citytest
