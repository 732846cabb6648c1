#pragma once
// The HUD's minimap corner (top left): a dark frame, the map picture of the runtime's city
// (made or read back from the data folder, see TakeMapPicture.h) shown about 130 m across,
// and its icons. Without a city the frame shows plain ground and the icons alone.
#include "engine/core/Object.h"

namespace eng {
class Runtime;
class RectTransform;
}  // namespace eng

namespace game {

class MinimapController;

struct MinimapHud {
  MinimapController* controller = nullptr;
  eng::GameObject* frame = nullptr;  // the masked square the map is seen through
};

// Display units of the HUD per metre of ground on the minimap.
inline constexpr float kMinimapUnitsPerMetre = 2.4f;
inline constexpr float kMinimapFrameSize = 320;
inline constexpr float kMinimapIconSize = 40;
// The whole corner: the frame with its border, and its distance from the screen's corner.
inline constexpr float kMinimapOuterSize = kMinimapFrameSize + 24;
inline constexpr float kMinimapMargin = 36;

MinimapHud BuildMinimapHud(eng::Runtime& rt, eng::GameObject& hud);

}  // namespace game
