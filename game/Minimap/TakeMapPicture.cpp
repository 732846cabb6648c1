/*
 * Gives the map picture of a city, drawn anew or read back from the data folder. BuildMapCamera
 * comes first: its camera and pixel size define the view. LoadOrTakeMapPicture turns geometry and
 * view into a key and uses the saved picture only if the key file holds the same text; otherwise
 * Render draws, fills the result and saves both files. TakePicture renders without looking at the
 * saved copy.
 */
#include "game/Minimap/TakeMapPicture.h"

#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/device/Device.h"
#include "engine/render/Camera.h"
#include "engine/render/ImageDecode.h"
#include "engine/render/ImageEncode.h"
#include "engine/render/Texture.h"
#include "game/Enviroment/City/CityLayout.h"
#include "game/Enviroment/City/CityWorld.h"
#include "game/Minimap/MapRasterizer.h"

namespace game {
namespace {

// Key 255 at 800 by 600 gives 00000000000000ff 800 600 and a newline. The text is compared whole,
// so changing this format makes saved pictures be drawn again.
std::string KeyText(std::uint64_t key, int width, int height) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "%016" PRIx64 " %d %d\n", key, width, height);
  return buf;
}

// A missing file gives an empty text, which matches no key. The 256 bytes are ample, as a key text
// has at most 41 characters.
std::string ReadSmallFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::string text(256, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  return text;
}

double SecondsSince(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// Renders and writes; the picture's pixels come back even when writing fails.
bool Render(TakeMapPicture& tool, const CityLayout& layout, const std::filesystem::path& folder, MapPicture& out,
            const MapGeometry* geometry = nullptr, std::uint64_t key = 0) {
  const eng::Camera* camera = tool.Camera();
  if (!camera) {
    out.error = "the map camera has no camera";
    return false;
  }
  const auto started = std::chrono::steady_clock::now();
  MapGeometry collected;
  // LoadOrTakeMapPicture passes the geometry it made the key from, which saves collecting it
  // twice; collected is declared outside so that the pointer outlives this block.
  if (!geometry) {
    collected = CollectCityGeometry(layout);
    geometry = &collected;
  }
  const MapView view = ViewOf(*camera, tool.width, tool.height);
  // Zero stands for no key given.
  if (key == 0) key = MapKey(*geometry, view);
  std::vector<std::uint8_t> rgba = RasterizeMap(*geometry, view);
  auto texture = eng::Texture2D::Create(view.width, view.height);
  // Copied, not moved: the JPEG below needs the same pixels.
  texture->MutableBytes() = rgba;
  texture->SetWrap(eng::TextureWrapMode::Clamp);
  texture->Apply();
  out.texture = texture;
  out.key = key;
  out.rendered = true;
  out.middlePos = tool.MiddlePos();
  out.size = tool.Size();

  const std::vector<std::uint8_t> jpeg = eng::EncodeJpeg(rgba, view.width, view.height, TakeMapPicture::kJpegQuality);
  std::string error;
  std::error_code ec;
  std::filesystem::create_directories((folder / TakeMapPicture::kPictureFile).parent_path(), ec);
  const std::string text = KeyText(key, view.width, view.height);
  // The key goes last, and only after the picture was written, so a new key is not stored beside
  // an old picture.
  const bool written =
      !jpeg.empty() && eng::WriteFileAtomically((folder / TakeMapPicture::kPictureFile).string(), jpeg, &error) &&
      eng::WriteFileAtomically((folder / TakeMapPicture::kKeyFile).string(),
                               std::vector<std::uint8_t>(text.begin(), text.end()), &error);
  if (!written) {
    eng::Log::Error("minimap: the map picture was made but not saved: {}", error.empty() ? "no picture" : error);
  } else {
    eng::Log::Info("minimap: map picture {}x{} made in {:.2f} s ({} faces)", view.width, view.height,
                   SecondsSince(started), geometry->triangles.size());
  }
  return written;
}

}  // namespace

eng::Camera* TakeMapPicture::Camera() const { return GetComponent<eng::Camera>(); }

eng::Vec2 TakeMapPicture::MiddlePos() const {
  const eng::Vec3 p = GetTransform().Position();
  return {p.x, p.z};
}

float TakeMapPicture::Size() const {
  const eng::Camera* c = Camera();
  if (!c || height <= 0) return 0;
  // The orthographic size is half the height seen. With 150 and a picture of 600 by 400 pixels, 2
  // * 150 * 600 / 400 = 450 m across.
  return 2 * c->OrthographicSize() * static_cast<float>(width) / static_cast<float>(height);
}

bool TakeMapPicture::TakePicture() {
  const CityLayout* layout = CityMap::Find(GetRuntime());
  eng::Device* device = GetRuntime().GetSubsystem<eng::Device>();
  if (!layout || !device) {
    eng::Log::Error("minimap: no {} to take the map picture", layout ? "data folder" : "city");
    return false;
  }
  MapPicture out;
  // False also when the picture was drawn but not saved; the pixels are dropped with out, and the
  // files are what remains.
  const bool ok = Render(*this, *layout, device->App().DataPath(), out);
  if (!out.error.empty()) eng::Log::Error("minimap: {}", out.error);
  return ok;
}

MapPicture LoadOrTakeMapPicture(TakeMapPicture& tool, const CityLayout& layout, const std::filesystem::path& folder) {
  MapPicture out;
  const eng::Camera* camera = tool.Camera();
  if (!camera) {
    out.error = "the map camera has no camera";
    return out;
  }
  // Collected even when the saved picture will do, because the key depends on it.
  const MapGeometry geometry = CollectCityGeometry(layout);
  const MapView view = ViewOf(*camera, tool.width, tool.height);
  const std::uint64_t key = MapKey(geometry, view);
  if (!folder.empty() && ReadSmallFile(folder / TakeMapPicture::kKeyFile) == KeyText(key, view.width, view.height)) {
    eng::DecodedImage image;
    std::string error;
    // A matching key file says nothing about the picture file's state, so that must also decode
    // and have the expected size.
    if (eng::ReadImageFile((folder / TakeMapPicture::kPictureFile).string(), image, &error) &&
        image.width == view.width && image.height == view.height) {
      out.texture = eng::TextureFromImage(image);
      out.texture->SetWrap(eng::TextureWrapMode::Clamp);
      out.key = key;
      out.middlePos = tool.MiddlePos();
      out.size = tool.Size();
      return out;
    }
    eng::Log::Info("minimap: the saved map picture is unreadable ({}); making it again", error);
  }
  Render(tool, layout, folder, out, &geometry, key);
  return out;
}

TakeMapPicture& BuildMapCamera(eng::Runtime& rt, const CityLayout& layout) {
  TakeMapPicture* out = nullptr;
  rt.Build("MapCamera", [&](eng::GameObject& go) {
    const CityRect area = layout.Bounds();
    // High above everything, looking down with north (+z) at the top of the picture.
    go.GetTransform().SetPositionAndRotation({area.CenterX(), 400, area.CenterZ()},
                                             eng::Quat::LookRotation(eng::Vec3::Down(), eng::Vec3::Forward()));
    eng::Camera& cam = go.AddComponent<eng::Camera>();
    cam.SetOrthographic(true);
    cam.SetOrthographicSize(area.Depth() * 0.5f);
    // From y = 400 the planes at 1 and 800 take in heights from 399 down to -400.
    cam.SetNearClipPlane(1);
    cam.SetFarClipPlane(800);
    // It only lends its view to ViewOf and need not draw frames itself.
    cam.SetEnabled(false);
    TakeMapPicture& tool = go.AddComponent<TakeMapPicture>();
    tool.width = std::max(1, static_cast<int>(std::lround(area.Width() / TakeMapPicture::kMetresPerPixel)));
    // At least one pixel, since Size divides by the height.
    tool.height = std::max(1, static_cast<int>(std::lround(area.Depth() / TakeMapPicture::kMetresPerPixel)));
    out = &tool;
  });
  return *out;
}

}  // namespace game
