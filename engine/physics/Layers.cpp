/*
 * Looks up layer names and numbers in one fixed table and builds masks from names.
 */
#include "engine/physics/Layers.h"

#include <array>

#include "engine/core/Log.h"

namespace eng {

namespace {

// The index is the layer number. Slots without a name are empty, which is why NameToLayer refuses
// an empty name before searching; it would match slot 3.
constexpr std::array<std::string_view, 32> kNames = {
    "Default", "TransparentFX", "Ignore Raycast", "", "Water", "UI", "Vehicle", "Human", "Hitbox",
    "BulletCollider", "CreatePicture"};

}  // namespace

int Layers::NameToLayer(std::string_view name) {
  if (name.empty()) return -1;
  for (int i = 0; i < 32; ++i)
    if (kNames[static_cast<std::size_t>(i)] == name) return i;
  return -1;
}

std::string Layers::LayerToName(int layer) {
  if (layer < 0 || layer > 31) return {};
  return std::string(kNames[static_cast<std::size_t>(layer)]);
}

LayerMask Layers::GetMask(std::initializer_list<std::string_view> names) {
  LayerMask mask = 0;
  for (std::string_view n : names) {
    const int layer = NameToLayer(n);
    if (layer < 0)
      Log::Error("unknown physics layer '{}' in a mask", n);
    else
      mask |= Bit(layer);
  }
  return mask;
}

}  // namespace eng
