// The host's visibility culling. For every client with a character (the host's own is never
// a centre: the host sees everything) and every top-level culling unit M:
//   - M is the client's own, or the client sits in it: nothing changes;
//   - M is the client's personal vehicle: whoever sits in it is shown to the client (the
//     vehicle keeps its visibility);
//   - otherwise M (with whoever sits in it) is hidden from the client beyond
//     MaxNetworkObjectDistance and shown again within it.
// CullNetworkObjectsByScan() asks this of every client and unit pair. CullNetworkObjects()
// (what each network tick runs) reaches the same visibility while asking it only of the
// pairs that can change: the clients near each unit (a grid of cells one radius wide), the
// clients that see it now, and its proprietor.
//
// Positions are never trusted: the pass works on positions put inside the world's limits
// (the network manager's world box, widened by two radii). A coordinate past a limit is put on
// it; one that is not a number is put beyond it, a centre on one side and a unit on the
// other, so such a client sees nothing near and such a unit is seen by nobody. Every cell is
// then in range. A failure while deciding one unit is logged and skips that unit only.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <unordered_map>
#include <vector>

#include "engine/core/Log.h"
#include "engine/net/NetworkManager.h"
#include "engine/net/NetworkObject.h"
#include "game/BASE/NetworkObjectManager.h"
#include "game/BASE/PositionSync.h"
#include "game/Entities/EntityController.h"
#include "game/Entities/Human/Player/Player.h"
#include "game/MemoryManagementSystem/GameManager.h"
#include "game/SpawnManager/SpawnManager.h"

namespace game {
namespace {

float DistanceSquared(eng::Vec3 a, eng::Vec3 b) {
  const eng::Vec3 d = a - b;
  return d.x * d.x + d.y * d.y + d.z * d.z;
}

// Visibility of one unit's subtree entries; entries already gone are skipped (the next
// clean-up drops them).
void SetSubtreeVisible(NetworkObjectManager& m, eng::ClientId client, bool visible) {
  for (const auto& ref : m.objs) {
    NetworkObjectManager* sub = ref.Get();
    eng::NetworkObject* no = sub ? sub->GetNetworkObject() : nullptr;
    if (!no || !no->IsSpawned()) continue;
    if (no->OwnerClientId() == client) continue;  // a client always sees its own objects
    if (no->IsNetworkVisibleTo(client) == visible) continue;
    if (visible)
      no->NetworkShow(client);
    else
      no->NetworkHide(client);
  }
}

// The cell of a position in a grid of `size`-wide squares (on x and z). Positions reaching
// here are inside the pass's limits (SafePosition), so the cells are small numbers.
std::int64_t CellKey(std::int64_t cx, std::int64_t cz) { return (cx << 32) ^ (cz & 0xffffffff); }
std::int64_t CellOf(float v, float size) {
  const double c = std::floor(static_cast<double>(v) / size);
  return static_cast<std::int64_t>(std::clamp(c, -1e9, 1e9));
}

// Where the pass puts a position (see the top of the file).
struct Limits {
  eng::Vec3 min, max;
  float margin;  // beyond the limits: out of anyone's range
};
enum class Side { Centre, Unit };
eng::Vec3 SafePosition(eng::Vec3 p, const Limits& l, Side side) {
  auto one = [&](float v, float lo, float hi) {
    if (std::isnan(v)) return side == Side::Centre ? hi + l.margin : lo - l.margin;
    return std::clamp(v, lo, hi);
  };
  return {one(p.x, l.min.x, l.max.x), one(p.y, l.min.y, l.max.y), one(p.z, l.min.z, l.max.z)};
}

}  // namespace

namespace {
Limits CullingLimits(const eng::NetworkManager* net, float radius) {
  const eng::Vec3 min = net ? net->WorldMin : eng::Vec3(-50000, -50000, -50000);
  const eng::Vec3 max = net ? net->WorldMax : eng::Vec3(50000, 50000, 50000);
  const float r = std::isfinite(radius) ? std::clamp(radius, 0.0f, 1e5f) : 75.0f;
  return {min, max, 2 * r + 1};
}
}  // namespace

std::vector<SpawnManager::Centre> SpawnManager::CullingCentres(bool& sawGone) const {
  const Limits limits = CullingLimits(GetNetworkManager(), MaxNetworkObjectDistance);
  std::vector<Centre> centres;
  for (const auto& ref : GameManager::PlayerList()) {
    Player* p = ref.Get();
    EntityController* e = p ? p->EntityController() : nullptr;
    if (!e || p->IsDestroying()) {
      sawGone = true;
      continue;
    }
    const eng::NetworkObject* no = e->GetNetworkObject();
    if (!no || !no->IsSpawned()) continue;
    const eng::ClientId c = no->OwnerClientId();
    if (c == eng::kServerClientId) continue;  // the host sees everything
    const PositionSync* sync = p->GetComponent<PositionSync>();
    const eng::Vec3 at = SafePosition(sync ? sync->NV_Transform.Value().position : p->GetTransform().Position(), limits,
                                      Side::Centre);
    // A client with two characters (a newer one took over) is culled from the last one, as
    // a pass over the list in order would leave it.
    auto it = std::find_if(centres.begin(), centres.end(), [c](const Centre& x) { return x.client == c; });
    if (it != centres.end())
      it->position = at;
    else
      centres.push_back({c, at});
  }
  return centres;
}

std::vector<SpawnManager::Unit> SpawnManager::CullingUnits(bool& sawGone) const {
  const Limits limits = CullingLimits(GetNetworkManager(), MaxNetworkObjectDistance);
  std::vector<Unit> units;
  units.reserve(NetworkObjectManagers.size());
  for (const auto& ref : NetworkObjectManagers) {
    NetworkObjectManager* m = ref.Get();
    if (!m) {
      sawGone = true;
      continue;
    }
    eng::NetworkObject* no = m->GetNetworkObject();
    if (!no || !no->IsSpawned()) continue;
    Unit u{m, no, SafePosition(m->GetTransform().Position(), limits, Side::Unit), false, 0};
    if (const Vehicle* v = m->GetComponent<Vehicle>()) {
      const VehicleOwnership own = v->GetOwnershipSettings();
      u.hasProprietor = own.hasOwner;
      u.proprietor = own.Owner;
    }
    units.push_back(u);
  }
  return units;
}

void SpawnManager::Decide(const Unit& u, eng::ClientId c, eng::Vec3 position) {
  if (u.no->OwnerClientId() == c) return;   // its own object
  if (!u.m->objs.empty() && u.m->ContainsObjFromOwner(c)) return;  // it sits in this vehicle
  if (u.hasProprietor && u.proprietor == c) {
    // Its personal vehicle: the occupants stay visible wherever it goes.
    SetSubtreeVisible(*u.m, c, true);
    return;
  }
  const float limit2 = MaxNetworkObjectDistance * MaxNetworkObjectDistance;
  const float d2 = DistanceSquared(position, u.position);
  const bool visible = u.no->IsNetworkVisibleTo(c);
  if (d2 > limit2 && visible) {
    u.no->NetworkHide(c);
    SetSubtreeVisible(*u.m, c, false);
  } else if (d2 <= limit2 && !visible) {
    u.no->NetworkShow(c);
    SetSubtreeVisible(*u.m, c, true);
  }
}

void SpawnManager::DecideSafely(const Unit& u, eng::ClientId c, eng::Vec3 position) {
  try {
    Decide(u, c, position);
  } catch (const std::exception& ex) {
    // Logged the first time and then now and then: one broken unit must not flood the log.
    if (stats_.unitFailures++ % 1000 == 0)
      eng::Log::Error("spawn manager: culling '{}' for client {}: {}", u.m->GetGameObject().Name(), c, ex.what());
  }
}

void SpawnManager::CullNetworkObjectsByScan() {
  ++stats_.cullingPasses;
  try {
    bool sawGone = false;
    const std::vector<Centre> centres = CullingCentres(sawGone);
    const std::vector<Unit> units = CullingUnits(sawGone);
    for (const Centre& centre : centres)
      for (const Unit& u : units) DecideSafely(u, centre.client, centre.position);
    if (sawGone) throw std::runtime_error("a culling unit or player was destroyed");
  } catch (const std::exception& ex) {
    eng::Log::Error("spawn manager: culling pass: {}", ex.what());
    eng::Log::Info("Cleaning lists from null references");
    CleanLists();
  }
}

void SpawnManager::CullNetworkObjects() {
  ++stats_.cullingPasses;
  try {
    bool sawGone = false;
    const std::vector<Centre> centres = CullingCentres(sawGone);
    const std::vector<Unit> units = CullingUnits(sawGone);
    if (!centres.empty()) {
      // The centres in a grid of cells one radius wide over the area they cover (plus a
      // border): a unit in range of a centre lies in its cell or a neighbour.
      const float size = std::max(1.0f, MaxNetworkObjectDistance);
      std::int64_t minX = CellOf(centres[0].position.x, size), maxX = minX;
      std::int64_t minZ = CellOf(centres[0].position.z, size), maxZ = minZ;
      for (const Centre& c : centres) {
        minX = std::min(minX, CellOf(c.position.x, size));
        maxX = std::max(maxX, CellOf(c.position.x, size));
        minZ = std::min(minZ, CellOf(c.position.z, size));
        maxZ = std::max(maxZ, CellOf(c.position.z, size));
      }
      // Far-flung centres would make a huge grid: past a size, fall back to a hash of cells.
      const std::int64_t w = maxX - minX + 1, h = maxZ - minZ + 1;
      const bool dense = w * h <= 65536;
      std::vector<std::vector<std::uint32_t>> grid(dense ? static_cast<std::size_t>(w * h) : 0);
      std::unordered_map<std::int64_t, std::vector<std::uint32_t>> sparse;
      std::unordered_map<eng::ClientId, std::uint32_t> byClient;
      byClient.reserve(centres.size() * 2);
      for (std::uint32_t i = 0; i < centres.size(); ++i) {
        const std::int64_t cx = CellOf(centres[i].position.x, size), cz = CellOf(centres[i].position.z, size);
        if (dense)
          grid[static_cast<std::size_t>((cz - minZ) * w + (cx - minX))].push_back(i);
        else
          sparse[CellKey(cx, cz)].push_back(i);
        byClient[centres[i].client] = i;
      }
      auto near = [&](std::int64_t cx, std::int64_t cz) -> const std::vector<std::uint32_t>* {
        if (!dense) {
          auto it = sparse.find(CellKey(cx, cz));
          return it == sparse.end() ? nullptr : &it->second;
        }
        if (cx < minX || cx > maxX || cz < minZ || cz > maxZ) return nullptr;
        const auto& cell = grid[static_cast<std::size_t>((cz - minZ) * w + (cx - minX))];
        return cell.empty() ? nullptr : &cell;
      };
      std::vector<std::uint32_t> asked;
      std::vector<eng::ClientId> observers;
      for (const Unit& u : units) {
        asked.clear();
        const std::int64_t cx = CellOf(u.position.x, size), cz = CellOf(u.position.z, size);
        if (cx >= minX - 1 && cx <= maxX + 1 && cz >= minZ - 1 && cz <= maxZ + 1)
          for (std::int64_t dz = -1; dz <= 1; ++dz)
            for (std::int64_t dx = -1; dx <= 1; ++dx)
              if (const auto* cell = near(cx + dx, cz + dz)) asked.insert(asked.end(), cell->begin(), cell->end());
        // Those that see it now (hiding changes the list: take a copy first).
        observers.assign(u.no->Observers().begin(), u.no->Observers().end());
        for (eng::ClientId c : observers)
          if (auto it = byClient.find(c); it != byClient.end()) asked.push_back(it->second);
        if (u.hasProprietor)
          if (auto it = byClient.find(u.proprietor); it != byClient.end()) asked.push_back(it->second);
        if (asked.size() > 1) {
          std::sort(asked.begin(), asked.end());
          asked.erase(std::unique(asked.begin(), asked.end()), asked.end());
        }
        for (std::uint32_t i : asked) DecideSafely(u, centres[i].client, centres[i].position);
      }
    }
    if (sawGone) throw std::runtime_error("a culling unit or player was destroyed");
  } catch (const std::exception& ex) {
    eng::Log::Error("spawn manager: culling pass: {}", ex.what());
    eng::Log::Info("Cleaning lists from null references");
    CleanLists();
  }
}

void SpawnManager::CleanLists() {
  ++stats_.cleanups;
  std::erase_if(NetworkObjectManagers, [](const eng::Ref<NetworkObjectManager>& r) { return !r; });
  for (const auto& ref : NetworkObjectManagers)
    if (NetworkObjectManager* m = ref.Get()) m->ClearNullReferences();
  std::erase_if(GameManager::PlayerList(), [](const eng::Ref<Player>& r) { return !r || r->IsDestroying(); });
}

}  // namespace game
