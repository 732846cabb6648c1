#pragma once
// Who is in the room, for the in-room player list: the host keeps the name of every player's
// character (its own included) in one replicated record on the spawn manager's object, which
// no client ever has culled away, so every peer lists everybody, also players far beyond
// the distance at which their characters are hidden from it.
//
// The host refreshes the record from the characters it sees (it sees them all) a few times
// a second; it is sent only when someone came, went or changed name. It registers itself as
// the runtime's RoomPlayers while spawned.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/net/FixedString.h"
#include "engine/net/NetworkBehaviour.h"
#include "engine/net/NetworkVariable.h"
#include "engine/net/Serialize.h"
#include "game/Menu/Multiplayer/RoomPlayers.h"

namespace game {

struct RosterEntry {
  std::uint64_t client = 0;  // the owning client (0: the host)
  eng::FixedString32 name;

  template <typename S>
  void Serialize(S& s) {
    s.Packed(client);
    s(name);
  }
  bool operator==(const RosterEntry&) const = default;
};

// The room's players, by client id.
struct Roster {
  static constexpr std::size_t kMaxPlayers = 128;
  std::vector<RosterEntry> players;

  template <typename S>
  void Serialize(S& s) {
    s.Array(players, kMaxPlayers);
  }
  bool operator==(const Roster&) const = default;
};

class PlayerRoster final : public eng::NetworkBehaviour, public RoomPlayers {
 public:
  // Seconds between the host's looks at the characters.
  float RefreshSeconds = 0.25f;

  eng::NetworkVariable<Roster> NV_Players{this, {}, eng::NetworkReadPermission::Everyone,
                                          eng::NetworkWritePermission::Server};

  std::vector<std::string> AllPlayerNames() const override;
  // The host's look at the characters now (also what each refresh runs).
  void RefreshFromCharacters();

  void Update() override;
  void OnNetworkSpawn() override;
  void OnNetworkDespawn() override;
  void OnDestroy() override;

 private:
  float sinceRefresh_ = 0;
};

}  // namespace game
