#pragma once
// Physics layers 0..31: their names (a project-wide table, as in a game engine's project
// settings) and masks built from names. An object's layer is GameObject::Layer().
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace eng {

using LayerMask = std::uint32_t;

class Layers {
 public:
  static constexpr int kDefault = 0;
  static constexpr int kTransparentFX = 1;
  static constexpr int kIgnoreRaycast = 2;
  static constexpr int kWater = 4;
  static constexpr int kUI = 5;
  static constexpr int kVehicle = 6;
  static constexpr int kHuman = 7;
  static constexpr int kHitbox = 8;
  static constexpr int kBulletCollider = 9;
  static constexpr int kCreatePicture = 10;

  static constexpr LayerMask kAll = 0xFFFFFFFFu;
  static constexpr LayerMask kNone = 0;
  // What queries look at unless told otherwise: everything but "Ignore Raycast".
  static constexpr LayerMask kDefaultRaycastLayers = ~(1u << kIgnoreRaycast);

  static constexpr LayerMask Bit(int layer) { return layer >= 0 && layer < 32 ? (1u << layer) : 0u; }

  // -1 for an unknown or empty name.
  static int NameToLayer(std::string_view name);
  // "" for an unnamed or out-of-range layer.
  static std::string LayerToName(int layer);
  // The mask of the named layers; unknown names are logged and contribute nothing.
  static LayerMask GetMask(std::initializer_list<std::string_view> names);
  template <typename... N>
  static LayerMask GetMask(N... names) {
    return GetMask({std::string_view(names)...});
  }
};

}  // namespace eng
