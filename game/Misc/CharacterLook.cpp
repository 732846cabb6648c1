/*
 * Dresses a character's skeleton in simple coloured shapes, each a child object of a bone, so that
 * posing the bones moves the body with no further code here. AddCharacterLook does the building
 * through Shape and Limb, which record the renderers in the CharacterLook component; its Start
 * then tints the shirt ones by owner. Meshes and base materials come from one set shared across
 * the runtime, and a per-runtime flag decides whether a look is built at all. The template
 * functions re-register a name with a wrapper around its old builder, so the templates must be
 * registered before they are called.
 */
#include "game/Misc/CharacterLook.h"

#include <array>
#include <memory>
#include <string>

#include "engine/anim/Animator.h"
#include "engine/anim/Skeleton.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/net/NetworkObject.h"
#include "engine/render/ContactShadow.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "game/BASE/NamePlate/NamePlateConfig.h"

namespace game {
namespace {

// The values index LookAssets::materials, so a new part needs an entry there and in both tables in
// Assets.
enum class Part { Skin, Shirt, Trousers, Shoes };

constexpr eng::Rgba kSkin{0.80f, 0.58f, 0.42f, 1};
constexpr eng::Rgba kTrousers{0.14f, 0.19f, 0.33f, 1};
constexpr eng::Rgba kShoes{0.08f, 0.08f, 0.09f, 1};
constexpr int kRoundSegments = 12;
// How far a person is drawn (metres, times the quality level's LOD bias): beyond it a few
// pixels tall, but twenty draw calls.
constexpr float kDrawDistance = 160.0f;

// Materials and meshes shared by every character of a runtime.
struct LookAssets {
  std::shared_ptr<eng::Material> materials[4];
  std::shared_ptr<eng::Mesh> cube, sphere, capsule;
};

// Filled on first use. The cube doubles as the sign that the whole set exists.
LookAssets& Assets(eng::Runtime& rt) {
  LookAssets& a = rt.Static<LookAssets>();
  if (!a.cube) {
    // Both tables follow the order of Part.
    const eng::Rgba colors[4] = {kSkin, CharacterLook::ShirtColor(0), kTrousers, kShoes};
    const char* names[4] = {"Character/Skin", "Character/Shirt", "Character/Trousers", "Character/Shoes"};
    for (int i = 0; i < 4; ++i) {
      a.materials[i] = eng::Material::Create("Lit", names[i]);
      a.materials[i]->SetColor(colors[i]);
      a.materials[i]->SetFloat("_Smoothness", 0.2f);
    }
    // Low-poly shapes: a room has hundreds of people, and they are small on screen.
    a.cube = eng::Mesh::CreatePrimitive(eng::PrimitiveType::Cube);
    a.sphere = eng::Mesh::CreatePrimitive(eng::PrimitiveType::Sphere, kRoundSegments);
    a.capsule = eng::Mesh::CreatePrimitive(eng::PrimitiveType::Capsule, kRoundSegments);
  }
  return a;
}

// Each shape takes the layer of its bone, and is listed in look.all. Shirt parts also go into
// look.shirt, the only list that Start recolours.
eng::MeshRenderer& Shape(eng::Transform& bone, const std::string& name, const std::shared_ptr<eng::Mesh>& mesh,
                         Part part, eng::Vec3 localPosition, eng::Quat localRotation, eng::Vec3 scale,
                         CharacterLook& look) {
  eng::Runtime& rt = bone.GetGameObject().GetRuntime();
  eng::GameObject& go = rt.CreateObject("Look " + name, &bone);
  go.SetLayer(bone.GetGameObject().Layer());
  go.GetTransform().SetLocalPositionAndRotation(localPosition, localRotation);
  go.GetTransform().SetLocalScale(scale);
  eng::MeshRenderer& r = go.AddComponent<eng::MeshRenderer>(mesh, Assets(rt).materials[static_cast<int>(part)]);
  r.SetDrawDistance(kDrawDistance);
  look.all.emplace_back(&r);
  if (part == Part::Shirt) look.shirt.emplace_back(&r);
  return r;
}

// A capsule along the segment from `bone` to its child `to`, of radius r.
void Limb(eng::Skeleton& s, const char* bone, const char* to, float r, Part part, CharacterLook& look) {
  eng::Transform* a = s.Bone(bone);
  eng::Transform* b = s.Bone(to);
  if (!a || !b) return;
  // The child's local position is already in the bone's space, so it gives both the direction and
  // the length of the limb.
  const eng::Vec3 d = b->LocalPosition();
  const float length = d.Magnitude();
  // Joints that coincide give no direction, and d / length below would divide by zero.
  if (length < 1e-4f) return;
  const eng::Quat along = eng::Quat::FromToRotation(eng::Vec3::Up(), d / length);
  // Centred halfway to the child. A bone 0.30 long with r 0.06 gets the scale {0.12, 0.18, 0.12}:
  // on a capsule 2 units tall that is 0.36, so it runs 0.03 past each joint and closes the gap at
  // a bend.
  Shape(*a, bone, Assets(s.GetRuntime()).capsule, part, d * 0.5f, along, {2 * r, length * 0.5f + r * 0.5f, 2 * r}, look);
}

}  // namespace

eng::Rgba CharacterLook::ShirtColor(std::uint64_t clientId) {
  static constexpr std::array<eng::Rgba, 8> kPalette = {{
      {0.95f, 0.78f, 0.10f, 1},  // canary yellow
      {0.05f, 0.55f, 0.25f, 1},  // flag green
      {0.10f, 0.35f, 0.80f, 1},  // blue
      {0.85f, 0.15f, 0.15f, 1},  // red
      {0.95f, 0.50f, 0.10f, 1},  // orange
      {0.55f, 0.20f, 0.70f, 1},  // purple
      {0.10f, 0.70f, 0.75f, 1},  // teal
      {0.95f, 0.95f, 0.95f, 1},  // white
  }};
  // Ids wrap round the eight colours: 0 and 8 are both canary yellow, so two players can share a
  // colour.
  return kPalette[clientId % kPalette.size()];
}

void CharacterLook::Start() {
  const eng::NetworkObject* no = GetComponent<eng::NetworkObject>();
  // Without a network object the shirt gets the colour of id 0, which the shared shirt material
  // starts with too.
  const eng::Rgba color = ShirtColor(no ? no->OwnerClientId() : 0);
  for (auto& ref : shirt)
    if (eng::MeshRenderer* r = ref.Get())
      if (eng::Material* m = r->GetMaterial()) m->SetColor(color);
}

namespace {
// Starts as true, so a runtime that never calls the setter draws its looks.
struct LooksDrawn {
  bool drawn = true;
};
}  // namespace

// Read only when a look is about to be added: looks already built stay as they are.
void SetCharacterLooksDrawn(eng::Runtime& rt, bool drawn) { rt.Static<LooksDrawn>().drawn = drawn; }
bool CharacterLooksDrawn(eng::Runtime& rt) { return rt.Static<LooksDrawn>().drawn; }

void AddCharacterLook(eng::GameObject& root) {
  // Both early returns come before the first AddComponent, so a refused root is left untouched.
  if (!root.GetRuntime().Static<LooksDrawn>().drawn) return;
  eng::Skeleton* s = root.GetComponentInChildren<eng::Skeleton>(true);
  if (!s) return;
  CharacterLook& look = root.AddComponent<CharacterLook>();
  // A soft patch under the feet when the quality level draws no sun shadows.
  root.AddComponent<eng::ContactShadow>();
  LookAssets& a = Assets(root.GetRuntime());
  // A bone missing from the skeleton costs only its own shape; the rest of the body is still
  // built. Positions are in the bone's local space.
  auto box = [&](const char* bone, const char* name, Part part, eng::Vec3 at, eng::Vec3 size) {
    if (eng::Transform* b = s->Bone(bone)) Shape(*b, name, a.cube, part, at, eng::Quat::Identity(), size, look);
  };
  auto ball = [&](const char* bone, const char* name, Part part, eng::Vec3 at, float diameter) {
    if (eng::Transform* b = s->Bone(bone))
      Shape(*b, name, a.sphere, part, at, eng::Quat::Identity(), {diameter, diameter, diameter}, look);
  };
  box("spine02", "Torso", Part::Shirt, {0, 0.08f, 0}, {0.36f, 0.48f, 0.22f});
  box("Hip", "Pelvis", Part::Trousers, {0, 0.0f, 0}, {0.32f, 0.2f, 0.2f});
  ball("HeadT", "Head", Part::Skin, {0, 0.1f, 0.01f}, 0.25f);
  ball("Neck", "Neck", Part::Skin, {0, 0.04f, 0}, 0.11f);
  // The side is the prefix of the bone names, as in LeftArm and LeftForeArm.
  for (const char* side : {"Left", "Right"}) {
    const std::string S(side);
    Limb(*s, (S + "Arm").c_str(), (S + "ForeArm").c_str(), 0.06f, Part::Shirt, look);
    // Skin from the elbow down: the shirt has short sleeves.
    Limb(*s, (S + "ForeArm").c_str(), (S + "Hand").c_str(), 0.045f, Part::Skin, look);
    ball((S + "Hand").c_str(), (S + "Hand").c_str(), Part::Skin, {0, 0, 0}, 0.1f);
    Limb(*s, (S + "UpLeg").c_str(), (S + "Leg").c_str(), 0.08f, Part::Trousers, look);
    Limb(*s, (S + "Leg").c_str(), (S + "Foot").c_str(), 0.065f, Part::Trousers, look);
    // Pushed forward from the ankle: a unit cube scaled to 0.26 and centred at 0.05 reaches from
    // 0.08 behind the bone to 0.18 ahead of it.
    box((S + "Foot").c_str(), (S + "Shoe").c_str(), Part::Shoes, {0, -0.03f, 0.05f}, {0.11f, 0.08f, 0.26f});
  }
}

// Pass a name only once: each call adds another layer, and two layers would build two looks on one
// character.
void AddCharacterLookToTemplates(eng::Runtime& rt, const std::vector<std::string>& templates) {
  for (const std::string& name : templates) {
    const eng::TemplateBuilder* existing = rt.Templates().Find(name);
    if (!existing) continue;
    // Copied before Register replaces the entry of this name, so the wrapper owns the old builder
    // and does not depend on the pointer.
    eng::TemplateBuilder inner = *existing;
    rt.Templates().Register(name, [inner](eng::GameObject& root) {
      // The old builder goes first because it has to bring the skeleton that AddCharacterLook
      // searches for.
      inner(root);
      AddCharacterLook(root);
    });
  }
}

void MakeCharacterTemplatesHeadless(eng::Runtime& rt, const std::vector<std::string>& templates) {
  // The flag is read when a character is built, so templates already wrapped by
  // AddCharacterLookToTemplates get no look either, as long as it stays off.
  SetCharacterLooksDrawn(rt, false);
  for (const std::string& name : templates) {
    const eng::TemplateBuilder* existing = rt.Templates().Find(name);
    if (!existing) continue;
    eng::TemplateBuilder inner = *existing;
    rt.Templates().Register(name, [inner](eng::GameObject& root) {
      // Runs first, so that the components changed below exist by then.
      inner(root);
      if (auto* plate = root.GetComponent<NamePlateConfig>()) plate->namePlateTemplate.clear();
      if (auto* animator = root.GetComponent<eng::Animator>()) animator->SetVisible(false);
    });
  }
}

}  // namespace game
