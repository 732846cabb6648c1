#pragma once
// Plain triangle data the world builder makes for each piece of the city: what is drawn
// (vertices with normals and one index list per material) and what is collided with or
// walked on (bare triangles). World space; triangles face the way their normals point,
// clockwise seen from the front as the engine's meshes are.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "game/Enviroment/City/CityGeometry.h"

namespace game {

struct CityTriangles {
  std::vector<eng::Vec3> Vertices;
  std::vector<std::uint32_t> Indices;

  bool Empty() const { return Indices.empty(); }
  std::size_t TriangleCount() const { return Indices.size() / 3; }
  // A triangle that faces `outward` (its corners are reordered when needed).
  void AddTriangle(eng::Vec3 a, eng::Vec3 b, eng::Vec3 c, eng::Vec3 outward);
  // A quad a-b-c-d (in order round its edge) that faces `outward`.
  void AddQuad(eng::Vec3 a, eng::Vec3 b, eng::Vec3 c, eng::Vec3 d, eng::Vec3 outward);
  // A flat up-facing rectangle at height y.
  void AddRect(const CityRect& r, float y);
  void Append(const CityTriangles& other);
};

// Collision pieces for the physics world's broadphase, which degrades when a few objects
// span the whole city: triangles cut along a grid of `tile`-wide squares (in plan, aligned to
// the origin) into one set per square, facing kept; and a box cut along its own axes into
// boxes at most `tile` wide. Geometry that already fits one square (or is no wider than
// `tile`) comes back whole.
std::vector<CityTriangles> SplitIntoTiles(const CityTriangles& triangles, float tile);
std::vector<CityBox> SplitLongBox(const CityBox& box, float tile);

// The pictures the city's surfaces are painted with (made by code, see CityTextures.h).
enum class CityTexture : std::uint8_t {
  None,
  Asphalt,
  LanePaint,     // Secondary: the asphalt showing through worn paint
  SidewalkTiles,
  Calcada,       // the praça's black and white waves of small stones; Secondary: the dark stone
  Kerb,
  Grass,
  Dirt,
  Concrete,
  Plaster,       // walls
  Bark,
  Leaves,
  Wood,
  Stone,
  PaintedMetal,
  FacadeUpper,   // one bay of an upper floor (Style); Secondary: the glass
  FacadeGround,  // one bay of the ground floor
  FacadeDoor,    // the ground-floor bay with the entrance
  RoofSlab,
  RoofTiles,
};

// Facade styles, by how tall a building is.
enum class CityFacadeStyle : std::uint8_t {
  Casa,      // one or two floors: a front door, barred windows, wooden shutters upstairs
  Sobrado,   // three or four: shops with roll-up doors below, flats above
  Predio,    // five and more: a glass lobby, wide aluminium windows
};

// A named material: its colour, how shiny it is and the picture on it. A textured material
// shows its colour through its texture (the texture is made in that colour).
struct CityMaterial {
  std::string Name;
  eng::Rgba Color;
  float Smoothness = 0.2f;
  CityTexture Texture = CityTexture::None;
  CityFacadeStyle Style = CityFacadeStyle::Casa;
  eng::Rgba Secondary{0, 0, 0, 0};  // a second colour some pictures need (alpha 0: none)
  eng::Vec2 Tile{1, 1};         // metres (in texture coordinates) one repeat of the picture covers
  // A see-through dark overlay (baked occlusion): vertex alpha says how dark.
  bool Overlay = false;
  // The picture's alpha masks where the vertex colour (the building's colour) tints it; the
  // vertex alpha is then occlusion. One such material serves every wall colour.
  bool VertexTint = false;
  bool operator==(const CityMaterial&) const = default;
};

struct CityVisualMesh {
  struct Part {
    CityMaterial Material;
    std::vector<std::uint32_t> Indices;
  };
  std::vector<eng::Vec3> Vertices;
  std::vector<eng::Vec3> Normals;
  std::vector<eng::Vec2> Uv;
  // Per vertex, linear multipliers: rgb darkened by baked occlusion, alpha for overlays (for
  // VertexTint materials: rgb the tint, alpha the occlusion).
  std::vector<eng::Rgba> Colors;
  std::vector<Part> Parts;
  // Whether what it draws throws sun shadows (flat ground does not need to).
  bool CastShadows = true;
  // Metres from the camera beyond which it is not drawn (0: always): small details.
  float DrawDistance = 0;

  bool Empty() const;
  std::size_t TriangleCount() const;
  // The part drawn with this material (added on first use).
  int PartOf(const CityMaterial& material);
  // Flat-shaded faces: each face has its own vertices and the given normal. Quads take
  // texture coordinates in metres along their edges; vertex colours are white.
  void AddTriangle(int part, eng::Vec3 a, eng::Vec3 b, eng::Vec3 c, eng::Vec3 outward,
                   eng::Rgba color = eng::Rgba::White());
  void AddQuad(int part, eng::Vec3 a, eng::Vec3 b, eng::Vec3 c, eng::Vec3 d, eng::Vec3 outward);
  // A quad with its own texture coordinates and vertex colours, corner by corner.
  void AddQuad(int part, const eng::Vec3 (&p)[4], const eng::Vec2 (&uv)[4], const eng::Rgba (&color)[4],
               eng::Vec3 outward);
  // A flat up-facing rectangle at height y; texture coordinates are the world's x and z, so
  // neighbouring surfaces of one material continue each other's picture.
  void AddRect(int part, const CityRect& r, float y);
  // The faces of a box: its four sides, its top, and its bottom when asked.
  void AddBox(int part, const CityBox& box, bool bottom = false);
  // Sides of one material, top of another (a building's facade and roof).
  void AddBox(int sidePart, int topPart, const CityBox& box);
  // A flat up-facing disc of `segments` sides (texture coordinates the world's x and z).
  void AddDisc(int part, eng::Vec3 centre, float radius, int segments);
  // Appends another mesh (its parts merged into this one's by material).
  void Append(const CityVisualMesh& other);
};

}  // namespace game
