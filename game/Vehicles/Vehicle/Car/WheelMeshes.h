#pragma once
// The wheel list's object templates: a rim style (a hub, a barrel and its face of spokes, a
// disc or a mesh) and the tyre, each at four levels of detail (the object's own renderer,
// then its children 0..2). Wheels spin about their X axis and face +X (a left wheel is turned
// half round). At scale 1 they fit a 14-inch rim; the tyre's blend shape 0 lowers its profile
// (weight 0..100 = the profile).
#include <string>

namespace eng {
class Runtime;
}

namespace game {

struct WheelModelSettings;
struct TireSettings;

void RegisterWheelTemplate(eng::Runtime& rt, const std::string& name, const WheelModelSettings& model,
                           const TireSettings& tire);
void RegisterTireTemplate(eng::Runtime& rt, const std::string& name, const TireSettings& tire);

}  // namespace game
