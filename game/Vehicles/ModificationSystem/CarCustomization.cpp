/*
 * Builds the customization tree on a car's root object: four categories of pieces, a paint zone
 * and the controller. The added boxes are placed from the extents of the collider boxes, while
 * paint, trim and glass are taken from the first three materials of the "Modelo" renderer. A box
 * starts hidden and waits in its piece's list until the category shows that piece. The order of
 * steps matters: existing renderers are searched first, the spoiler boxes then join the paint
 * slots, and only after that does the colour zone copy the list.
 */
#include "game/Vehicles/ModificationSystem/CarCustomization.h"

#include <algorithm>
#include <limits>

#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/net/NetworkObject.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "game/Vehicles/ModificationSystem/Category.h"
#include "game/Vehicles/ModificationSystem/Colors/ColorCategory.h"
#include "game/Vehicles/ModificationSystem/VehicleCustomizationController.h"
#include "game/Vehicles/Vehicle/Car/CarSettings.h"
#include "game/Vehicles/Vehicle/Vehicle.h"

namespace game {
namespace {

// Puts a window film into the glass slots while its piece is active.
class SetInsulfilm final : public PieceEffect {
 public:
  std::vector<ColorCategory::Slot> glass;
  std::shared_ptr<eng::Material> film;
  std::vector<std::shared_ptr<eng::Material>> original;
  void Activate(Vehicle&) override {
    original.clear();
    for (const auto& s : glass)
      if (eng::Renderer* r = s.renderer.Get()) {
        const auto& m = r->SharedMaterials();
        // A slot index past the renderer's material list is remembered as null, and Deactivate
        // leaves a null entry alone.
        original.push_back(s.index < static_cast<int>(m.size()) ? m[static_cast<std::size_t>(s.index)] : nullptr);
        if (film) r->SetSharedMaterialAt(s.index, film);
      }
  }
  void Deactivate(Vehicle&) override {
    for (std::size_t i = 0; i < glass.size() && i < original.size(); ++i)
      if (eng::Renderer* r = glass[i].renderer.Get(); r && original[i]) r->SetSharedMaterialAt(glass[i].index, original[i]);
  }
};

eng::GameObject& Child(eng::GameObject& parent, std::string name, eng::Vec3 local = {}) {
  eng::GameObject& go = parent.GetRuntime().CreateObject(std::move(name), &parent.GetTransform());
  go.GetTransform().SetLocalPosition(local);
  return go;
}

// Starts inside out, with min at the largest float and max at the lowest, so the first box
// replaces all six values. Without a box it stays inside out, which is why an empty collider list
// gets fixed extents below.
struct Bounds {
  eng::Vec3 min{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(), std::numeric_limits<float>::max()};
  eng::Vec3 max{-std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(), -std::numeric_limits<float>::max()};
};

Category& AddCategory(eng::GameObject& parent, const char* name) {
  eng::GameObject& go = Child(parent, name);
  return go.AddComponent<Category>();
}

// Links piece and category both ways. The piece's index is its place in the order of these calls,
// and that index is replicated and stored, so new pieces belong at the end: one put in the middle
// would change what stored choices mean.
ModificationPiece& AddPiece(Category& c, const char* name, float price) {
  eng::GameObject& go = Child(c.GetGameObject(), name);
  ModificationPiece& p = go.AddComponent<ModificationPiece>();
  p.price = price;
  p.category = &c;
  c.pieces.emplace_back(&p);
  return p;
}

// A box of the car's look under a piece, drawn with `material`.
eng::MeshRenderer& Box(ModificationPiece& piece, const char* name, eng::Vec3 at, eng::Vec3 size,
                       const std::shared_ptr<eng::Material>& material) {
  eng::GameObject& root = piece.GetGameObject();
  // Climbs to the topmost transform, so `at` is measured in the vehicle's own space and the box
  // doesn't inherit anything from the piece object. The root must therefore have no parent while
  // the tree is built.
  eng::Transform* vehicle = &root.GetTransform();
  while (vehicle->Parent()) vehicle = vehicle->Parent();
  eng::GameObject& go = Child(vehicle->GetGameObject(), std::string(name));
  go.GetTransform().SetLocalPosition(at);
  go.GetTransform().SetLocalScale(size);
  eng::MeshRenderer& r = go.AddComponent<eng::MeshRenderer>(eng::Mesh::CreatePrimitive(eng::PrimitiveType::Cube), material);
  // Hidden until ModificationPiece::SetShown activates the objects listed in the piece.
  go.SetActive(false);
  piece.pieces.emplace_back(&go);
  return r;
}

}  // namespace

void BuildCarCustomization(eng::GameObject& root, const CarSettings& s) {
  Bounds b;
  float rearTop = 0, rearZ = std::numeric_limits<float>::max();
  for (const BoxSettings& box : s.colliders) {
    const eng::Vec3 lo = box.center - box.size * 0.5f, hi = box.center + box.size * 0.5f;
    b.min = {std::min(b.min.x, lo.x), std::min(b.min.y, lo.y), std::min(b.min.z, lo.z)};
    b.max = {std::max(b.max.x, hi.x), std::max(b.max.y, hi.y), std::max(b.max.z, hi.z)};
    // rearTop is the top of the box that reaches furthest back, not of the whole car: a box with
    // centre z -1.5 and length 1 reaches z -2 and beats one that ends at -1.2. On a tie the
    // earlier box counts.
    if (lo.z < rearZ) rearZ = lo.z, rearTop = hi.y;
  }
  // The fixed extents give a width of 1.6 and a rear edge at height 1, below the overall top of
  // 1.4.
  if (s.colliders.empty()) b = {{-0.8f, 0.2f, -2}, {0.8f, 1.4f, 2}}, rearZ = -2, rearTop = 1;
  const float width = b.max.x - b.min.x;

  // The renderers' paint and glass slots, found by the look's materials.
  const eng::Transform* model = root.GetTransform().Find("Modelo");
  const eng::MeshRenderer* body = model ? model->GetGameObject().GetComponent<eng::MeshRenderer>() : nullptr;
  std::shared_ptr<eng::Material> paint, glass, trim;
  // With fewer than three materials all three stay null; no existing slot is then matched, and the
  // zone starts white.
  if (body && body->SharedMaterials().size() > 2) {
    paint = body->SharedMaterials()[0];
    trim = body->SharedMaterials()[1];
    glass = body->SharedMaterials()[2];
  }
  std::vector<ColorCategory::Slot> paintSlots, glassSlots;
  // Slots are matched by material object, not by look. The spoiler boxes don't exist yet at this
  // point, so they add their slots by hand below.
  for (eng::MeshRenderer* r : root.GetComponentsInChildren<eng::MeshRenderer>(true))
    for (std::size_t i = 0; i < r->SharedMaterials().size(); ++i) {
      if (paint && r->SharedMaterials()[i] == paint) paintSlots.push_back({r, static_cast<int>(i)});
      if (glass && r->SharedMaterials()[i] == glass) glassSlots.push_back({r, static_cast<int>(i)});
    }

  eng::GameObject& mods = Child(root, "Modificacoes");
  Category& spoiler = AddCategory(mods, "Aerofólio");
  AddPiece(spoiler, "Nenhum", 0);
  {
    ModificationPiece& sport = AddPiece(spoiler, "Esportivo", 2500);
    paintSlots.push_back({&Box(sport, "Aerofolio esportivo", {0, rearTop + 0.04f, rearZ + 0.22f},
                               {width * 0.82f, 0.05f, 0.3f}, paint),
                          0});
    ModificationPiece& gt = AddPiece(spoiler, "Asa GT", 4800);
    paintSlots.push_back(
        {&Box(gt, "Asa GT", {0, rearTop + 0.3f, rearZ + 0.25f}, {width * 0.96f, 0.05f, 0.42f}, paint), 0});
    // For a width of 1.6 the struts stand at x -0.48 and 0.48. They span from rearTop to rearTop +
    // 0.28, just into the wing, whose underside is at rearTop + 0.275.
    for (float side : {-1.0f, 1.0f})
      Box(gt, "Haste da asa", {side * width * 0.3f, rearTop + 0.14f, rearZ + 0.28f}, {0.05f, 0.28f, 0.12f}, trim);
  }
  Category& bumper = AddCategory(mods, "Para-choque");
  AddPiece(bumper, "Original", 0);
  {
    ModificationPiece& kit = AddPiece(bumper, "Esportivo", 1800);
    // Centred 0.02 past the front edge and 0.22 deep, so it sticks out by 0.13.
    Box(kit, "Splitter", {0, b.min.y + 0.06f, b.max.z + 0.02f}, {width * 0.92f, 0.05f, 0.22f}, trim);
    Box(kit, "Difusor", {0, b.min.y + 0.08f, b.min.z - 0.02f}, {width * 0.8f, 0.08f, 0.18f}, trim);
  }
  Category& engine = AddCategory(mods, "Motor");
  AddPiece(engine, "Original", 0);
  // Torque is added to the multiplier: 1 becomes 1.15 here and 1.3 with the next stage. The stages
  // don't add up, because one piece of a category is active at a time.
  AddPiece(engine, "Estágio 1", 6000).GetGameObject().AddComponent<EngineModTorque>().Torque = 0.15f;
  AddPiece(engine, "Estágio 2", 14000).GetGameObject().AddComponent<EngineModTorque>().Torque = 0.3f;
  Category& tint = AddCategory(mods, "Película");
  AddPiece(tint, "Sem película", 0);
  for (auto [name, price, darkness] : {std::tuple{"Película 35%", 900.0f, 0.55f}, std::tuple{"Película 5%", 1500.0f, 0.85f}}) {
    ModificationPiece& p = AddPiece(tint, name, price);
    SetInsulfilm& film = p.GetGameObject().AddComponent<SetInsulfilm>();
    film.glass = glassSlots;
    film.film = eng::Material::Create("Lit", std::string("Vidro ") + name);
    if (glass) film.film->CopyPropertiesFrom(*glass);
    // A darker film gets a higher alpha: 0.35 + 0.6 * 0.55 = 0.68 for the first and 0.35 + 0.6 *
    // 0.85 = 0.86 for the second.
    film.film->SetColor({0.04f, 0.05f, 0.06f, 0.35f + 0.6f * darkness});
  }

  ColorCategory& zone = Child(mods, "Carroceria").AddComponent<ColorCategory>();
  zone.sharedMaterial = paint;
  // This is a copy, so a painted box has to be in paintSlots before this line to change colour
  // with the body.
  zone.slots = paintSlots;
  zone.InitialColor = paint ? paint->Color() : eng::Rgba{1, 1, 1, 1};
  zone.InitialType = ColorType::Metalico;

  root.AddComponent<VehicleCustomizationController>();
}

}  // namespace game
