/*
 * Reads the vehicle catalogue with its paint finishes, wheels and tyre, and registers a template
 * for each model. Load checks the whole catalogue while reading, and Instance keeps one result for
 * the process. An entry's position in the vehicles list is its id: the garage and the spawn menu
 * send that number, and RegisterVehicleTemplates passes it to the templates. Since the server
 * looks the number up in its own catalogue, client and server need the same entries in the same
 * order.
 */
#include "game/GarageSystem/VehicleHolder.h"

#include "game/Vehicles/Vehicle/Motorcycle/MotorcycleSettings.h"
#include "game/Vehicles/Vehicle/Motorcycle/MotorcycleTemplate.h"

#include <mutex>
#include <set>
#include <stdexcept>

#include <fmt/format.h>

#include "engine/content/Content.h"
#include "engine/content/ContentReader.h"
#include "engine/core/Runtime.h"
#include "game/Vehicles/Vehicle/Car/CarSettings.h"
#include "game/Vehicles/Vehicle/Car/CarTemplate.h"
#include "game/Vehicles/Vehicle/Car/WheelMeshes.h"

namespace game {

namespace {

constexpr std::string_view kCatalogueFile = "vehicles/catalogue.json";

// A missing key leaves the colour at its default; a text that is present but not a colour is an
// error.
void ReadColour(const eng::ContentReader& r, std::string_view key, eng::Rgba& out) {
  std::string text;
  if (!r.Optional(key, text)) return;
  if (!eng::Rgba::FromHex(text.c_str(), out)) r.FailAt(key, "expected a colour \"#RRGGBB\" or \"#RRGGBBAA\"");
}

// Plain ASCII letters and digits: the name is the first part of stored keys.
bool IsKeyName(const std::string& s) {
  if (s.empty() || s.size() > 24) return false;
  for (char c : s)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

}  // namespace

// The name under which a model is registered and later instantiated: "Sabia" gives "Veiculo
// Sabia".
std::string VehicleTemplateName(std::string_view catalogueName) { return "Veiculo " + std::string(catalogueName); }

VehicleHolder VehicleHolder::Load(const eng::Content& content) {
  const eng::ContentDocument doc = content.LoadJson(kCatalogueFile);
  const eng::ContentReader r = doc.Reader();
  VehicleHolder h;
  std::set<std::string> names;
  for (const eng::ContentReader& e : r.Array("vehicles", 1, 200)) {
    VehicleReference v;
    e.Read("name", v.name);
    if (!IsKeyName(v.name)) e.FailAt("name", "expected 1 to 24 ASCII letters or digits (it names stored keys)");
    // GetVehicleByName returns the first match, so a second entry with the same name could never
    // be found by name.
    if (!names.insert(v.name).second) e.FailAt("name", fmt::format("\"{}\" is in the catalogue twice", v.name));
    e.Read("marca", v.marca);
    e.Read("img", v.img);
    e.Read("fipe", v.fipe, eng::NumberRange::NonNegative());
    e.Read("year", v.year, eng::NumberRange::Between(1900, 2100));
    e.Optional("willNotSell", v.willNotSell);
    std::string file;
    // The "motorcycle" key decides the kind; without it "car" is required. Exactly one of the two
    // settings pointers is therefore set, and the code further down tells the kinds apart by that.
    // The check for unknown fields stands in each branch, after the last key that branch reads.
    if (e.Optional("motorcycle", file)) {
      e.RejectUnknownFields();
      const eng::ContentDocument doc = content.LoadJson(file);
      v.motorcycle = std::make_shared<const MotorcycleSettings>(LoadMotorcycleSettings(doc.Reader()));
    } else {
      e.Read("car", file);
      e.RejectUnknownFields();
      const eng::ContentDocument carDoc = content.LoadJson(file);
      v.car = std::make_shared<const CarSettings>(LoadCarSettings(carDoc.Reader()));
    }
    v.vehicle = VehicleTemplateName(v.name);
    h.vehicles.push_back(std::move(v));
  }
  for (const eng::ContentReader& e : r.Array("colors", 0, 16)) {
    MaterialType m;
    int type = 0;
    e.Read("type", type, eng::NumberRange::Between(0, 3));
    m.type = static_cast<ColorType>(type);
    e.Read("smoothness", m.Smoothness, eng::NumberRange::Fraction());
    e.Read("metallic", m.Metallic, eng::NumberRange::Fraction());
    e.RejectUnknownFields();
    h.colors.push_back(m);
  }
  // Fewer than four finishes: one per finish, plain.
  for (int t = static_cast<int>(h.colors.size()); t < 4; ++t) h.colors.push_back({static_cast<ColorType>(t), 0, 0});
  for (const eng::ContentReader& e : r.Array("wheels", 1, 64)) {
    WheelModelSettings w;
    e.Read("name", w.name);
    e.ReadOneOf("style", w.style, {"spokes", "disc", "mesh"});
    e.Optional("spokes", w.spokes, eng::NumberRange::Between(3, 20));
    ReadColour(e, "color", w.color);
    e.Optional("materialToChange", w.materialToChange, eng::NumberRange::Between(0, 1));
    e.RejectUnknownFields();
    // The three wheel lists run in parallel: the same index means the same wheel in each. The
    // settings are moved last, because the name and the material index are still read from them
    // before that.
    h.wheels.push_back("Roda " + w.name);
    h.wheelsMaterialToChange.push_back(w.materialToChange);
    h.wheelModels.push_back(std::move(w));
  }
  const eng::ContentReader t = r.Object("tire");
  t.Read("radius", h.tireModel.radius, eng::NumberRange::Positive());
  t.Read("profileDelta", h.tireModel.profileDelta, eng::NumberRange::NonNegative());
  t.Read("innerRadius", h.tireModel.innerRadius, eng::NumberRange::Positive());
  t.Read("width", h.tireModel.width, eng::NumberRange::Positive());
  ReadColour(t, "color", h.tireModel.color);
  // The radius less the profile difference is the thinnest tyre. With a radius of 0.30 and a
  // difference of 0.05 that is 0.25, so an inner radius of 0.24 passes and 0.26 is refused.
  if (h.tireModel.innerRadius >= h.tireModel.radius - h.tireModel.profileDelta)
    t.FailAt("innerRadius", "the rim must fit inside the thinnest tyre");
  t.RejectUnknownFields();
  h.tire = "Pneu";
  // Can only run once the wheels have been read, since it compares each car's first wheel with the
  // length of that list. Motorcycles have no car settings and are skipped. The cast turns a
  // negative index into a very large number, so that is refused too.
  for (std::size_t i = 0; i < h.vehicles.size(); ++i) {
    if (!h.vehicles[i].car) continue;
    const WheelsSettings& w = h.vehicles[i].car->wheels;
    if (static_cast<std::size_t>(w.initialWheel) >= h.wheels.size())
      r.FailAt("vehicles", fmt::format("{}: initialWheel {} is not in the wheel list", h.vehicles[i].car->file, w.initialWheel));
  }
  r.RejectUnknownFields();
  return h;
}

const VehicleHolder* VehicleHolder::Instance() {
  static std::once_flag once;
  static std::unique_ptr<VehicleHolder> holder;
  // Built on first use, even when several threads ask at once. If Load throws, the exception
  // reaches the caller and the flag stays unset, so the next call tries again. A normal return is
  // therefore never null.
  std::call_once(once, [] { holder = std::make_unique<VehicleHolder>(Load(eng::Content())); });
  return holder.get();
}

const VehicleReference& VehicleHolder::GetVehicleById(std::uint16_t id) const {
  if (id >= vehicles.size()) throw std::out_of_range(fmt::format("No vehicle with id: {}", id));
  return vehicles[id];
}

const VehicleReference& VehicleHolder::GetVehicleByName(std::string_view name) const {
  // The reference points into the vehicles list itself, and GarageController::Spawn relies on that
  // to work out the index. Returning a copy would break it.
  for (const VehicleReference& v : vehicles)
    if (v.name == name) return v;
  throw std::runtime_error("No vehicle found with name: " + std::string(name));
}

const MaterialType& VehicleHolder::GetColorById(int id) const {
  // Unlike the vehicle lookups, an unknown id does not throw here but gives the first finish.
  if (id < 0 || static_cast<std::size_t>(id) >= colors.size()) return colors.at(0);
  return colors[static_cast<std::size_t>(id)];
}

std::vector<std::string> VehicleHolder::TemplateNames() const {
  std::vector<std::string> out;
  for (const VehicleReference& v : vehicles) out.push_back(v.vehicle);
  return out;
}

void RegisterVehicleTemplates(eng::Runtime& rt) {
  const VehicleHolder* h = VehicleHolder::Instance();
  for (std::size_t i = 0; i < h->wheelModels.size(); ++i) RegisterWheelTemplate(rt, h->wheels[i], h->wheelModels[i], h->tireModel);
  RegisterTireTemplate(rt, h->tire, h->tireModel);
  for (std::size_t i = 0; i < h->vehicles.size(); ++i) {
    const VehicleReference& v = h->vehicles[i];
    // Load has set the car settings wherever there are no motorcycle ones, so the other branch can
    // count on them. The index passed along is the catalogue id.
    if (v.motorcycle)
      RegisterMotorcycleTemplate(rt, v.vehicle, v, static_cast<std::uint16_t>(i));
    else
      RegisterCarTemplate(rt, v.vehicle, v, static_cast<std::uint16_t>(i));
  }
}

}  // namespace game
