#pragma once
// The world's generated sound loops (made once per process): rain, the day's city murmur
// with birds, and the night's crickets. Each loops without a click.
#include <memory>

namespace eng {
class AudioClip;
}

namespace game {

std::shared_ptr<eng::AudioClip> RainClip();
std::shared_ptr<eng::AudioClip> DayBedClip();
std::shared_ptr<eng::AudioClip> NightBedClip();

}  // namespace game
