#pragma once
// The map picture: the city seen from straight above through an overhead orthographic
// camera (north up, half a metre per pixel), written as a JPEG to the data folder at
// "_Scripts/Minimap/Maptexture/maptexture.jpg". The minimap takes the picture's centre and
// the ground it covers from the same camera, so the two always agree.
//
// The picture is made on the first run and again whenever the city's geometry (or the view,
// or the renderer) changes: beside the JPEG a key file holds a hash of everything the
// picture was made from; a picture whose key does not match the city of this run is made
// anew. Making it takes well under a second; reading it back a fraction of that.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/Math.h"
#include "engine/core/Object.h"

namespace eng {
class Camera;
class Runtime;
class Texture2D;
}  // namespace eng

namespace game {

struct CityLayout;

class TakeMapPicture final : public eng::Component {
 public:
  static constexpr float kMetresPerPixel = 0.5f;
  static constexpr std::string_view kPictureFile = "_Scripts/Minimap/Maptexture/maptexture.jpg";
  static constexpr std::string_view kKeyFile = "_Scripts/Minimap/Maptexture/maptexture.key";
  static constexpr int kJpegQuality = 88;

  int width = 2048, height = 2048;  // pixels

  // Renders the runtime's city (its CityMap) through this object's orthographic camera and
  // writes the JPEG (and its key) to the data folder; false, with the reason logged, when
  // there is no city, camera or data folder or the file cannot be written.
  bool TakePicture();

  // What the picture shows: the world (x, z) at its centre and the metres across it.
  eng::Vec2 MiddlePos() const;
  float Size() const;
  eng::Camera* Camera() const;
};

struct MapPicture {
  std::shared_ptr<eng::Texture2D> texture;  // RGBA, bottom row first; null when there is none
  eng::Vec2 middlePos;
  float size = 0;
  bool rendered = false;  // made by this call (false: read back from the data folder)
  std::uint64_t key = 0;
  std::string error;      // why there is no picture
};

// The picture of `layout` as `tool`'s camera sees it: read from `dataFolder` when it was
// made from this very city and view, else rendered now and written there. A folder that
// cannot be written still gives the picture (with the reason logged).
MapPicture LoadOrTakeMapPicture(TakeMapPicture& tool, const CityLayout& layout, const std::filesystem::path& dataFolder);

// An overhead camera over the whole city ("MapCamera"): centred on it, looking straight
// down with north up, its picture sized for half a metre per pixel. Its camera is switched
// off: it never draws on screen.
TakeMapPicture& BuildMapCamera(eng::Runtime& rt, const CityLayout& layout);

}  // namespace game
