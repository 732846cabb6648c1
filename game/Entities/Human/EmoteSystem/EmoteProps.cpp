/*
 * Builds the hand props from coloured primitives, with no model files. RegisterEmotePropTemplates
 * stores one builder per prop name, and each builder calls Part for every shape when the template
 * is instantiated. The catalogue parser uses IsEmotePropTemplate to refuse other names, so a new
 * prop needs both a registration and an entry in that check.
 */
#include "game/Entities/Human/EmoteSystem/EmoteProps.h"

#include <string>

#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"

namespace game {
namespace {

constexpr std::string_view kCoxinha = "Prop Coxinha";
constexpr std::string_view kLata = "Prop Lata";

// Position and scale are local to the prop's root, so the whole prop moves with the hand that
// holds it. Each part gets a material of its own, which lets the colours differ.
void Part(eng::GameObject& root, const char* name, eng::PrimitiveType shape, eng::Vec3 at, eng::Vec3 scale,
          eng::Rgba color) {
  eng::GameObject& go = root.GetRuntime().CreateObject(name, &root.GetTransform());
  go.GetTransform().SetLocalPosition(at);
  go.GetTransform().SetLocalScale(scale);
  auto m = eng::Material::Create("Lit", name);
  m->SetColor(color);
  m->SetFloat("_Smoothness", 0.3f);
  go.AddComponent<eng::MeshRenderer>(eng::Mesh::CreatePrimitive(shape), m);
}

}  // namespace

bool IsEmotePropTemplate(std::string_view name) { return name == kCoxinha || name == kLata; }

void RegisterEmotePropTemplates(eng::Runtime& rt) {
  rt.Templates().Register(std::string(kCoxinha), [](eng::GameObject& root) {
    Part(root, "Massa", eng::PrimitiveType::Sphere, {0, 0, 0}, {0.06f, 0.065f, 0.06f}, {0.82f, 0.52f, 0.18f, 1});
    Part(root, "Ponta", eng::PrimitiveType::Sphere, {0, 0.035f, 0}, {0.035f, 0.05f, 0.035f}, {0.86f, 0.56f, 0.2f, 1});
  });
  rt.Templates().Register(std::string(kLata), [](eng::GameObject& root) {
    Part(root, "Corpo", eng::PrimitiveType::Cylinder, {0, 0, 0}, {0.066f, 0.06f, 0.066f}, {0.1f, 0.55f, 0.2f, 1});
    Part(root, "Tampa", eng::PrimitiveType::Cylinder, {0, 0.062f, 0}, {0.058f, 0.004f, 0.058f}, {0.8f, 0.8f, 0.82f, 1});
  });
}

}  // namespace game
