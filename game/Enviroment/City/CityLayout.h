#pragma once
// The city as plain data: what the generator makes from the content settings and a seed, and
// what the world builder turns into scene objects. Nothing here touches the engine's scene;
// the host, the client, the minimap tool and the tests all read the same layout.
//
// Frame: the city is centred on the origin, x east, z north, y up; the road surface is at
// y = 0 and sidewalks, blocks and lots are raised by the kerb height.
//
// Grid: street lines run along z ("north-south", at constant x, index i) and along x
// ("east-west", at constant z, index j). Block (column c, row r) lies between the north-south
// lines c and c+1 and the east-west lines r and r+1. Traffic keeps to the right.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "game/Enviroment/City/CityGeometry.h"

namespace game {

enum class CitySide { North, South, East, West };
const char* CitySideName(CitySide side);
// The outward plan direction of a side (North -> +Z).
eng::Vec3 CitySideDirection(CitySide side);
// The yaw that faces out of that side (North 0, East 90, South 180, West 270).
float CitySideYaw(CitySide side);

enum class CityLotKind { GasStation, Supermarket, Oficina, Concessionaria, ClothingShop };
const char* CityLotKindName(CityLotKind kind);

// One street line across the whole grid.
struct CityRoad {
  int Index = 0;            // position of the line in its direction, 0 = west/south-most
  bool AlongZ = true;       // runs north-south (constant x) or east-west (constant z)
  bool Avenue = false;      // 2+2 lanes with a median, or 1+1 lanes
  float Coordinate = 0;     // x of a north-south line, z of an east-west one
  int LanesPerDirection = 1;
  float LaneWidth = 3.5f;
  float MedianWidth = 0;    // 0 on side streets
  float HalfWidth = 0;      // kerb to centre line
  float SpeedLimit = 0;     // metres per second
  eng::Vec3 Start, End;     // centre line ends (at the outer kerbs of the end intersections)
  CityRect Area;            // kerb to kerb, end to end
  bool operator==(const CityRoad&) const = default;
};

// Where a north-south line (I) meets an east-west line (J).
struct CityIntersection {
  int I = 0, J = 0;
  CityRect Area;
  bool operator==(const CityIntersection&) const = default;
};

// A stretch of road between two neighbouring intersections of the same line.
struct CityRoadSegment {
  int Road = 0;  // index into CityLayout::Roads
  int From = 0, To = 0;  // intersections, From at the smaller coordinate
  CityRect Area;
  bool operator==(const CityRoadSegment&) const = default;
};

// A zebra crossing across one arm of an intersection, kerb to kerb.
struct CityCrossing {
  int Intersection = 0;
  int Road = 0;  // the road it crosses
  CityRect Area;
  bool operator==(const CityCrossing&) const = default;
};

// A raised island down the middle of an avenue, between two crossings.
struct CityMedian {
  int Road = 0;
  CityRect Area;
  bool operator==(const CityMedian&) const = default;
};

// A straight strip of sidewalk along one kerb. Its kerb edge lies on a road's edge.
struct CitySidewalk {
  CityRect Area;
  CitySide KerbSide = CitySide::North;  // the side of the strip that faces the road
  int Block = -1;  // the block it surrounds; -1 for the city's outer ring
  int Road = 0;    // the road along its kerb
  bool operator==(const CitySidewalk&) const = default;
};

// Where the sidewalk is ramped down to the road so that vehicles can enter a lot.
struct CityDriveway {
  CityRect Area;
  CitySide KerbSide = CitySide::North;
  int Lot = 0;
  int Road = 0;
  bool operator==(const CityDriveway&) const = default;
};

struct CityBlock {
  int Column = 0, Row = 0;
  CityRect Outer;  // kerb to kerb: the sidewalk ring's outer edge
  CityRect Inner;  // inside the sidewalk ring: building land
  bool Square = false;
  bool operator==(const CityBlock&) const = default;
};

struct CityBuilding {
  CityBox Box;          // stands on the block (its bottom at the kerb height)
  int Block = 0;
  CitySide Facing = CitySide::North;  // the street its front faces
  int Palette = 0;      // index of its facade colour in the settings' palette
  eng::Rgba Color;      // facade
  eng::Rgba RoofColor;
  eng::Vec3 Door;       // on the sidewalk in front of its front door
  int Lot = -1;         // the lot it belongs to, or -1
  bool operator==(const CityBuilding&) const = default;
};

enum class CityPropKind { Tree, Bench, Fountain, Pump, CanopyPost, Wall };

// Small solid things: each is one static collider and one piece of the city's look.
struct CityProp {
  CityPropKind Kind = CityPropKind::Tree;
  CityBox Box;  // the collider (a tree's trunk)
  int Block = -1;
  bool operator==(const CityProp&) const = default;
};

struct CityLamp {
  eng::Vec3 Base;         // foot of the pole on the sidewalk
  float YawDegrees = 0;   // faces the road
  float Height = 6;
  eng::Vec3 Light;        // the lamp head, over the road edge
  int Sidewalk = 0;       // the strip it stands on
  float Along = 0;        // distance from the strip's start along its length
  bool operator==(const CityLamp&) const = default;
};

struct CityLot {
  CityLotKind Kind = CityLotKind::GasStation;
  std::string Name;
  int Block = 0;
  CitySide Facing = CitySide::North;
  CityRect Area;                         // the whole lot, buildings included
  CityPose Entrance;                     // middle of its street edge, facing the road
  int Driveway = 0;
  int Building = -1;
  std::vector<CityPose> ServicePoints;   // pumps' bays, counter, workshop bay, showroom spots
  std::vector<CityPose> ParkingSpots;
  std::optional<CityBox> Canopy;         // the gas station's roof over the pumps (drawn only)
  bool SafeZone = false;
  bool operator==(const CityLot&) const = default;
};

// A protected area: a box, and the radius of the largest circle inside its footprint for
// code that protects by horizontal distance.
struct CitySafeZone {
  std::string Name;
  eng::Vec3 Center;
  eng::Vec3 Size;
  float Radius = 0;
  bool operator==(const CitySafeZone&) const = default;
};

struct CitySquare {
  int Block = 0;
  CityRect Area;      // the block's land inside its sidewalks
  eng::Vec3 Center;   // at ground level
  float PlazaRadius = 0;
  float PathHalfWidth = 0;  // paths from the plaza to the middle of each side
  bool operator==(const CitySquare&) const = default;
};

// The lane graph: a node at every intersection and an edge per lane and direction along
// every road segment, for car AI and taxi routes.
struct CityLaneNode {
  int Intersection = 0;
  eng::Vec3 Position;
  bool operator==(const CityLaneNode&) const = default;
};

struct CityLaneEdge {
  int From = 0, To = 0;  // nodes
  int Road = 0;
  int Segment = 0;
  int Lane = 0;          // 0 next to the centre line (or median), rising towards the kerb
  eng::Vec3 Start, End;  // the lane's centre at the two intersections' edges
  float Width = 0;
  float SpeedLimit = 0;  // metres per second
  float Length() const { return eng::Vec3::Distance(Start, End); }
  bool operator==(const CityLaneEdge&) const = default;
};

struct CityLaneGraph {
  std::vector<CityLaneNode> Nodes;
  std::vector<CityLaneEdge> Edges;

  // Edges leaving a node, in edge order.
  std::vector<int> OutEdges(int node) const;
  // The node nearest a point in plan; -1 when there are none.
  int NearestNode(eng::Vec3 p) const;
  // The shortest route (by lane length) from one node to another as edge indices; empty
  // when to == from or unreachable.
  std::vector<int> ShortestRoute(int from, int to) const;
  // Every node reachable from `from`.
  std::vector<bool> Reachable(int from, bool reverse = false) const;
  bool operator==(const CityLaneGraph&) const = default;
};

// A closed walking loop round one block's sidewalk ring, for pedestrians.
struct CityPedestrianLoop {
  int Block = -1;
  std::vector<eng::Vec3> Nodes;
  bool operator==(const CityPedestrianLoop&) const = default;
};

// Colours of the city's surfaces and the lamps' light, copied from the settings so that the
// layout alone is enough to build the world.
struct CityLook {
  eng::Rgba Asphalt, LaneWhite, LaneYellow, Sidewalk, Kerb, Grass, Paving, LotGround, BlockGround, Wall, Trunk,
      Foliage, LampPole, Bench, Fountain, Canopy, Window;
  eng::Rgba LampColor;
  float LampIntensity = 1, LampRange = 10, LampSpotAngle = 90;
  float CrossingWidth = 4;
  bool operator==(const CityLook&) const = default;
};

struct CityLayout {
  std::uint64_t Seed = 0;
  float Size = 0;         // the city is the square [-Size/2, Size/2] on x and z
  float KerbHeight = 0;
  int BlockCount = 0;     // per direction
  std::vector<float> LinesX;  // x of the north-south lines
  std::vector<float> LinesZ;  // z of the east-west lines
  CityRect Grid;  // outer kerbs of the street grid
  CityRect Town;  // the grid with the outer sidewalk ring; beyond it lies open ground up to the wall

  std::vector<CityRoad> Roads;
  std::vector<CityIntersection> Intersections;
  std::vector<CityRoadSegment> Segments;
  std::vector<CityCrossing> Crossings;
  std::vector<CityMedian> Medians;
  std::vector<CitySidewalk> Sidewalks;
  std::vector<CityDriveway> Driveways;
  std::vector<CityBlock> Blocks;
  std::vector<CityBuilding> Buildings;
  std::vector<CityProp> Props;
  std::vector<CityLamp> Lamps;
  std::vector<CityLot> Lots;
  std::vector<CitySafeZone> SafeZones;
  std::vector<CityPose> SpawnPoints;
  std::vector<CityPose> KerbStops;  // pick-up and drop-off points along the kerbs
  std::vector<CityPedestrianLoop> PedestrianLoops;
  CitySquare Square;
  CityLaneGraph Lanes;
  CityLook Look;

  CityRect Bounds() const { return CityRect::FromCenter(0, 0, Size, Size); }
  // The block at (column, row), or -1.
  int BlockAt(int column, int row) const;
  // The lot of a kind, or null.
  const CityLot* FindLot(CityLotKind kind) const;
  // Index of the road of a line, or -1.
  int RoadOf(bool alongZ, int index) const;
  bool operator==(const CityLayout&) const = default;
};

}  // namespace game
