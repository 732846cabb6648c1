#pragma once
// A menu panel: while it is shown its own objects are up and the ad banner is hidden; when
// it goes away its objects go with it and the banner comes back.
#include <vector>

#include "engine/core/Object.h"

namespace game {

class MenuController final : public eng::Component {
 public:
  eng::Ref<eng::GameObject> banner;
  eng::Ref<eng::GameObject> firstOption;
  std::vector<eng::Ref<eng::GameObject>> Disable;
  std::vector<eng::Ref<eng::GameObject>> Enable;

  void OnEnable() override;
  void OnDisable() override;
};

}  // namespace game
