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

// A named material: its colour and how shiny it is.
struct CityMaterial {
  std::string Name;
  eng::Rgba Color;
  float Smoothness = 0.2f;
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
  std::vector<Part> Parts;

  bool Empty() const;
  std::size_t TriangleCount() const;
  // The part drawn with this material (added on first use).
  int PartOf(const CityMaterial& material);
  // Flat-shaded faces: each face has its own vertices and the given normal.
  void AddTriangle(int part, eng::Vec3 a, eng::Vec3 b, eng::Vec3 c, eng::Vec3 outward);
  void AddQuad(int part, eng::Vec3 a, eng::Vec3 b, eng::Vec3 c, eng::Vec3 d, eng::Vec3 outward);
  void AddRect(int part, const CityRect& r, float y);
  // The faces of a box: its four sides, its top, and its bottom when asked.
  void AddBox(int part, const CityBox& box, bool bottom = false);
  // Sides of one material, top of another (a building's facade and roof).
  void AddBox(int sidePart, int topPart, const CityBox& box);
  // A flat up-facing disc of `segments` sides.
  void AddDisc(int part, eng::Vec3 centre, float radius, int segments);
};

}  // namespace game
