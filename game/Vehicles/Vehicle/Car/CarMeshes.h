#pragma once
// The low-poly look of a car model, made from its content: the body and the cabin lofted
// through their cross-sections (flat-shaded), the pillars, and the boxes of the small parts
// (lights, bumpers, grille, plates, mirrors), one sub-mesh per material. Built once per model
// and process; every car of the model draws the same meshes.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Math.h"

namespace eng {
class Mesh;
class Material;
}  // namespace eng

namespace game {

struct CarLookSettings;
struct DoorSettings;

// The materials of a car's look, in sub-mesh order of CarModelMeshes::body.
inline constexpr const char* kCarMaterials[] = {"paint",     "trim",      "glass",    "chrome",     "headlight", "taillight",
                                               "indicator", "plate",     "beaconRed", "beaconBlue", "stripe",
                                               "indicatorRight", "reverse"};
inline constexpr int kCarMaterialCount = 13;
// Lamps of the look: "indicator" holds the left blinkers (the car's -X side) and
// "indicatorRight" the right ones; "reverse" is the inner part of each tail light.
inline constexpr int kHeadlightSlot = 4, kTaillightSlot = 5, kLeftIndicatorSlot = 6, kBeaconRedSlot = 8,
                     kBeaconBlueSlot = 9, kRightIndicatorSlot = 11, kReverseSlot = 12;

struct CarModelMeshes {
  // Sub-mesh i holds what is drawn with kCarMaterials[i] (empty when the model has none).
  std::shared_ptr<eng::Mesh> body;
  // The far look: body and cabin only, paint (0) and glass (1).
  std::shared_ptr<eng::Mesh> coarse;
  // A steering wheel, centred on its hub, facing -Z.
  std::shared_ptr<eng::Mesh> steeringWheel;
};

// The look of one model (cached by `key` for the process).
const CarModelMeshes& CarMeshesFor(const std::string& key, const CarLookSettings& look);
// A door's panel (paint, sub-mesh 0) with its handle (trim, sub-mesh 1), in the door's
// space: the hinge (the panel's front edge on its outer face) at the origin, the panel
// reaching back along -Z and into the car from the outer face.
std::shared_ptr<eng::Mesh> DoorMesh(const DoorSettings& door);
// The material of one of the look's names with the model's colours.
std::shared_ptr<eng::Material> CarMaterial(std::string_view name, const CarLookSettings& look);

}  // namespace game
