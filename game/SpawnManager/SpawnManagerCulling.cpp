// The host's visibility culling. For every client with a character (the host's own is never
// a centre: the host sees everything) and every top-level culling unit M:
//   - M is the client's own, or the client sits in it: nothing changes;
//   - M is the client's personal vehicle: whoever sits in it is shown to the client (the
//     vehicle keeps its visibility);
//   - otherwise M (with whoever sits in it) is hidden from the client beyond
//     MaxNetworkObjectDistance and shown again within it.
// CullNetworkObjectsByScan() asks this of every client and unit pair. CullNetworkObjects()
// (what each network tick runs) reaches the same visibility while asking it only of the
// pairs whose visibility can change: the unit's proprietor, and the clients near it (a grid
// of cells one radius wide) or seeing it now for which being in range and seeing it disagree.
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
  // floor(v / size) without a call into the maths library on every unit.
  const double q = std::clamp(static_cast<double>(v) / size, -1e9, 1e9);
  const auto t = static_cast<std::int64_t>(q);
  return static_cast<double>(t) > q ? t - 1 : t;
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
    // A player who has just left is being destroyed (at the end of the frame, when it takes
    // itself off the list): nobody to cull for, and nothing gone yet.
    if (p && p->IsDestroying()) continue;
    if (!e) {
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
    if (const Vehicle* v = m->VehicleOnObject()) {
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
      const float limit2 = MaxNetworkObjectDistance * MaxNetworkObjectDistance;
      // The centres in a grid of cells one radius wide over the area they cover: a unit in
      // range of a centre lies in its cell or a neighbour. The cells' centres are listed
      // cell by cell (each cell a range of `inCells`). A hair wider than the radius: the
      // distance test in floats may count a pair a hair past it as in range.
      const float size = std::max(1.0f, MaxNetworkObjectDistance) * 1.0001f;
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
      const auto n = static_cast<std::uint32_t>(centres.size());
      std::vector<std::uint32_t> cellOf(n), cellStart, inCells(n);
      std::unordered_map<std::int64_t, std::pair<std::uint32_t, std::uint32_t>> sparse;
      if (dense) {
        cellStart.assign(static_cast<std::size_t>(w * h) + 1, 0);
        for (std::uint32_t i = 0; i < n; ++i) {
          const std::int64_t cx = CellOf(centres[i].position.x, size), cz = CellOf(centres[i].position.z, size);
          cellOf[i] = static_cast<std::uint32_t>((cz - minZ) * w + (cx - minX));
          ++cellStart[cellOf[i] + 1];
        }
        for (std::size_t k = 1; k < cellStart.size(); ++k) cellStart[k] += cellStart[k - 1];
        std::vector<std::uint32_t> fill(cellStart.begin(), cellStart.end() - 1);
        for (std::uint32_t i = 0; i < n; ++i) inCells[fill[cellOf[i]]++] = i;
      } else {
        std::vector<std::pair<std::int64_t, std::uint32_t>> keyed;
        for (std::uint32_t i = 0; i < n; ++i)
          keyed.push_back({CellKey(CellOf(centres[i].position.x, size), CellOf(centres[i].position.z, size)), i});
        std::sort(keyed.begin(), keyed.end());
        for (std::uint32_t k = 0; k < n; ++k) {
          inCells[k] = keyed[k].second;
          auto [it, fresh] = sparse.try_emplace(keyed[k].first, k, k);
          it->second.second = k + 1;
        }
      }
      // Their positions in the same order, for the distance tests.
      std::vector<float> cellX(n), cellY(n), cellZ(n);
      for (std::uint32_t k = 0; k < n; ++k) {
        const eng::Vec3 p = centres[inCells[k]].position;
        cellX[k] = p.x, cellY[k] = p.y, cellZ[k] = p.z;
      }
      // Centre index by client, for the clients that see a unit now and its proprietor: a
      // table while the ids are small (as transports give them), else a sorted list.
      eng::ClientId maxId = 0;
      for (const Centre& c : centres) maxId = std::max(maxId, c.client);
      const bool table = maxId < 4096;
      std::vector<std::int32_t> indexOf(table ? static_cast<std::size_t>(maxId) + 1 : 0, -1);
      std::vector<std::pair<eng::ClientId, std::uint32_t>> byClient;
      for (std::uint32_t i = 0; i < n; ++i) {
        if (table)
          indexOf[static_cast<std::size_t>(centres[i].client)] = static_cast<std::int32_t>(i);
        else
          byClient.push_back({centres[i].client, i});
      }
      std::sort(byClient.begin(), byClient.end());
      auto centreOf = [&](eng::ClientId c) -> std::int64_t {
        if (table) return c < indexOf.size() ? indexOf[static_cast<std::size_t>(c)] : -1;
        auto it = std::lower_bound(byClient.begin(), byClient.end(), std::pair<eng::ClientId, std::uint32_t>{c, 0});
        return it != byClient.end() && it->first == c ? it->second : -1;
      };
      // Per centre, stamped with the unit's number: asked already / sees the unit now.
      std::vector<std::uint32_t> askedFor(n, 0), seenBy(n, 0);
      std::vector<std::uint32_t> asked;
      std::uint32_t unitNumber = 0;
      for (const Unit& u : units) {
        ++unitNumber;
        asked.clear();
        // A pair needs deciding when its visibility may change: the proprietor always (its
        // vehicle's occupants are shown to it), anyone else when being in range and seeing
        // the unit disagree (the rules that keep a unit as it is stop nothing else).
        auto consider = [&](std::uint32_t i, float d2) {
          if (askedFor[i] == unitNumber) return;
          askedFor[i] = unitNumber;
          const bool proprietor = u.hasProprietor && centres[i].client == u.proprietor;
          if (proprietor || (d2 <= limit2) != (seenBy[i] == unitNumber)) asked.push_back(i);
        };
        // Those that see it now (noted before anything is hidden: hiding changes the list).
        const std::vector<eng::ClientId>& observers = u.no->Observers();
        for (eng::ClientId c : observers)
          if (const std::int64_t i = centreOf(c); i >= 0) seenBy[static_cast<std::size_t>(i)] = unitNumber;
        for (eng::ClientId c : observers)
          if (const std::int64_t i = centreOf(c); i >= 0)
            consider(static_cast<std::uint32_t>(i), DistanceSquared(centres[static_cast<std::size_t>(i)].position, u.position));
        if (u.hasProprietor)
          if (const std::int64_t i = centreOf(u.proprietor); i >= 0)
            consider(static_cast<std::uint32_t>(i), DistanceSquared(centres[static_cast<std::size_t>(i)].position, u.position));
        // Nearby centres that do not see it: only those in range.
        const std::int64_t cx = CellOf(u.position.x, size), cz = CellOf(u.position.z, size);
        const auto near = [&](std::uint32_t from, std::uint32_t to) {
          for (std::uint32_t k = from; k < to; ++k) {
            const float dx = cellX[k] - u.position.x, dy = cellY[k] - u.position.y, dz = cellZ[k] - u.position.z;
            const float d2 = dx * dx + dy * dy + dz * dz;
            if (d2 <= limit2) consider(inCells[k], d2);
          }
        };
        const std::int64_t x0 = std::max(cx - 1, minX), x1 = std::min(cx + 1, maxX);
        for (std::int64_t z = std::max(cz - 1, minZ); z <= std::min(cz + 1, maxZ) && x0 <= x1; ++z) {
          if (dense) {
            // The three cells of a row are neighbours in the list.
            const auto row = static_cast<std::size_t>((z - minZ) * w);
            near(cellStart[row + static_cast<std::size_t>(x0 - minX)], cellStart[row + static_cast<std::size_t>(x1 - minX) + 1]);
          } else {
            for (std::int64_t x = x0; x <= x1; ++x)
              if (auto it = sparse.find(CellKey(x, z)); it != sparse.end()) near(it->second.first, it->second.second);
          }
        }
        if (asked.size() > 1) std::sort(asked.begin(), asked.end());  // the order a scan asks in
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
