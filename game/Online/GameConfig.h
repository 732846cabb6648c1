#pragma once

#include <cstdint>
#include <string_view>

namespace game {

// Whether the room runs on this device alone or is published online.
enum class GameType : int32_t {
    Singleplayer = 0,
    Multiplayer = 1,
};

// The room's rules. Only FreeMode and RoleplayMode are ever chosen; the other two values are
// kept so stored numbers and names stay stable.
enum class GameMode : int32_t {
    FreeMode = 0,
    RoleplayMode = 1,
    DeathMatch = 2,
    BattleRoyale = 3,
};

// The configuration of the current room, read by everything that depends on the mode through
// ServerInstanceManager::Instance()->config.
struct GameConfig {
    // Qualified so the field names may repeat the type names, as the rest of the game reads them.
    ::game::GameType GameType = ::game::GameType::Singleplayer;
    ::game::GameMode GameMode = ::game::GameMode::FreeMode;
};

// The enumeration's own name ("FreeMode", "RoleplayMode", ...): the suffix of role-play stored
// keys and of a personal vehicle's save path.
constexpr std::string_view GameModeName(GameMode mode) {
    switch (mode) {
        case GameMode::FreeMode: return "FreeMode";
        case GameMode::RoleplayMode: return "RoleplayMode";
        case GameMode::DeathMatch: return "DeathMatch";
        case GameMode::BattleRoyale: return "BattleRoyale";
    }
    return "FreeMode";
}

}  // namespace game
