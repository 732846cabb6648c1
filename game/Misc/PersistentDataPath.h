#pragma once
// A debug text that shows the application's data folder (where the stored settings and the
// map picture live), for testers reading a device's files.
#include "engine/core/Object.h"

namespace game {

class PersistentDataPath final : public eng::Component {
 public:
  void Start() override;
};

}  // namespace game
