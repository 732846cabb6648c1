#pragma once
// Small generated levels for the navigation tests.
#include <gtest/gtest.h>

#include <string>

#include "engine/nav/NavMeshWorld.h"

namespace navtest {

using namespace eng;

// Small tiles, so that fixtures span several of them and obstacles cross tile edges.
inline NavMeshBuildSettings TestSettings() {
  NavMeshBuildSettings s;
  s.AgentRadius = 0.3f;
  s.AgentHeight = 1.8f;
  s.MaxClimb = 0.4f;
  s.CellSize = 0.15f;
  s.CellHeight = 0.1f;
  s.TileSize = 32;  // 4.8 m
  s.BuildThreads = 2;
  return s;
}

// Flat ground x in [-15, 15], z in [-6, 6] at y = 0.
inline NavMeshSources Ground(float halfX = 15, float halfZ = 6) {
  NavMeshSources src;
  src.AddQuad({0, 0, 0}, {halfX * 2, halfZ * 2});
  return src;
}

// A street: road x in [-4, 4], z in [-20, 9]; kerbed sidewalks x in [-7, -4] and [4, 7],
// z in [-20, 13], joined by a sidewalk x in [-7, 7], z in [10, 13]. Between the road's end
// and the joining sidewalk (z in [9, 10]) there is nothing, so the only way from one
// sidewalk to the other that avoids the road goes round by the top.
struct Street {
  NavMeshWorld world;
  int sidewalk = -1, road = -1;

  Street() {
    sidewalk = world.Areas().Define("Sidewalk");
    road = world.Areas().Define("Road");
    NavMeshSources src;
    src.AddQuad({0, 0, -5.5f}, {8, 29}, road);
    src.AddBox({-5.5f, 0.075f, -3.5f}, {3, 0.15f, 33}, sidewalk);
    src.AddBox({5.5f, 0.075f, -3.5f}, {3, 0.15f, 33}, sidewalk);
    src.AddBox({0, 0.075f, 11.5f}, {14, 0.15f, 3}, sidewalk);
    EXPECT_TRUE(world.Build(src, TestSettings())) << world.LastError();
  }
};

inline std::string Describe(const NavPath& p) {
  std::string s = p.Status == NavPathStatus::Complete ? "Complete" : p.Status == NavPathStatus::Partial ? "Partial" : "Invalid";
  for (const Vec3& c : p.Corners) s += " (" + std::to_string(c.x) + ", " + std::to_string(c.y) + ", " + std::to_string(c.z) + ")";
  return s;
}

// Points along the path every `step` metres, corners included.
inline std::vector<Vec3> Along(const NavPath& p, float step) {
  std::vector<Vec3> out;
  for (std::size_t i = 0; i + 1 < p.Corners.size(); ++i) {
    const float len = Vec3::Distance(p.Corners[i], p.Corners[i + 1]);
    const int n = std::max(1, static_cast<int>(len / step));
    for (int k = 0; k < n; ++k) out.push_back(Vec3::Lerp(p.Corners[i], p.Corners[i + 1], static_cast<float>(k) / n));
  }
  if (!p.Corners.empty()) out.push_back(p.Corners.back());
  return out;
}

}  // namespace navtest
