#include "engine/nav/detail/TileVoxeliser.h"

#include <DetourAlloc.h>
#include <fmt/format.h>

#include <memory>

namespace eng::navdetail {

namespace {

struct HeightfieldDeleter {
  void operator()(rcHeightfield* p) const { rcFreeHeightField(p); }
};
struct CompactDeleter {
  void operator()(rcCompactHeightfield* p) const { rcFreeCompactHeightfield(p); }
};
struct LayerSetDeleter {
  void operator()(rcHeightfieldLayerSet* p) const { rcFreeHeightfieldLayerSet(p); }
};

}  // namespace

void FreeBlobs(std::vector<LayerBlob>& blobs) {
  for (LayerBlob& b : blobs) dtFree(b.Data);
  blobs.clear();
}

bool VoxeliseTile(rcContext& ctx, const VoxelInput& in, int tx, int ty, const std::vector<int>& triangles,
                  dtTileCacheCompressor& compressor, std::vector<LayerBlob>& out, std::string& error) {
  const VoxelConfig& c = in.Config;
  const int border = c.BorderSize();
  const int size = c.TileSize + border * 2;
  const float tw = c.TileWorld();
  float bmin[3] = {c.Origin[0] + tx * tw - border * c.CellSize, c.Origin[1],
                   c.Origin[2] + ty * tw - border * c.CellSize};
  float bmax[3] = {c.Origin[0] + (tx + 1) * tw + border * c.CellSize, c.TopY,
                   c.Origin[2] + (ty + 1) * tw + border * c.CellSize};

  std::unique_ptr<rcHeightfield, HeightfieldDeleter> solid(rcAllocHeightfield());
  if (!solid || !rcCreateHeightfield(&ctx, *solid, size, size, bmin, bmax, c.CellSize, c.CellHeight)) {
    error = fmt::format("out of memory for the voxels of tile ({}, {})", tx, ty);
    return false;
  }
  // Triangles come lowest first. Recast merges touching spans of one column and, where
  // their tops lie within the merge threshold, keeps the larger area id. A walkable triangle
  // goes in with threshold 0, so a surface that lies above another (a kerbed sidewalk on the
  // street plane) keeps its own area, and coplanar surfaces keep the higher area. A solid
  // triangle goes in with the climb as threshold, so the seam of a wall or a steep facet
  // just above a floor does not eat the floor (Recast's usual behaviour).
  for (int t : triangles) {
    const int* tri = in.Tris + t * 3;
    const unsigned char area = in.TriAreas[t];
    if (!rcRasterizeTriangle(&ctx, in.Verts + tri[0] * 3, in.Verts + tri[1] * 3, in.Verts + tri[2] * 3, area, *solid,
                             area != RC_NULL_AREA ? 0 : c.WalkableClimb)) {
      error = fmt::format("could not voxelise the triangles of tile ({}, {})", tx, ty);
      return false;
    }
  }
  // Low kerbs on walkable ground stay walkable; ledges and spans without head room do not.
  rcFilterLowHangingWalkableObstacles(&ctx, c.WalkableClimb, *solid);
  rcFilterLedgeSpans(&ctx, c.WalkableHeight, c.WalkableClimb, *solid);
  rcFilterWalkableLowHeightSpans(&ctx, c.WalkableHeight, *solid);

  std::unique_ptr<rcCompactHeightfield, CompactDeleter> chf(rcAllocCompactHeightfield());
  if (!chf || !rcBuildCompactHeightfield(&ctx, c.WalkableHeight, c.WalkableClimb, *solid, *chf)) {
    error = fmt::format("out of memory compacting tile ({}, {})", tx, ty);
    return false;
  }
  solid.reset();

  // Painted before erosion, so that a "Not Walkable" volume is kept clear by the agent's
  // radius like any wall (erosion only ever clears, it never changes one walkable area into
  // another).
  if (in.Volumes) {
    for (const VoxelVolume& v : *in.Volumes) {
      if (v.MaxX < bmin[0] || v.MinX > bmax[0] || v.MaxZ < bmin[2] || v.MinZ > bmax[2]) continue;
      rcMarkConvexPolyArea(&ctx, v.Verts, 4, v.MinY, v.MaxY, v.RcArea, *chf);
    }
  }
  if (c.WalkableRadius > 0 && !rcErodeWalkableArea(&ctx, c.WalkableRadius, *chf)) {
    error = fmt::format("out of memory eroding tile ({}, {})", tx, ty);
    return false;
  }

  std::unique_ptr<rcHeightfieldLayerSet, LayerSetDeleter> lset(rcAllocHeightfieldLayerSet());
  if (!lset || !rcBuildHeightfieldLayers(&ctx, *chf, border, c.WalkableHeight, *lset)) {
    error = fmt::format("tile ({}, {}) has too many separate floors or regions; build with a smaller TileSize", tx,
                        ty);
    return false;
  }
  for (int i = 0; i < lset->nlayers; ++i) {
    const rcHeightfieldLayer& layer = lset->layers[i];
    dtTileCacheLayerHeader header{};
    header.magic = DT_TILECACHE_MAGIC;
    header.version = DT_TILECACHE_VERSION;
    header.tx = tx;
    header.ty = ty;
    header.tlayer = i;
    for (int k = 0; k < 3; ++k) {
      header.bmin[k] = layer.bmin[k];
      header.bmax[k] = layer.bmax[k];
    }
    header.width = static_cast<unsigned char>(layer.width);
    header.height = static_cast<unsigned char>(layer.height);
    header.minx = static_cast<unsigned char>(layer.minx);
    header.maxx = static_cast<unsigned char>(layer.maxx);
    header.miny = static_cast<unsigned char>(layer.miny);
    header.maxy = static_cast<unsigned char>(layer.maxy);
    header.hmin = static_cast<unsigned short>(layer.hmin);
    header.hmax = static_cast<unsigned short>(layer.hmax);
    LayerBlob blob;
    const dtStatus st =
        dtBuildTileCacheLayer(&compressor, &header, layer.heights, layer.areas, layer.cons, &blob.Data, &blob.Size);
    if (dtStatusFailed(st)) {
      FreeBlobs(out);
      error = fmt::format("could not store layer {} of tile ({}, {})", i, tx, ty);
      return false;
    }
    out.push_back(blob);
  }
  return true;
}

}  // namespace eng::navdetail
