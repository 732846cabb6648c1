/*
 * Builds the minimap's corner of the HUD and hands its parts to the controller that moves them.
 * The sprites are registered first, then the city's picture is loaded or made, and its size in
 * metres sets how large the map image is. A masked frame holds two siblings, the map image and
 * after it the icon area, so the icons draw over the map. Without a city or a picture the same
 * tree is built over plain ground.
 */
#include "game/Minimap/MinimapHud.h"

#include <string>

#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/device/Device.h"
#include "engine/render/Sprites.h"
#include "engine/render/Texture.h"
#include "engine/ui/UiFactory.h"
#include "game/Enviroment/City/CityWorld.h"
#include "game/Minimap/MinimapController.h"
#include "game/Minimap/MinimapSprites.h"
#include "game/Minimap/TakeMapPicture.h"

namespace game {
namespace {

const eng::Rgba kBackdrop{0.08f, 0.09f, 0.12f, 0.85f};
// The rasterizer's default background has the same colour, so past the picture's edge the ground
// seems to go on.
const eng::Rgba kGround{0.36f, 0.45f, 0.30f, 1};
constexpr float kBorder = (kMinimapOuterSize - kMinimapFrameSize) / 2;
// Ground shown around the players when there is no city picture (the flat world).
constexpr float kPlainGround = 400;

}  // namespace

MinimapHud BuildMinimapHud(eng::Runtime& rt, eng::GameObject& hud) {
  MinimapHud out;
  RegisterMinimapSprites(rt);

  // The picture of this run's city, and the ground it covers.
  MapPicture picture;
  if (const CityLayout* layout = CityMap::Find(rt)) {
    eng::Device* device = rt.GetSubsystem<eng::Device>();
    TakeMapPicture& tool = BuildMapCamera(rt, *layout);
    // An empty folder makes the loader skip the saved copy and draw the picture.
    picture = LoadOrTakeMapPicture(tool, *layout, device ? device->App().DataPath() : std::filesystem::path{});
    if (!picture.texture) eng::Log::Error("minimap: no map picture: {}", picture.error);
  }
  if (picture.texture) eng::Sprites::Of(rt).Set(std::string(kMapPictureSprite), picture.texture);
  const float size = picture.texture ? picture.size : kPlainGround;

  eng::Image& backdrop = eng::ui::CreateImage(hud, "Minimapa", kBackdrop);
  eng::RectOf(backdrop.GetGameObject())
      .Place({0, 1}, {0, 1}, {kMinimapMargin, -kMinimapMargin}, {kMinimapOuterSize, kMinimapOuterSize});
  backdrop.RaycastTarget = false;

  eng::Image& frameImage = eng::ui::CreateImage(backdrop.GetGameObject(), "Quadro", kGround);
  eng::RectTransform& frame = eng::RectOf(frameImage.GetGameObject());
  frame.Stretch(kBorder, kBorder, kBorder, kBorder);
  frameImage.RaycastTarget = false;
  frameImage.GetGameObject().AddComponent<eng::Mask>();
  out.frame = &frameImage.GetGameObject();

  eng::Image& mapImage = eng::ui::CreateImage(frameImage.GetGameObject(), "Mapa", eng::Rgba::White());
  mapImage.RaycastTarget = false;
  if (!picture.texture) mapImage.Color = kGround;
  eng::RectTransform& map = eng::RectOf(mapImage.GetGameObject());
  // Metres to display units: 400 m of plain ground make 960 units. The controller divides this
  // width by its own size to get back 2.4 units a metre, so both must come from the same value.
  map.Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {size * kMinimapUnitsPerMetre, size * kMinimapUnitsPerMetre});

  eng::RectTransform& icons = eng::ui::CreateElement(frameImage.GetGameObject(), "Icones");
  // Edge icons sit whole inside the frame.
  const float inset = kMinimapIconSize * 0.5f;
  // The area is 320 - 2 * 20 = 280 units wide, so an edge icon centred at 140 ends at 160, the
  // frame's edge.
  icons.Stretch(inset, inset, inset, inset);

  // "N" on the edge towards north, however the map turns.
  eng::Image& north = eng::ui::CreateImage(icons.GetGameObject(), "Norte", kBackdrop, "builtin:circle");
  north.RaycastTarget = false;
  north.Maskable = false;
  eng::RectOf(north.GetGameObject()).Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {34, 34});
  eng::Text& letter = eng::ui::CreateText(north.GetGameObject(), "Texto", "N", 24, eng::Rgba::White());
  eng::RectOf(letter.GetGameObject()).Stretch();
  letter.Alignment = eng::TextAnchor::MiddleCenter;
  letter.RaycastTarget = false;
  letter.Bold = true;

  // It woke already (the HUD is built in place): it takes its references when it starts.
  MinimapController& c = frameImage.GetGameObject().AddComponent<MinimapController>();
  c.minimapImg = picture.texture ? std::string(kMapPictureSprite) : std::string();
  c.map = &map;
  c.img = &icons;
  c.north = &eng::RectOf(north.GetGameObject());
  c.size = size;
  c.iconSize = kMinimapIconSize;
  // Plain ground is centred on the world's origin.
  c.middlePos = picture.texture ? picture.middlePos : eng::Vec2{};
  out.controller = &c;
  return out;
}

}  // namespace game
