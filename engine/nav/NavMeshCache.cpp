// The navigation mesh's cache file: a built mesh saved with the key of what it was built
// from, and loaded back when the key matches.
//
// File layout (little-endian, as the machine that wrote it: the file is a cache on one
// device, never exchanged):
//   8 bytes   magic "CONAVMSH"
//   u32       file format (kFormat)
//   u64       key: a hash of the builder's version, Detour's data versions, the settings and
//             every source triangle, area and volume
//   u64       payload size, u64 payload checksum (FNV-1a over the payload)
//   payload   the mesh (SaveMesh): bounds and parameters, the tile cache's compressed
//             layers, the polygon tiles
// Anything that does not check out (short, wrong magic, wrong checksum, a tile Detour
// refuses) is a damaged file: the mesh is built again and the file replaced.
#include <DetourAlloc.h>
#include <DetourNavMesh.h>
#include <DetourTileCache.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "engine/core/Log.h"
#include "engine/nav/NavMeshWorld.h"
#include "engine/nav/detail/NavMeshState.h"

namespace eng {

namespace {

constexpr char kMagic[8] = {'C', 'O', 'N', 'A', 'V', 'M', 'S', 'H'};
// Raise this when the header or the field order in SaveMesh changes; BuildCached then treats older
// files as damaged and replaces them.
constexpr std::uint32_t kFormat = 1;
// Bump whenever the voxeliser or the mesh building changes what they make from the same
// sources: every cached mesh is then stale.
constexpr std::uint32_t kBuilderVersion = 1;
// Magic at byte 0, format at 8, key at 12, payload size at 20, checksum at 28, payload from 36.
// The key is off an 8-byte boundary, so a plain struct would be padded; BuildCached copies each
// field by offset, and its reading and writing halves must agree on these numbers.
constexpr std::size_t kHeaderSize = 8 + 4 + 8 + 8 + 8;
constexpr std::uint64_t kMaxPayload = 1ull << 30;

// Running hash in which each byte is XORed in before the multiply, so the order of the bytes
// counts as well as their values. It serves both the key and the payload checksum; after a change
// to it, existing files no longer match.
class Hasher {
 public:
  void Bytes(const void* data, std::size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < n; ++i) {
      h_ ^= p[i];
      h_ *= 0x100000001b3ull;
    }
  }
  // Hashes the object's raw bytes, so T must have no padding and a fixed width, which is what the
  // casts in KeyOf provide.
  template <typename T>
  void Value(const T& v) {
    Bytes(&v, sizeof v);
  }
  std::uint64_t Result() const { return h_; }

 private:
  std::uint64_t h_ = 0xcbf29ce484222325ull;
};

std::uint64_t Checksum(const std::uint8_t* data, std::size_t n) {
  Hasher h;
  h.Bytes(data, n);
  return h.Result();
}

// A build input that is not hashed here can change without the cache going stale, so a new setting
// or volume field needs a line here. Floats are hashed by their bits: yaws of 0 and 360 give
// different keys, which at worst costs an unneeded rebuild.
std::uint64_t KeyOf(const NavMeshSources& src, const NavMeshBuildSettings& s) {
  Hasher h;
  h.Value(kBuilderVersion);
  h.Value(static_cast<std::int32_t>(DT_NAVMESH_VERSION));
  h.Value(static_cast<std::int32_t>(DT_TILECACHE_VERSION));
  for (float f : {s.AgentRadius, s.AgentHeight, s.MaxClimb, s.MaxSlope, s.CellSize, s.CellHeight, s.EdgeMaxError})
    h.Value(f);
  h.Value(static_cast<std::int32_t>(s.TileSize));
  h.Value(static_cast<std::int32_t>(s.MaxObstacles));
  // Each count goes in ahead of its array, so that values moving from one list to the next do not
  // leave the same byte stream.
  h.Value(static_cast<std::uint64_t>(src.Vertices().size()));
  h.Bytes(src.Vertices().data(), src.Vertices().size() * sizeof(Vec3));
  h.Value(static_cast<std::uint64_t>(src.Indices().size()));
  h.Bytes(src.Indices().data(), src.Indices().size() * sizeof(int));
  h.Bytes(src.TriangleAreas().data(), src.TriangleAreas().size());
  h.Value(static_cast<std::uint64_t>(src.Volumes().size()));
  for (const auto& v : src.Volumes()) {
    for (float f : {v.Center.x, v.Center.y, v.Center.z, v.HalfExtents.x, v.HalfExtents.y, v.HalfExtents.z, v.YawDegrees})
      h.Value(f);
    h.Value(static_cast<std::int32_t>(v.Area));
    h.Value(static_cast<std::uint8_t>(v.Interior));
  }
  return h.Result();
}

class Writer {
 public:
  std::vector<std::uint8_t> bytes;
  // Appends the raw bytes of v. SaveMesh passes whole Detour parameter structs, so their memory
  // layout is part of the file format.
  template <typename T>
  void Put(const T& v) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(&v);
    bytes.insert(bytes.end(), p, p + sizeof v);
  }
  void Blob(const unsigned char* data, int size) {
    Put(static_cast<std::uint32_t>(size));
    bytes.insert(bytes.end(), data, data + size);
  }
};

// Walks the payload without owning it, so the buffer must outlive the reader. p_ moves only after
// a length check and stays at or before end_, so end_ - p_ cannot go negative before its cast to
// size_t.
class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size) : p_(data), end_(data + size) {}
  template <typename T>
  bool Get(T& v) {
    // With 3 bytes left a u32 fails here: v keeps its value and p_ does not move.
    if (static_cast<std::size_t>(end_ - p_) < sizeof v) return false;
    std::memcpy(&v, p_, sizeof v);
    p_ += sizeof v;
    return true;
  }
  // A length-prefixed blob, copied into memory Detour may free.
  unsigned char* Blob(int& size) {
    std::uint32_t n = 0;
    // The length is compared with what remains before anything is allocated, and the cap of 256
    // MiB keeps n within int. An empty blob counts as a failure. After a null return the length
    // may already be consumed, so the caller has to give up instead of reading on.
    if (!Get(n) || n == 0 || n > static_cast<std::size_t>(end_ - p_) || n > (1u << 28)) return nullptr;
    auto* out = static_cast<unsigned char*>(dtAlloc(n, DT_ALLOC_PERM));
    if (!out) return nullptr;
    std::memcpy(out, p_, n);
    p_ += n;
    size = static_cast<int>(n);
    return out;
  }
  bool AtEnd() const { return p_ == end_; }

 private:
  const std::uint8_t* p_;
  const std::uint8_t* end_;
};

bool ReadFile(const std::string& path, std::vector<std::uint8_t>& out) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return false;
  const std::streamoff size = in.tellg();
  if (size < 0 || static_cast<std::uint64_t>(size) > kMaxPayload + kHeaderSize) return false;
  out.resize(static_cast<std::size_t>(size));
  in.seekg(0);
  return static_cast<bool>(in.read(reinterpret_cast<char*>(out.data()), size));
}

// Written beside the target and renamed over it: a reader never sees half a file.
bool WriteFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string& error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path target(path);
  if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
  // Placed in the target's folder so that the rename stays within one file system; the clock
  // reading makes it unlikely that two writers pick the same name.
  const fs::path tmp = target.string() + ".tmp" + std::to_string(static_cast<unsigned long long>(
                                                       std::chrono::steady_clock::now().time_since_epoch().count()));
  {
    // The inner block closes the stream before the rename, which Windows generally refuses for a
    // file still open.
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out || !out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
      error = "cannot write " + tmp.string();
      fs::remove(tmp, ec);
      return false;
    }
  }
  fs::rename(tmp, target, ec);
  if (ec) {
    error = "cannot replace " + path + ": " + ec.message();
    fs::remove(tmp, ec);
    return false;
  }
  return true;
}

}  // namespace

namespace navdetail {

// LoadMesh reads these fields back in the same order and widths, so the two functions must change
// together, along with kFormat.
std::vector<std::uint8_t> SaveMesh(const MeshState& m) {
  Writer w;
  w.Put(static_cast<std::int32_t>(m.TileColumns));
  w.Put(static_cast<std::int32_t>(m.TileLayers));
  w.Put(m.TileWorld);
  for (float f : m.BoundsMin) w.Put(f);
  for (float f : m.BoundsMax) w.Put(f);
  w.Put(static_cast<std::int32_t>(m.Process.MaxPolysPerTile));
  w.Put(m.CacheParams);
  w.Put(m.NavParams);
  // The count precedes the blobs in the file and the tile pool has unused slots, so the live tiles
  // are gathered first.
  std::vector<const dtCompressedTile*> layers;
  for (int i = 0; i < m.Cache->getTileCount(); ++i)
    if (const dtCompressedTile* t = m.Cache->getTile(i); t && t->header && t->data) layers.push_back(t);
  w.Put(static_cast<std::uint32_t>(layers.size()));
  for (const dtCompressedTile* t : layers) w.Blob(t->data, t->dataSize);
  const dtNavMesh& nav = *m.Nav;
  std::vector<const dtMeshTile*> tiles;
  for (int i = 0; i < nav.getMaxTiles(); ++i)
    if (const dtMeshTile* t = nav.getTile(i); t && t->header && t->data) tiles.push_back(t);
  w.Put(static_cast<std::uint32_t>(tiles.size()));
  for (const dtMeshTile* t : tiles) w.Blob(t->data, t->dataSize);
  return std::move(w.bytes);
}

// Rebuilds a MeshState from a SaveMesh payload, adding the stored tiles without voxelising again.
// On failure it returns null with the reason in `error`, and whatever was set up so far goes away
// with `m`.
std::unique_ptr<MeshState> LoadMesh(const std::uint8_t* data, std::size_t size, int maxNodes, std::string& error) {
  Reader r(data, size);
  auto m = std::make_unique<MeshState>();
  std::int32_t columns = 0, layerCount = 0, maxPolys = 0;
  bool ok = r.Get(columns) && r.Get(layerCount) && r.Get(m->TileWorld);
  for (float& f : m->BoundsMin) ok = ok && r.Get(f);
  for (float& f : m->BoundsMax) ok = ok && r.Get(f);
  ok = ok && r.Get(maxPolys) && r.Get(m->CacheParams) && r.Get(m->NavParams);
  if (!ok || columns <= 0 || layerCount <= 0 || maxPolys <= 0) {
    error = "its header is cut short or out of range";
    return nullptr;
  }
  m->TileColumns = columns;
  m->TileLayers = layerCount;
  m->Process.MaxPolysPerTile = maxPolys;
  m->Cache.reset(dtAllocTileCache());
  // The tile cache keeps the addresses of Arena, Compressor and Process, which are members of *m,
  // so the state must stay at one heap address while the cache lives. Handing on the unique_ptr
  // moves only the pointer.
  if (!m->Cache || dtStatusFailed(m->Cache->init(&m->CacheParams, &m->Arena, &m->Compressor, &m->Process))) {
    error = "its tile cache parameters are refused";
    return nullptr;
  }
  m->Nav.reset(dtAllocNavMesh());
  if (!m->Nav || dtStatusFailed(m->Nav->init(&m->NavParams))) {
    error = "its mesh parameters are refused";
    return nullptr;
  }
  std::uint32_t count = 0;
  if (!r.Get(count) || count > static_cast<std::uint32_t>(m->CacheParams.maxTiles)) {
    error = "its layer count is out of range";
    return nullptr;
  }
  for (std::uint32_t i = 0; i < count; ++i) {
    int n = 0;
    unsigned char* blob = r.Blob(n);
    // With the free-data flag Detour owns the blob once addTile succeeds. On failure it still
    // belongs to this function, hence the dtFree; the polygon tiles below follow the same rule.
    if (!blob || dtStatusFailed(m->Cache->addTile(blob, n, DT_COMPRESSEDTILE_FREE_DATA, nullptr))) {
      if (blob) dtFree(blob);
      error = "a voxel layer is refused";
      return nullptr;
    }
  }
  if (!r.Get(count) || count > static_cast<std::uint32_t>(m->NavParams.maxTiles)) {
    error = "its tile count is out of range";
    return nullptr;
  }
  for (std::uint32_t i = 0; i < count; ++i) {
    int n = 0;
    unsigned char* blob = r.Blob(n);
    if (!blob || dtStatusFailed(m->Nav->addTile(blob, n, DT_TILE_FREE_DATA, 0, nullptr))) {
      if (blob) dtFree(blob);
      error = "a polygon tile is refused";
      return nullptr;
    }
  }
  if (!r.AtEnd()) {
    error = "it has bytes after its last tile";
    return nullptr;
  }
  m->Query.reset(dtAllocNavMeshQuery());
  // The query keeps a pointer to the navigation mesh, so it is set up after it and needs it to
  // stay alive.
  if (!m->Query || dtStatusFailed(m->Query->init(m->Nav.get(), maxNodes))) {
    error = "path queries cannot be set up on it";
    return nullptr;
  }
  return m;
}

}  // namespace navdetail

bool NavMeshWorld::BuildCached(const NavMeshSources& src, const NavMeshBuildSettings& s, const std::string& cacheFile) {
  if (cacheFile.empty()) {
    lastCache_ = CacheOutcome::None;
    return Build(src, s);
  }
  const auto started = std::chrono::steady_clock::now();
  // What Build would refuse is refused the same way, cache or not.
  bool usable = s.Validate().empty() && !src.Empty();
  for (std::uint8_t a : src.TriangleAreas()) usable = usable && areas_.IsDefined(a);
  for (const auto& v : src.Volumes()) usable = usable && areas_.IsDefined(v.Area);
  if (!usable) {
    lastCache_ = CacheOutcome::None;
    return Build(src, s);
  }
  const std::uint64_t key = KeyOf(src, s);
  std::vector<std::uint8_t> file;
  CacheOutcome outcome = CacheOutcome::BuiltNoFile;
  std::string why;
  // A file that is missing, unreadable or too long leaves the outcome at BuiltNoFile, with no log
  // line.
  if (ReadFile(cacheFile, file)) {
    std::uint32_t format = 0;
    std::uint64_t fileKey = 0, payloadSize = 0, sum = 0;
    if (file.size() >= kHeaderSize) {
      std::memcpy(&format, file.data() + 8, 4);
      std::memcpy(&fileKey, file.data() + 12, 8);
      std::memcpy(&payloadSize, file.data() + 20, 8);
      std::memcpy(&sum, file.data() + 28, 8);
    }
    // The order matters: size before the bytes are compared, format before the key because it
    // fixes where the key lies, key before the checksum so that a stale file is not hashed in
    // full. The size test also keeps file.size() - kHeaderSize from wrapping round, and
    // payloadSize is compared before Checksum reads that many bytes.
    if (file.size() < kHeaderSize || std::memcmp(file.data(), kMagic, 8) != 0 || format != kFormat) {
      outcome = CacheOutcome::BuiltDamaged;
      why = "not a navigation cache of this format";
    } else if (fileKey != key) {
      outcome = CacheOutcome::BuiltStale;
      why = "built from other sources, settings or builder";
    } else if (payloadSize != file.size() - kHeaderSize || Checksum(file.data() + kHeaderSize, payloadSize) != sum) {
      outcome = CacheOutcome::BuiltDamaged;
      why = "its checksum does not match";
    } else if (auto mesh = navdetail::LoadMesh(file.data() + kHeaderSize, payloadSize, impl_->MaxNodes, why)) {
      InstallMesh(std::move(mesh), s);
      // `mesh` is empty after the move, so the time is set through impl_->Mesh. It includes
      // hashing the sources and reading the file.
      impl_->Mesh->BuildSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
      lastCache_ = CacheOutcome::Loaded;
      Log::Info("NavMeshWorld: loaded {} tile layers, {} polygons from {} in {:.3f} s", impl_->Mesh->TileLayers,
                Stats().Polygons, cacheFile, impl_->Mesh->BuildSeconds);
      return true;
    } else {
      outcome = CacheOutcome::BuiltDamaged;
    }
    Log::Info("NavMeshWorld: cache {} not used ({}); building", cacheFile, why);
  }
  std::vector<std::uint8_t> payload;
  // BuildMesh also fills `payload` with the bytes to save. When it fails, nothing is written and
  // an existing file stays as it was.
  if (!BuildMesh(src, s, &payload)) {
    lastCache_ = CacheOutcome::None;
    return false;
  }
  lastCache_ = outcome;
  std::vector<std::uint8_t> out(kHeaderSize);
  std::memcpy(out.data(), kMagic, 8);
  const std::uint64_t payloadSize = payload.size(), sum = Checksum(payload.data(), payload.size());
  std::memcpy(out.data() + 8, &kFormat, 4);
  std::memcpy(out.data() + 12, &key, 8);
  std::memcpy(out.data() + 20, &payloadSize, 8);
  std::memcpy(out.data() + 28, &sum, 8);
  out.insert(out.end(), payload.begin(), payload.end());
  std::string error;
  // A failed save is only logged: the mesh itself is built, and the cost is another build next
  // time.
  if (!WriteFileAtomically(cacheFile, out, error)) Log::Error("NavMeshWorld: navigation cache not saved: {}", error);
  return true;
}

}  // namespace eng
