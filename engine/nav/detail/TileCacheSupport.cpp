/*
 * Gives Detour's tile cache its byte coder, its scratch memory and its per-tile polygon hook.
 * Layers pass through compress when stored and decompress when read back, so the two must agree on
 * the control bytes. Memory from alloc stays valid until the next reset, and process can turn a
 * tile away before Detour builds it.
 */
#include "engine/nav/detail/TileCacheSupport.h"

#include <cstring>

#include <DetourNavMeshBuilder.h>

#include "engine/core/Log.h"

namespace eng::navdetail {

// The worst case is input without runs: one control byte per 128 literals, so 256 bytes need 258
// and get 260. A run of three saves the byte that the literal block before it costs.
int LayerCompressor::maxCompressedSize(const int bufferSize) { return bufferSize + bufferSize / 128 + 2; }

dtStatus LayerCompressor::compress(const unsigned char* in, const int n, unsigned char* out, const int maxOut,
                                   int* outSize) {
  int i = 0, o = 0;
  auto runAt = [&](int at) {
    int run = 1;
    while (at + run < n && run < 130 && in[at + run] == in[at]) ++run;
    return run;
  };
  while (i < n) {
    const int run = runAt(i);
    // A pair stays literal because coding it as a run would take two bytes too. Five equal bytes
    // become 0x82 and the value.
    if (run >= 3) {
      if (o + 2 > maxOut) return DT_FAILURE | DT_BUFFER_TOO_SMALL;
      out[o++] = static_cast<unsigned char>(0x80 | (run - 3));
      out[o++] = in[i];
      i += run;
      continue;
    }
    const int start = i;
    int len = 0;
    // Ends the block where a run of three starts. The first pass always succeeds, so len - 1 below
    // cannot be negative.
    while (i < n && len < 128 && runAt(i) < 3) {
      ++i;
      ++len;
    }
    if (o + 1 + len > maxOut) return DT_FAILURE | DT_BUFFER_TOO_SMALL;
    out[o++] = static_cast<unsigned char>(len - 1);
    std::memcpy(out + o, in + start, static_cast<std::size_t>(len));
    o += len;
  }
  *outSize = o;
  return DT_SUCCESS;
}

dtStatus LayerCompressor::decompress(const unsigned char* in, const int n, unsigned char* out, const int maxOut,
                                     int* outSize) {
  int i = 0, o = 0;
  while (i < n) {
    const unsigned char c = in[i++];
    if (c & 0x80) {
      const int run = (c & 0x7f) + 3;
      if (i >= n || o + run > maxOut) return DT_FAILURE | DT_INVALID_PARAM;
      std::memset(out + o, in[i++], static_cast<std::size_t>(run));
      o += run;
    } else {
      const int len = c + 1;
      if (i + len > n || o + len > maxOut) return DT_FAILURE | DT_INVALID_PARAM;
      std::memcpy(out + o, in + i, static_cast<std::size_t>(len));
      i += len;
      o += len;
    }
  }
  *outSize = o;
  return DT_SUCCESS;
}

void ScratchArena::reset() {
  // Grows only here, because resizing may move the buffer under pointers that alloc has handed
  // out.
  if (overflowBytes_ > 0) buffer_.resize(buffer_.size() + overflowBytes_ * 2);
  overflow_.clear();
  overflowBytes_ = 0;
  top_ = 0;
}

void* ScratchArena::alloc(const size_t size) {
  // Rounds up to a multiple of 16, so a request for 20 bytes takes 32.
  const std::size_t rounded = (size + 15) & ~static_cast<std::size_t>(15);
  if (top_ + rounded <= buffer_.size()) {
    void* p = buffer_.data() + top_;
    top_ += rounded;
    return p;
  }
  overflow_.push_back(std::make_unique<unsigned char[]>(rounded));
  overflowBytes_ += rounded;
  return overflow_.back().get();
}

void AreaFlagsProcess::process(dtNavMeshCreateParams* params, unsigned char* polyAreas, unsigned short* polyFlags) {
  for (int i = 0; i < params->polyCount; ++i) polyFlags[i] = FlagsOfRecast(polyAreas[i]);
  if (MaxPolysPerTile > 0 && params->polyCount > MaxPolysPerTile) {
    ++Refused;
    Log::Error("NavMeshWorld: tile ({}, {}) layer {} has {} polygons, more than the {} a tile can address; "
               "the tile is left out (build with a smaller TileSize)",
               params->tileX, params->tileY, params->tileLayer, params->polyCount, MaxPolysPerTile);
    params->polyCount = 0;  // makes Detour refuse the tile instead of writing bad references
  }
}

}  // namespace eng::navdetail
