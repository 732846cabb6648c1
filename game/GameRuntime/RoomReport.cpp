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

namespace game {

std::vector<CharacterReport> ReportCharacters(eng::Runtime& rt) {
  std::vector<CharacterReport> out;
  eng::NetworkManager* net = rt.GetSubsystem<eng::NetworkManager>();
  if (!net || !net->IsListening()) return out;
  for (eng::NetworkObject* no : net->SpawnedObjects()) {
    if (!no || !no->GetComponent<EntityController>()) continue;
    out.push_back({no->NetworkObjectId(), no->OwnerClientId(), no->GetTransform().Position(), no->IsOwner(),
                   no->GetComponent<EntityController>()->Health()});
  }
  std::sort(out.begin(), out.end(), [](const CharacterReport& a, const CharacterReport& b) { return a.id < b.id; });
  return out;
}

std::string FormatCharacters(const std::vector<CharacterReport>& characters) {
  std::string line = "jogadores: " + std::to_string(characters.size());
  char buf[160];
  for (const CharacterReport& c : characters) {
    std::snprintf(buf, sizeof buf, " | %llu@%llu (%.2f, %.2f, %.2f) vida %.2f%s", static_cast<unsigned long long>(c.id),
                  static_cast<unsigned long long>(c.owner), c.position.x, c.position.y, c.position.z, c.health,
                  c.mine ? " eu" : "");
    line += buf;
  }
  return line;
}

std::optional<std::vector<CharacterReport>> ParseCharacters(const std::string& line) {
  const std::string prefix = "jogadores: ";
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
    char mine[8] = {0};
    const int n = std::sscanf(rest.c_str() + at, " %llu@%llu (%f, %f, %f) vida %f %3s", &id, &owner, &c.position.x,
                              &c.position.y, &c.position.z, &c.health, mine);
    if (n < 6) return std::nullopt;
    c.id = id;
    c.owner = owner;
    c.mine = n == 7 && std::string(mine) == "eu";
    out.push_back(c);
  }
  if (out.size() != count) return std::nullopt;
  return out;
}

std::string RoomJoinCode(eng::Runtime& rt) {
  eng::Runtime::Scope scope(rt);
  ServerInstanceManager* m = ServerInstanceManager::Instance();
  return m && m->lobby ? m->lobby->lobbyCode : std::string();
}

}  // namespace game
