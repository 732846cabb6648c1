#pragma once
// Where the game keeps its files on this device.
#include <filesystem>
#include <string_view>
#include <system_error>

namespace eng {

// The game's folder inside the per-user data folder.
inline constexpr std::string_view kGameFolderName = "CidadeOnline";

// $XDG_DATA_HOME/CidadeOnline, or ~/.local/share/CidadeOnline when XDG_DATA_HOME is unset or
// not absolute (as the XDG rules ask). HOME comes from the environment, then the password
// database. Empty when neither gives an absolute home.
std::filesystem::path DefaultDataFolder();

// Creates `folder` and any missing parents with mode 0700 (parents that exist keep theirs);
// `folder` itself, when it is ours and open to other users, is closed to them.
bool EnsurePrivateFolder(const std::filesystem::path& folder, std::error_code& error);

}  // namespace eng
