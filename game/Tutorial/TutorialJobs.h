#pragma once
// What the taxi and delivery jobs tell the tutorial: whether either app is on duty, and
// whether either has a job under way. The inventory's drink is not among them: the tutorial's
// drink steps wait until the shops' inventory answers them.
#include "game/Tutorial/TutorialController.h"

namespace game {

TutorialProgress JobsTutorialProgress();

}  // namespace game
