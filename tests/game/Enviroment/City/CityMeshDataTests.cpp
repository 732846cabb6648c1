// Cutting the city's collision geometry into tiles: nothing lost, nothing added, facing kept.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "game/Enviroment/City/CityMeshData.h"

namespace game {
namespace {

using eng::Vec2;
using eng::Vec3;

// Whether plan point p lies in triangle a-b-c (in plan).
bool InPlan(Vec2 p, Vec3 a, Vec3 b, Vec3 c) {
  const auto side = [](Vec2 p, Vec3 u, Vec3 v) { return (v.x - u.x) * (p.y - u.z) - (v.z - u.z) * (p.x - u.x); };
  const float d1 = side(p, a, b), d2 = side(p, b, c), d3 = side(p, c, a);
  return !((d1 < 0 || d2 < 0 || d3 < 0) && (d1 > 0 || d2 > 0 || d3 > 0));
}

int Covering(const CityTriangles& t, Vec2 p) {
  int n = 0;
  for (std::size_t i = 0; i + 2 < t.Indices.size(); i += 3)
    n += InPlan(p, t.Vertices[t.Indices[i]], t.Vertices[t.Indices[i + 1]], t.Vertices[t.Indices[i + 2]]) ? 1 : 0;
  return n;
}

TEST(CityCollisionTiles, ALongStreetIsCutIntoSquaresThatCoverItOnceFacingUp) {
  CityTriangles street;
  street.AddRect(CityRect{-480, -5, 470, 7}, 0.0f);  // a kilometre of road, 12 m wide
  street.AddRect(CityRect{30, 7, 42, 260}, 0.0f);    // and a side street off it
  const std::vector<CityTriangles> tiles = SplitIntoTiles(street, 100);
  ASSERT_GT(tiles.size(), 10u);
  for (const CityTriangles& t : tiles) {
    float minX = 1e9f, maxX = -1e9f, minZ = 1e9f, maxZ = -1e9f;
    for (std::size_t i = 0; i + 2 < t.Indices.size(); i += 3) {
      const Vec3 a = t.Vertices[t.Indices[i]], b = t.Vertices[t.Indices[i + 1]], c = t.Vertices[t.Indices[i + 2]];
      EXPECT_GT(Vec3::Cross(b - a, c - a).y, 0.0f);  // up, as the street was
      for (const Vec3& v : {a, b, c}) {
        minX = std::min(minX, v.x), maxX = std::max(maxX, v.x);
        minZ = std::min(minZ, v.z), maxZ = std::max(maxZ, v.z);
        EXPECT_FLOAT_EQ(v.y, 0.0f);
      }
    }
    EXPECT_LE(maxX - minX, 100.0f + 1e-3f);
    EXPECT_LE(maxZ - minZ, 100.0f + 1e-3f);
  }
  // Every point of the street is under exactly one tile's triangle (away from the seams),
  // and nothing off the street is.
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> x(-500, 500), z(-20, 280);
  for (int i = 0; i < 3000; ++i) {
    const Vec2 p(x(rng), z(rng));
    if (std::fabs(p.x - std::round(p.x / 100) * 100) < 0.01f || std::fabs(p.y - std::round(p.y / 100) * 100) < 0.01f)
      continue;
    int inTiles = 0;
    for (const CityTriangles& t : tiles) inTiles += Covering(t, p);
    EXPECT_EQ(inTiles, Covering(street, p)) << p.x << ", " << p.y;
  }
  // A small piece comes back whole.
  CityTriangles kerb;
  kerb.AddRect(CityRect{10, 10, 20, 12}, 0.15f);
  const auto whole = SplitIntoTiles(kerb, 100);
  ASSERT_EQ(whole.size(), 1u);
  EXPECT_EQ(whole[0].TriangleCount(), 2u);
}

TEST(CityCollisionTiles, ALongTurnedBoxIsCutAlongItsOwnAxes) {
  const CityBox wall{{100, 2, -40}, {430, 4, 0.5f}, 30};
  const std::vector<CityBox> parts = SplitLongBox(wall, 100);
  ASSERT_EQ(parts.size(), 5u);
  float length = 0;
  Vec3 centre;
  for (const CityBox& p : parts) {
    EXPECT_LE(p.Size.x, 100.0f);
    EXPECT_FLOAT_EQ(p.Size.y, 4.0f);
    EXPECT_FLOAT_EQ(p.Size.z, 0.5f);
    EXPECT_FLOAT_EQ(p.YawDegrees, 30.0f);
    length += p.Size.x;
    centre = centre + p.Center / static_cast<float>(parts.size());
  }
  EXPECT_NEAR(length, 430.0f, 1e-3f);
  EXPECT_NEAR(Vec3::Distance(centre, wall.Center), 0.0f, 1e-3f);
  // Neighbours meet end to end along the wall.
  const Vec3 along = wall.Rotation() * Vec3::Right();
  for (std::size_t i = 1; i < parts.size(); ++i)
    EXPECT_NEAR(Vec3::Dot(parts[i].Center - parts[i - 1].Center, along), 86.0f, 1e-3f);
  EXPECT_EQ(SplitLongBox(CityBox{{0, 0, 0}, {80, 3, 90}, 0}, 100).size(), 1u);
}

}  // namespace
}  // namespace game
