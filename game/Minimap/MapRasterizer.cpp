/*
 * Draws a top-down picture of the city from its triangles, in software. CollectCityGeometry runs
 * the city builder against a target that keeps only visual faces, and ViewOf captures the camera
 * as an orthographic view. RasterizeMap draws the faces into a colour and a depth buffer, then
 * shades the result from the depths alone. MapKey hashes the same geometry and view, so equal
 * input gives an equal key.
 */
#include "game/Minimap/MapRasterizer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/render/Camera.h"
#include "game/Enviroment/City/CityBuildTarget.h"
#include "game/Enviroment/City/CityLayout.h"

namespace game {
namespace {

// Bumped whenever the picture would come out differently from the same geometry.
constexpr std::uint64_t kRendererVersion = 3;

// Keeps the visual faces of every piece; the rest of the stream is not drawn.
class GeometryTarget final : public CityBuildTarget {
 public:
  explicit GeometryTarget(MapGeometry& out) : out_(out) {}
  void BeginPiece(const std::string&) override {}
  void AddGroundMesh(const CityTriangles&) override {}
  void AddStaticBox(const CityBox&) override {}
  void AddVisualMesh(const CityVisualMesh& mesh) override {
    for (const CityVisualMesh::Part& part : mesh.Parts) {
      // Baked occlusion is a see-through overlay for the 3D view; the map shades its own.
      if (part.Material.Overlay) continue;
      // Three indices make a face; a trailing incomplete group is dropped, so 8 indices give two
      // faces.
      for (std::size_t i = 0; i + 2 < part.Indices.size(); i += 3) {
        const std::uint32_t ia = part.Indices[i], ib = part.Indices[i + 1], ic = part.Indices[i + 2];
        if (ia >= mesh.Vertices.size() || ib >= mesh.Vertices.size() || ic >= mesh.Vertices.size()) continue;
        MapTriangle t;
        t.a = mesh.Vertices[ia];
        t.b = mesh.Vertices[ib];
        t.c = mesh.Vertices[ic];
        // The first corner's normal stands for the whole face; without one, it comes from the
        // winding of the corners.
        t.normal = ia < mesh.Normals.size() ? mesh.Normals[ia] : eng::Vec3::Cross(t.b - t.a, t.c - t.a).Normalized();
        // Walls that share one material carry their building's colour in their vertices.
        t.color = part.Material.Color;
        if (part.Material.VertexTint && ia < mesh.Colors.size())
          t.color = {mesh.Colors[ia].r, mesh.Colors[ia].g, mesh.Colors[ia].b, 1};
        out_.triangles.push_back(t);
      }
    }
  }
  void AddNavTriangles(const CityTriangles&, CityNavArea) override {}
  void AddNavObstacle(const CityBox&) override {}
  void MarkNavArea(const CityBox&, CityNavArea) override {}
  void AddLamp(const CityLamp&, const CityLook&) override {}
  void AddMarker(const CityMarker&) override {}

 private:
  MapGeometry& out_;
};

// Running 64-bit hash: each byte is xored in before the multiplication, so the order of the values
// counts as well as their content.
struct Fnv {
  std::uint64_t h = 1469598103934665603ull;
  void Bytes(const void* p, std::size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (std::size_t i = 0; i < n; ++i) {
      h ^= b[i];
      h *= 1099511628211ull;
    }
  }
  void F(float v) {
    if (v == 0) v = 0;  // -0 and 0 draw the same
    Bytes(&v, sizeof v);
  }
  void V(eng::Vec3 v) {
    F(v.x);
    F(v.y);
    F(v.z);
  }
};

// Clamps to 0..1, then rounds to the nearest step: 0.5 gives 128.
std::uint8_t Byte(float v) { return static_cast<std::uint8_t>(std::lround(eng::Clamp01(v) * 255.0f)); }

}  // namespace

MapGeometry CollectCityGeometry(const CityLayout& layout) {
  MapGeometry out;
  GeometryTarget target(out);
  BuildCity(layout, target);
  return out;
}

MapView ViewOf(const eng::Camera& camera, int width, int height) {
  MapView v;
  v.width = std::max(width, 1);
  v.height = std::max(height, 1);
  v.worldToView = camera.WorldToCameraMatrix();
  v.halfHeight = camera.OrthographicSize();
  // The width follows the picture's shape, so pixels stay square: a half height of 100 at 200 by
  // 100 pixels gives a half width of 200. Sizes below 1 were raised above, which keeps the
  // division valid.
  v.halfWidth = v.halfHeight * static_cast<float>(v.width) / static_cast<float>(v.height);
  const eng::Transform& t = camera.GetTransform();
  v.position = t.Position();
  v.right = t.Right();
  v.up = t.Up();
  return v;
}

// Position, right and up are left out because RasterizeMap does not use them, and alpha because
// the picture is written opaque. Triangle order counts, as it decides between equal depths.
std::uint64_t MapKey(const MapGeometry& geometry, const MapView& view) {
  Fnv f;
  f.Bytes(&kRendererVersion, sizeof kRendererVersion);
  f.Bytes(&view.width, sizeof view.width);
  f.Bytes(&view.height, sizeof view.height);
  f.F(view.halfWidth);
  f.F(view.halfHeight);
  for (float m : view.worldToView.m) f.F(m);
  for (const MapTriangle& t : geometry.triangles) {
    f.V(t.a);
    f.V(t.b);
    f.V(t.c);
    f.V(t.normal);
    f.F(t.color.r);
    f.F(t.color.g);
    f.F(t.color.b);
  }
  return f.h;
}

std::vector<std::uint8_t> RasterizeMap(const MapGeometry& geometry, const MapView& view, eng::Rgba background) {
  const int W = view.width, H = view.height;
  const std::size_t n = static_cast<std::size_t>(W) * H;
  constexpr float kFar = std::numeric_limits<float>::infinity();
  std::vector<float> depth(n, kFar);
  std::vector<eng::Rgba> color(n, background);
  const float sx = W / (2 * view.halfWidth), sy = H / (2 * view.halfHeight);

  for (const MapTriangle& t : geometry.triangles) {
    // Faces turned away from the camera (and walls seen edge on) are not seen from above.
    const eng::Vec3 nView = view.worldToView.MultiplyVector(t.normal);
    // View depth grows away from the camera, so a face turned towards it has a normal with
    // negative z.
    if (nView.z > -1e-3f) continue;
    const eng::Vec3 va = view.worldToView.MultiplyPoint3x4(t.a);
    const eng::Vec3 vb = view.worldToView.MultiplyPoint3x4(t.b);
    const eng::Vec3 vc = view.worldToView.MultiplyPoint3x4(t.c);
    // Pixel space: x right, y up from the bottom row.
    const float ax = (va.x + view.halfWidth) * sx, ay = (va.y + view.halfHeight) * sy;
    const float bx = (vb.x + view.halfWidth) * sx, by = (vb.y + view.halfHeight) * sy;
    const float cx = (vc.x + view.halfWidth) * sx, cy = (vc.y + view.halfHeight) * sy;
    const float area = (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
    // A face without area covers no pixel centre and would spoil the division below.
    if (std::fabs(area) < 1e-9f) continue;
    const int x0 = std::max(0, static_cast<int>(std::floor(std::min({ax, bx, cx}))));
    const int x1 = std::min(W - 1, static_cast<int>(std::ceil(std::max({ax, bx, cx}))));
    const int y0 = std::max(0, static_cast<int>(std::floor(std::min({ay, by, cy}))));
    const int y1 = std::min(H - 1, static_cast<int>(std::ceil(std::max({ay, by, cy}))));
    if (x0 > x1 || y0 > y1) continue;
    // Dividing by the signed area makes the weights positive inside the face for either winding.
    const float inv = 1.0f / area;
    for (int y = y0; y <= y1; ++y) {
      const float py = y + 0.5f;
      for (int x = x0; x <= x1; ++x) {
        const float px = x + 0.5f;
        // Barycentric weights, the same sign as the area inside the triangle.
        const float w0 = ((bx - px) * (cy - py) - (by - py) * (cx - px)) * inv;
        const float w1 = ((cx - px) * (ay - py) - (cy - py) * (ax - px)) * inv;
        const float w2 = 1 - w0 - w1;
        if (w0 < 0 || w1 < 0 || w2 < 0) continue;
        // Plain linear interpolation is enough because the projection is orthographic.
        const float z = w0 * va.z + w1 * vb.z + w2 * vc.z;
        const std::size_t i = static_cast<std::size_t>(y) * W + x;
        // The nearest face wins, and among equal depths the first drawn: a roof at 40 keeps out
        // ground at 52.
        if (z >= depth[i]) continue;
        depth[i] = z;
        color[i] = t.color;
      }
    }
  }

  // Shading from the depth: a short shadow to the south-east of whatever stands up (the sun
  // in the north-west, 45 degrees high), and a dark rim on the ground along its foot.
  const float metresPerPixel = 2 * view.halfWidth / W;
  constexpr int kShadowSteps = 10;
  std::vector<std::uint8_t> out(n * 4);
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * W + x;
      eng::Rgba c = color[i];
      const float z = depth[i];
      // Pixels no face reached keep the background unshaded.
      if (z < kFar) {
        float shade = 1;
        // Walks diagonally towards the north-west. Step s lies 1.4142 * s pixels away, and with
        // the sun at 45 degrees something there must stand higher than that distance to cast shade
        // here: at 0.5 metres per pixel, 4 steps away needs more than 2.83 metres. An empty
        // neighbour has infinite depth, so dz is negative and it casts nothing.
        for (int s = 1; s <= kShadowSteps; ++s) {
          const int qx = x - s, qy = y + s;
          if (qx < 0 || qy >= H) break;
          const float dz = z - depth[static_cast<std::size_t>(qy) * W + qx];
          if (dz > 1.4142f * s * metresPerPixel) {
            shade = 0.72f;
            break;
          }
        }
        // The rim replaces the shadow factor instead of multiplying it, so a shaded pixel goes
        // from 0.72 to 0.55. The break leaves only the inner loop; the test on shade ends the
        // outer one.
        for (int dy = -1; dy <= 1 && shade > 0.6f; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            const int qx = x + dx, qy = y + dy;
            if (qx < 0 || qy < 0 || qx >= W || qy >= H) continue;
            if (z - depth[static_cast<std::size_t>(qy) * W + qx] > 1.5f) {
              shade = 0.55f;
              break;
            }
          }
        c = c * shade;
      }
      // Rows stay in the order of the buffers, the bottom one first.
      out[i * 4 + 0] = Byte(c.r);
      out[i * 4 + 1] = Byte(c.g);
      out[i * 4 + 2] = Byte(c.b);
      out[i * 4 + 3] = 255;
    }
  }
  return out;
}

}  // namespace game
