#pragma once
// A component that exists only on the owner's copy of its network object: on every other
// peer it removes itself at start. Owner-only components derive from it (a derived Start()
// calls this one first and stops if the component is being removed).
#include "engine/net/NetworkBehaviour.h"

namespace game {

class OwnerComponent : public eng::NetworkBehaviour {
 public:
  void Start() override;
};

}  // namespace game
