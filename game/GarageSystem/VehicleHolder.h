#pragma once
// The vehicle catalogue (content/vehicles/catalogue.json): every model with its brand,
// picture, price, model year and object template, the wheel models with the tyre, and the
// paint finishes. A vehicle's id everywhere (the wire, stored settings, save paths) is its
// position in `vehicles`.
//
// One catalogue for the whole process, loaded from content on first use and never changed
// afterwards, so every runtime of a process reads the same ids.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Math.h"

namespace eng {
class Content;
class Runtime;
}  // namespace eng

namespace game {

struct CarSettings;
struct MotorcycleSettings;

enum class ColorType : std::int32_t { Fosco = 0, Metalico = 1, Escovado = 2, Normal = 3, Length = 4 };

struct MaterialType {
  ColorType type = ColorType::Normal;
  float Smoothness = 0;
  float Metallic = 0;
};

struct VehicleReference {
  std::string name;   // the model's key name; owned vehicles are stored by it
  std::string marca;  // brand, shown before the model's name
  std::string img;    // picture (sprite id)
  std::string vehicle;  // the object template
  float fipe = 0;     // price
  int year = 0;
  bool willNotSell = false;
  // The car's tunable values (a car's template is built from them).
  std::shared_ptr<const CarSettings> car;
  // A motorcycle's (exactly one of the two is set).
  std::shared_ptr<const MotorcycleSettings> motorcycle;
  bool IsMotorcycle() const { return motorcycle != nullptr; }
};

// A rim style of the wheel list.
struct WheelModelSettings {
  std::string name;
  std::string style = "spokes";  // "spokes", "disc", "mesh"
  int spokes = 5;
  eng::Rgba color{0.75f, 0.75f, 0.78f, 1};
  int materialToChange = 0;
};

// The one tyre every wheel model wears: at rim size 14 and profile 0 its outer radius is
// `radius`; each point of profile takes `profileDelta` / 100 off it (blend shape 0).
struct TireSettings {
  float radius = 0.252f;
  float profileDelta = 0.0579f;
  float innerRadius = 0.17f;
  float width = 0.19f;
  eng::Rgba color{0.09f, 0.09f, 0.1f, 1};
};

class VehicleHolder {
 public:
  std::vector<VehicleReference> vehicles;
  std::vector<MaterialType> colors;
  // The wheel models' object templates, by wheel id.
  std::vector<std::string> wheels;
  std::vector<int> wheelsMaterialToChange;
  // The tyre's object template.
  std::string tire;
  std::vector<WheelModelSettings> wheelModels;
  TireSettings tireModel;

  // The process's catalogue (loaded from content on first use; throws the content's error
  // when a file is wrong).
  static const VehicleHolder* Instance();
  // Reads a catalogue from `content` (tests read their own).
  static VehicleHolder Load(const eng::Content& content);

  const VehicleReference& GetVehicleById(std::uint16_t id) const;
  // Throws std::runtime_error "No vehicle found with name: " + name.
  const VehicleReference& GetVehicleByName(std::string_view name) const;
  const MaterialType& GetColorById(int id) const;
  // The templates by vehicle id (for the spawn manager).
  std::vector<std::string> TemplateNames() const;
};

// The object template name of a catalogue model.
std::string VehicleTemplateName(std::string_view catalogueName);

// Registers the catalogue's vehicle, wheel and tyre templates on a runtime.
void RegisterVehicleTemplates(eng::Runtime& rt);

}  // namespace game
