#pragma once
// The name plate floating over other players' characters: the player's replicated name and,
// while passive mode is on, the "Ghost" mark. Nobody sees a plate over their own character.
#include <string>

#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "engine/core/Transform.h"

namespace game {

class EntityController;
class Player;

class NamePlateConfig : public eng::Component {
 public:
  // Object template of the plate: a text element and a child named "Ghost".
  std::string namePlateTemplate = "NamePlate";
  eng::Ref<eng::GameObject> plate;
  eng::Ref<Player> player;
  eng::Ref<eng::Transform> plateTransform;
  eng::Ref<eng::GameObject> ghost;

  static constexpr float kHeight = 2.5f;  // metres above the character

  void Start() override;
  void LateUpdate() override;
  void OnDestroy() override;

 private:
  void ShowName();
  void ShowGhost();

  eng::Ref<EntityController> e_;
  eng::ListenerId destroyedListener_ = 0, nameListener_ = 0, passiveListener_ = 0;
};

}  // namespace game
