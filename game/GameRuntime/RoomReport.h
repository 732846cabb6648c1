#pragma once
// What the programs print about a room for the people and tests that watch them: the
// characters this peer has, with their network id, owner and position, and the room's join
// code once there is one.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Math.h"

namespace eng {
class Runtime;
}

namespace game {

struct CharacterReport {
  std::uint64_t id = 0;
  std::uint64_t owner = 0;
  eng::Vec3 position;
  bool mine = false;
  float health = 1;  // the character's health, 0..1
};

// The characters spawned on this peer, by network id.
std::vector<CharacterReport> ReportCharacters(eng::Runtime& rt);
// One line: "jogadores: 3 | 5@1 (10.00, 0.00, 20.00) vida 0.70 eu | ...".
std::string FormatCharacters(const std::vector<CharacterReport>& characters);
// Parses a line made by FormatCharacters (for tests reading a program's output).
std::optional<std::vector<CharacterReport>> ParseCharacters(const std::string& line);
// The join code of the online room this peer is in, or empty.
std::string RoomJoinCode(eng::Runtime& rt);

}  // namespace game
