#pragma once
// The scene's catalogue of holdable props; slot 0 is the phone. The first holder created
// becomes Instance and survives scene loads; any later one destroys itself.
#include <vector>

#include "engine/core/Object.h"
#include "game/Entities/Human/Player/Prop.h"

namespace game {

class PropHolder : public eng::Component {
 public:
  static PropHolder* Instance();

  std::vector<Prop> props;

  void Awake() override;
  void OnDestroy() override;
};

}  // namespace game
