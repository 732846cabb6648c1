#pragma once
// Turns the source triangles overlapping one tile into the compressed voxel layers the tile
// cache keeps (one per walkable floor of the tile). Thread-safe: tiles are voxelised in
// parallel, each call with its own context.
#include <string>
#include <vector>

#include <DetourTileCacheBuilder.h>
#include <Recast.h>

namespace eng::navdetail {

struct VoxelConfig {
  float Origin[3] = {0, 0, 0};  // corner of tile (0, 0); y is the floor of the geometry
  float TopY = 0;               // ceiling of the geometry
  float CellSize = 0.2f, CellHeight = 0.1f;
  int WalkableHeight = 18, WalkableClimb = 4, WalkableRadius = 2;  // in cells
  int TileSize = 96;                                              // cells
  int BorderSize() const { return WalkableRadius + 3; }
  float TileWorld() const { return TileSize * CellSize; }
};

// A volume painting an area, as a convex footprint and a height range.
struct VoxelVolume {
  float Verts[4 * 3];
  float MinY, MaxY;
  unsigned char RcArea;
  float MinX, MaxX, MinZ, MaxZ;  // footprint bounds, to skip far tiles
};

struct VoxelInput {
  const float* Verts = nullptr;  // x, y, z per vertex
  int VertCount = 0;
  const int* Tris = nullptr;             // 3 vertex indices per triangle
  const unsigned char* TriAreas = nullptr;  // Recast area per triangle (0: solid only)
  const std::vector<VoxelVolume>* Volumes = nullptr;
  VoxelConfig Config;
};

// One compressed layer, allocated with dtAlloc (the tile cache takes it over).
struct LayerBlob {
  unsigned char* Data = nullptr;
  int Size = 0;
};

// Builds the layers of tile (tx, ty) from the listed triangles. False with `error` set when
// Recast runs out of memory or the tile is too intricate; blobs made so far are freed.
bool VoxeliseTile(rcContext& ctx, const VoxelInput& in, int tx, int ty, const std::vector<int>& triangles,
                  dtTileCacheCompressor& compressor, std::vector<LayerBlob>& out, std::string& error);

void FreeBlobs(std::vector<LayerBlob>& blobs);

}  // namespace eng::navdetail
