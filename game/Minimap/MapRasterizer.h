#pragma once
// The map picture's renderer: the city's own geometry drawn on the CPU through an overhead
// orthographic camera, with a depth buffer, flat colours from the city's materials, a dark
// rim where the ground meets something standing on it and a short shadow to the south-east,
// so that streets, sidewalks, blocks and buildings read at a glance. No window and no GPU:
// the headless host, the tests and the client make the same picture.
#include <cstdint>
#include <vector>

#include "engine/core/Math.h"
#include "engine/render/Matrix4.h"

namespace eng {
class Camera;
}

namespace game {

struct CityLayout;

struct MapTriangle {
  eng::Vec3 a, b, c;  // world space
  eng::Vec3 normal;   // the face's outward normal
  eng::Rgba color;
};

// What the map shows: every visual face of the city.
struct MapGeometry {
  std::vector<MapTriangle> triangles;
};
MapGeometry CollectCityGeometry(const CityLayout& layout);

// An orthographic view of `width` x `height` pixels.
struct MapView {
  eng::Mat4 worldToView;        // the camera's world-to-camera matrix (looks along +Z)
  float halfWidth = 1, halfHeight = 1;  // half the world size seen across and up the picture
  int width = 1, height = 1;
  eng::Vec3 position;           // the camera's position and axes (for the picture's frame)
  eng::Vec3 right{1, 0, 0}, up{0, 0, 1};
};
// The view of an orthographic camera rendering into a width x height picture.
MapView ViewOf(const eng::Camera& camera, int width, int height);

// A key of everything the picture depends on: the view, the geometry and this renderer.
std::uint64_t MapKey(const MapGeometry& geometry, const MapView& view);

// RGBA pixels, bottom row first (as textures keep them); what nothing covers is `background`.
std::vector<std::uint8_t> RasterizeMap(const MapGeometry& geometry, const MapView& view,
                                       eng::Rgba background = {0.36f, 0.45f, 0.30f, 1});

}  // namespace game
