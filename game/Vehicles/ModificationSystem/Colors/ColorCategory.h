#pragma once
// A colour zone of a vehicle (its paint): the zone gives the vehicle its own copy of the
// zone's material, put into every listed renderer slot, and paints it with the replicated
// colour (NV_Color, every channel 0..1) and finish (NV_ColorType, a ColorType 0..3: the
// catalogue's metallic and smoothness of that finish). Both are written by the vehicle's
// owner and checked by the server; the owner's device stores them per personal vehicle
// under the save path + zone name + "Color" (JSON {"r","g","b","a"}) and + "ColorType".
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/net/NetworkBehaviour.h"
#include "engine/net/NetworkVariable.h"
#include "game/GarageSystem/VehicleHolder.h"

namespace eng {
class Material;
class Renderer;
}  // namespace eng

namespace game {

class Vehicle;

class ColorCategory : public eng::NetworkBehaviour {
 public:
  std::shared_ptr<eng::Material> sharedMaterial;
  // The renderer slots that show the zone.
  struct Slot {
    eng::Ref<eng::Renderer> renderer;
    int index = 0;
  };
  std::vector<Slot> slots;
  bool CanChangeType = true;
  eng::Rgba InitialColor{1, 1, 1, 1};
  ColorType InitialType = ColorType::Normal;

  eng::NetworkVariable<eng::Rgba> NV_Color{this, eng::Rgba{0, 0, 0, 0}, eng::NetworkReadPermission::Everyone,
                                           eng::NetworkWritePermission::Owner};
  eng::NetworkVariable<std::int32_t> NV_ColorType{this, 0, eng::NetworkReadPermission::Everyone,
                                                  eng::NetworkWritePermission::Owner};

  const std::string& Name() const;
  eng::Rgba GetColor() const { return NV_Color.Value(); }
  ColorType GetColorType() const;
  // The owner's writes (a colour outside 0..1 or a finish that is not one: nothing).
  bool ChangeColor(eng::Rgba color);
  bool ChangeColorType(ColorType type);
  eng::Rgba StoredColor() const;
  ColorType StoredType() const;
  void Load();
  void Save();
  bool HasChanged() const;
  // The zone's own material (for tests and the workshop's preview).
  const std::shared_ptr<eng::Material>& Material() const { return own_; }

  void Awake() override;
  void OnNetworkSpawn() override;
  void OnDestroy() override;

 private:
  void ApplyColor(eng::Rgba c);
  void ApplyType(int t);
  std::shared_ptr<eng::Material> own_;
  eng::ListenerId colorListener_ = 0, typeListener_ = 0;
};

// A colour read from stored JSON; false when the text is not a colour of channels 0..1.
bool ParseStoredColor(const std::string& text, eng::Rgba& out);
std::string StoredColorText(eng::Rgba c);

}  // namespace game
