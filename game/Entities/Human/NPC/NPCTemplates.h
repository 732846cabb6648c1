#pragma once
// The NPC templates of a runtime: "Pedestrian" (a character body with its pedestrian and the
// palette look) and one template per taxi passenger, named after the passenger (a character
// body with its own colours; the taxi job adds the passenger's behaviour on the client that
// asked for it). The NPC content is loaded once per process and shared.
#include <memory>
#include <string>
#include <vector>

#include "game/Entities/Human/NPC/NPCSettings.h"

namespace eng {
class Content;
class Runtime;
}  // namespace eng

namespace game {

inline constexpr std::string_view kPedestrianTemplate = "Pedestrian";

// The content the NPC templates of `rt` were registered from, or none.
const NPCContent* NPCContentOf(eng::Runtime& rt);
// Registers the templates (needs the character templates' content registered first).
void RegisterNPCTemplates(eng::Runtime& rt, std::shared_ptr<const NPCContent> content);
// The passenger templates' names, in content order.
std::vector<std::string> PassengerTemplateNames(const NPCContent& content);

}  // namespace game
