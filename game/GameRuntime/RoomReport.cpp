/*
 * Turns the characters spawned on a peer into a one-line text and reads such a line back.
 * ReportCharacters gathers the entries, FormatCharacters writes them and ParseCharacters accepts
 * that same layout, so a change to the format has to be made in both. RoomJoinCode separately
 * fetches the code of the current lobby.
 */
#include "game/GameRuntime/RoomReport.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/net/NetworkManager.h"
#include "engine/net/NetworkObject.h"
#include "game/Entities/EntityController.h"
#include "game/Online/ServerInstanceManager.h"
#include "game/Vehicles/Vehicle/Seats/Seat.h"
#include "game/Vehicles/Vehicle/Vehicle.h"

namespace game {

std::vector<CharacterReport> ReportCharacters(eng::Runtime& rt) {
  std::vector<CharacterReport> out;
  eng::NetworkManager* net = rt.GetSubsystem<eng::NetworkManager>();
  if (!net || !net->IsListening()) return out;
  for (eng::NetworkObject* no : net->SpawnedObjects()) {
    if (!no || !no->GetComponent<EntityController>()) continue;
    CharacterReport c{no->NetworkObjectId(), no->OwnerClientId(), no->GetTransform().Position(), no->IsOwner(),
                      no->GetComponent<EntityController>()->Health()};
    // The vehicle id is filled in only when the seat, its vehicle and the vehicle's network object
    // all exist.
    if (const Seat* seat = no->GetComponent<EntityController>()->TargetSeat())
      if (const Vehicle* v = seat->GetVehicle())
        if (const eng::NetworkObject* vo = v->GetNetworkObject()) c.vehicle = vo->NetworkObjectId();
    out.push_back(c);
  }
  // Sorting by id makes the order independent of the spawn list, so reports can be compared entry
  // by entry.
  std::sort(out.begin(), out.end(), [](const CharacterReport& a, const CharacterReport& b) { return a.id < b.id; });
  return out;
}

// One entry reads " | 7@2 (1.50, 0.00, -3.25) vida 80.00 eu em 12": object 7 of client 2, the
// peer's own, in vehicle 12. Numbers are rounded to two decimals, so parsing returns 1.23 for
// 1.234.
std::string FormatCharacters(const std::vector<CharacterReport>& characters) {
  std::string line = "jogadores: " + std::to_string(characters.size());
  char buf[160];
  for (const CharacterReport& c : characters) {
    std::snprintf(buf, sizeof buf, " | %llu@%llu (%.2f, %.2f, %.2f) vida %.2f%s", static_cast<unsigned long long>(c.id),
                  static_cast<unsigned long long>(c.owner), c.position.x, c.position.y, c.position.z, c.health,
                  c.mine ? " eu" : "");
    line += buf;
    if (c.vehicle != 0) line += " em " + std::to_string(c.vehicle);
  }
  return line;
}

std::optional<std::vector<CharacterReport>> ParseCharacters(const std::string& line) {
  const std::string prefix = "jogadores: ";
  // Searching backwards from position 0 can match only at the start, so this tests for the prefix.
  if (line.rfind(prefix, 0) != 0) return std::nullopt;
  std::vector<CharacterReport> out;
  std::size_t count = 0;
  std::istringstream in(line.substr(prefix.size()));
  if (!(in >> count)) return std::nullopt;
  std::string rest;
  std::getline(in, rest);
  std::size_t at = 0;
  while ((at = rest.find('|', at)) != std::string::npos) {
    ++at;
    CharacterReport c;
    unsigned long long id = 0, owner = 0;
    int used = 0;
    const int n = std::sscanf(rest.c_str() + at, " %llu@%llu (%f, %f, %f) vida %f%n", &id, &owner, &c.position.x,
                              &c.position.y, &c.position.z, &c.health, &used);
    // %n is not counted by sscanf, so six means that both ids, the position and the health were
    // read. It stores how many characters they took, which is where the optional words begin.
    if (n < 6 || used == 0) return std::nullopt;
    c.id = id;
    c.owner = owner;
    // What follows up to the next entry: "eu", "em <vehicle>".
    const std::size_t end = rest.find('|', at);
    std::istringstream words(rest.substr(at + static_cast<std::size_t>(used),
                                         end == std::string::npos ? std::string::npos : end - at - used));
    // Unknown words are skipped, but "em" without a number rejects the whole line.
    for (std::string w; words >> w;) {
      if (w == "eu") {
        c.mine = true;
      } else if (w == "em") {
        unsigned long long v = 0;
        if (!(words >> v)) return std::nullopt;
        c.vehicle = v;
      }
    }
    out.push_back(c);
  }
  // The announced count must match the entries found, which catches a line cut between entries.
  // "jogadores: 0" gives an empty list, not a failure.
  if (out.size() != count) return std::nullopt;
  return out;
}

std::string RoomJoinCode(eng::Runtime& rt) {
  // Instance() takes no runtime, so the scope makes this one current for the lookup. Without a
  // manager or a lobby the code is empty.
  eng::Runtime::Scope scope(rt);
  ServerInstanceManager* m = ServerInstanceManager::Instance();
  return m && m->lobby ? m->lobby->lobbyCode : std::string();
}

}  // namespace game
