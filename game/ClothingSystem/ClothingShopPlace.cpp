/*
 * Builds the fitting spot in one call: the trigger and ClothingShopBlip go on the given object,
 * while the camera, disc, minimap mark, hint zone and sign become its children and so move with
 * it. The camera and mark are handed to the blip, which uses them during a visit. No screen is
 * assigned, so the blip falls back to the shared shop canvas.
 */
#include "game/ClothingSystem/ClothingShopPlace.h"

#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/physics/Collider.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "engine/ui/UiFactory.h"
#include "game/ClothingSystem/ClothingShopBlip.h"
#include "game/ClothingSystem/WardrobeContent.h"
#include "game/Menu/MenuStyle.h"
#include "game/Minimap/MinimapIcon.h"
#include "game/Minimap/MinimapSprites.h"
#include "game/Misc/ActivateObject.h"

namespace game {

ClothingShopBlip& BuildClothingShopPlace(eng::GameObject& spot, const ClothingShopSettings& shop) {
  eng::Runtime& rt = spot.GetRuntime();
  eng::Transform& t = spot.GetTransform();

  eng::BoxCollider& volume = spot.AddComponent<eng::BoxCollider>();
  volume.SetIsTrigger(true);
  // A height of 2 centred at 1 makes the box stand on the ground, from 0 to 2, reaching 0.5 to
  // each side.
  volume.SetCenter({0, 1, 0});
  volume.SetSize({1, 2, 1});
  ClothingShopBlip& blip = spot.AddComponent<ClothingShopBlip>();
  eng::Log::Info("clothing shop: fitting spot at ({:.1f}, {:.1f}) facing {:.0f} degrees", t.Position().x, t.Position().z,
                 t.Rotation().EulerAngles().y);

  // The camera: in front of the customer, a little to its left, so the screen's panel on the
  // right leaves the customer in view.
  eng::GameObject& camera = rt.CreateObject("CameraDaLoja", &t);
  // Both points share x = -0.7, so the view runs parallel to the spot's facing axis instead of
  // turning towards the customer, who stands at x = 0 and therefore appears off centre. The look
  // direction tilts just by the difference between the two heights.
  const eng::Vec3 from{-0.7f, shop.cameraHeight, shop.cameraDistance};
  const eng::Vec3 to{-0.7f, shop.cameraLookAtHeight, 0};
  camera.GetTransform().SetLocalPositionAndRotation(from, eng::Quat::LookRotation((to - from).Normalized()));
  blip.cameraPosition = &camera.GetTransform();

  // The disc on the ground.
  eng::GameObject& disc = rt.CreateObject("MarcaDoProvador", &t);
  disc.GetTransform().SetLocalPosition({0, 0.02f, 0});
  disc.GetTransform().SetLocalScale({1.1f, 0.02f, 1.1f});
  auto pink = eng::Material::Create("Lit", "Provador");
  pink->SetColor({0.93f, 0.36f, 0.6f, 1});
  pink->SetColor(eng::kEmissionColorProperty, {0.35f, 0.1f, 0.2f, 1});
  pink->EnableKeyword(eng::kEmissionKeyword);
  disc.AddComponent<eng::MeshRenderer>(eng::Mesh::CreatePrimitive(eng::PrimitiveType::Cylinder), pink);

  // The minimap's mark.
  eng::GameObject& mark = rt.CreateObject("MarcaNoMapa", &t);
  MinimapIcon& icon = mark.AddComponent<MinimapIcon>();
  icon.icon = std::string(kClothingShopIcon);
  icon.willDissapear = false;
  // The mark is an object of its own, so the blip can switch it off during a visit while the
  // trigger and the blip itself stay active.
  blip.blip = &mark;

  // The zone round the door and its hint, a sign over the disc.
  eng::GameObject& zone = rt.CreateObject("Porta", &t);
  // This zone reaches 4 to each side, far past the small trigger. It sits on a separate object
  // with ActivateObject, apart from the box that belongs to ClothingShopBlip.
  eng::BoxCollider& around = zone.AddComponent<eng::BoxCollider>();
  around.SetIsTrigger(true);
  around.SetCenter({0, 1.5f, 0});
  around.SetSize({8, 3, 8});
  eng::Canvas& sign = eng::ui::CreateWorldCanvas(rt, "Placa", {520, 90}, 200, &t);
  sign.GetTransform().SetLocalPositionAndRotation({0, 2.7f, 0}, eng::Quat::Euler(0, 180, 0));
  eng::Image& back = eng::ui::CreateImage(sign.GetGameObject(), "Fundo", {0.12f, 0.14f, 0.2f, 0.9f}, "builtin:rounded");
  eng::RectOf(back.GetGameObject()).Stretch();
  eng::Text& hint = eng::ui::CreateText(sign.GetGameObject(), "Texto", shop_text::kStepIn, 24, menu_style::kLight);
  eng::RectOf(hint.GetGameObject()).Stretch(12, 8, 12, 8);
  hint.Alignment = eng::TextAnchor::MiddleCenter;
  // The sign starts hidden and is given to ActivateObject as the object it controls.
  sign.GetGameObject().SetActive(false);
  zone.AddComponent<ActivateObject>().obj = &sign.GetGameObject();
  return blip;
}

}  // namespace game
