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
  std::uint64_t vehicle = 0;  // the network id of the vehicle it sits in (0: on foot)
};

// The characters spawned on this peer, by network id.
std::vector<CharacterReport> ReportCharacters(eng::Runtime& rt);
// One line: "jogadores: 3 | 5@1 (10.00, 0.00, 20.00) vida 0.70 eu | 7@2 (3.00, 0.40, 8.00) vida 1.00
// em 12 | ...", where "em 12" names the vehicle a character sits in.
std::string FormatCharacters(const std::vector<CharacterReport>& characters);
// Parses a line made by FormatCharacters (for tests reading a program's output).
std::optional<std::vector<CharacterReport>> ParseCharacters(const std::string& line);
// The join code of the online room this peer is in, or empty.
std::string RoomJoinCode(eng::Runtime& rt);

}  // namespace game
