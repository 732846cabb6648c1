#pragma once
// What Detour's tile cache needs from us: a compressor for the voxel layers it keeps, a
// scratch allocator for tile rebuilds, and the hook that turns polygon areas into the flags
// that area masks test.
#include <cstddef>
#include <memory>
#include <vector>

#include <DetourTileCache.h>
#include <DetourTileCacheBuilder.h>

namespace eng::navdetail {

// Recast area id of our area index i is i + 1 (0 is Recast's "no mesh"); a polygon's flags
// are its mask bit, 1 << i.
inline unsigned char RecastAreaOf(int area) { return static_cast<unsigned char>(area + 1); }
inline int AreaOfRecast(unsigned char rcArea) { return rcArea == 0 ? -1 : rcArea - 1; }
inline unsigned short FlagsOfRecast(unsigned char rcArea) {
  return rcArea >= 1 && rcArea <= 16 ? static_cast<unsigned short>(1u << (rcArea - 1)) : 0;
}

// Byte run-length coding. City layers are mostly long runs of one height and one area, so
// this shrinks them many times over at a fraction of a general compressor's cost.
// A control byte c < 128 is followed by c + 1 literal bytes; c >= 128 by one byte repeated
// (c - 128) + 3 times.
class LayerCompressor final : public dtTileCacheCompressor {
 public:
  int maxCompressedSize(const int bufferSize) override;
  dtStatus compress(const unsigned char* buffer, const int bufferSize, unsigned char* compressed,
                    const int maxCompressedSize, int* compressedSize) override;
  dtStatus decompress(const unsigned char* compressed, const int compressedSize, unsigned char* buffer,
                      const int maxBufferSize, int* bufferSize) override;
};

// Bump allocator reset before every tile rebuild; a request that does not fit gets its own
// block (freed at the next reset, which then grows the arena).
class ScratchArena final : public dtTileCacheAlloc {
 public:
  explicit ScratchArena(std::size_t bytes = 1 << 20) : buffer_(bytes) {}
  void reset() override;
  void* alloc(const size_t size) override;
  void free(void*) override {}

 private:
  std::vector<unsigned char> buffer_;
  std::size_t top_ = 0;
  std::size_t overflowBytes_ = 0;
  std::vector<std::unique_ptr<unsigned char[]>> overflow_;
};

// Sets each polygon's flags from its area; refuses a tile with more polygons than the
// mesh's polygon references can address (it would corrupt references to other tiles).
class AreaFlagsProcess final : public dtTileCacheMeshProcess {
 public:
  int MaxPolysPerTile = 0;
  int Refused = 0;
  void process(dtNavMeshCreateParams* params, unsigned char* polyAreas, unsigned short* polyFlags) override;
};

}  // namespace eng::navdetail
