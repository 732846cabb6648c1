#pragma once
// The character's emotes as the on-foot screen sees them. The emote system implements it.
#include "engine/net/NetworkBehaviour.h"

namespace game {

class EmoteController : public eng::NetworkBehaviour {
 public:
  // The replicated selected emote, -1 for none.
  virtual int SelectedEmote() const = 0;
  // Selects emote `value`, or stops the emote (-1).
  virtual void SelectEmote(int value) = 0;
};

}  // namespace game
