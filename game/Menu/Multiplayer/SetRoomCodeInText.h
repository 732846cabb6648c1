#pragma once
// The in-room label with the room's join code, for the host to read out to friends. A room
// without one (offline) says so instead of showing an empty code.
#include "engine/core/Object.h"
#include "engine/ui/Graphic.h"
#include "game/Menu/MenuLanguage.h"

namespace game {

class SetRoomCodeInText final : public eng::Component {
 public:
  MenuTexts CodigoDaSala;  // the label before the code
  MenuTexts NoCode;        // shown instead in a room without one (offline)
  eng::Ref<eng::Text> text;  // when unset, the Text on this object

  void OnEnable() override;
};

}  // namespace game
