#pragma once
// Turning a layout into a world goes through this interface: BuildCity walks the layout,
// makes the geometry of each piece (a block, a road, the outskirts) and hands it over piece
// by piece. CitySceneTarget makes scene objects with the engine's physics, render and
// navigation components; tests and tools can record or reuse the same stream.
#include <string>

#include "game/Enviroment/City/CityLayout.h"
#include "game/Enviroment/City/CityMeshData.h"

namespace game {

// Navigation areas of the city's surfaces. Pedestrians keep to "Sidewalk" (sidewalks,
// crossings, driveways, the square); cars belong on "Road"; the rest is plain "Walkable".
enum class CityNavArea { Walkable, Sidewalk, Road };
const char* CityNavAreaName(CityNavArea area);

enum class CityMarkerKind { SpawnPoint, SafeZone, LotEntrance, ServicePoint, ParkingSpot };

// A named place that later gameplay hooks onto (the spawn manager's spawn point, safe zones,
// shop triggers).
struct CityMarker {
  CityMarkerKind Kind = CityMarkerKind::SpawnPoint;
  std::string Name;
  CityPose Pose;
  eng::Vec3 Size;   // safe zones: the box; otherwise zero
  float Radius = 0;  // safe zones
  int Lot = -1;     // lot markers: the lot's index in the layout
};

class CityBuildTarget {
 public:
  virtual ~CityBuildTarget() = default;

  // Starts a piece; what follows belongs to it until EndPiece.
  virtual void BeginPiece(const std::string& name) = 0;
  virtual void EndPiece() {}

  // Static ground the world collides with (roads, sidewalks, kerbs, land).
  virtual void AddGroundMesh(const CityTriangles& triangles) = 0;
  // A static solid box (a building, a tree trunk, a pump, a lamp pole, a wall).
  virtual void AddStaticBox(const CityBox& box) = 0;
  // What the piece looks like.
  virtual void AddVisualMesh(const CityVisualMesh& mesh) = 0;
  // Walkable surfaces of an area, for the navigation mesh.
  virtual void AddNavTriangles(const CityTriangles& triangles, CityNavArea area) = 0;
  // A solid the navigation mesh goes round.
  virtual void AddNavObstacle(const CityBox& box) = 0;
  // Paints an area onto the surfaces inside a box (crossings painted on the road).
  virtual void MarkNavArea(const CityBox& volume, CityNavArea area) = 0;
  // A street lamp's light (its pole and head come as boxes and visual mesh).
  virtual void AddLamp(const CityLamp& lamp, const CityLook& look) = 0;
  virtual void AddMarker(const CityMarker& marker) = 0;
};

// Walks the whole layout into the target: one piece per road line, one per block, one for
// the outskirts (outer sidewalks, open ground, the edge wall), then the markers.
void BuildCity(const CityLayout& layout, CityBuildTarget& target);

}  // namespace game
