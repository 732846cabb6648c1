#pragma once
// The clothing shop: a trigger volume in the world. When the local player's own character
// walks in, it cannot be hurt, it is placed on the volume's spot facing out, its state turns
// to CustomizingClothing, the camera stops following and looks at it from cameraPosition,
// the shop's screen opens and the shop's mark leaves the minimap. SaveAndExit() (the
// screen's button) undoes all of it and puts the character a metre in front of the volume.
// What was chosen is already stored: the wardrobe stores every change.
#include "engine/core/Object.h"
#include "engine/physics/PhysicsTypes.h"

namespace game {

class EntityController;

class ClothingShopBlip : public eng::Component, public eng::TriggerListener {
 public:
  eng::Ref<eng::Transform> cameraPosition;
  eng::Ref<eng::GameObject> clothingShopCanvas;  // none: the HUD's shop screen
  eng::Ref<eng::GameObject> blip;                // the minimap mark
  static constexpr float kExitDistance = 1.0f;

  // The shop the local player is in now, or none.
  static ClothingShopBlip* Current();
  bool Occupied() const { return static_cast<bool>(customer_); }
  EntityController* Customer() const { return customer_.Get(); }

  // Takes the local player's character in (what walking in does).
  void Enter(EntityController& character);
  void SaveAndExit();

  void OnTriggerEnter(eng::Collider& other) override;
  void FixedUpdate() override;
  void OnDestroy() override;

 private:
  eng::GameObject* Screen() const;
  eng::Ref<EntityController> customer_;
};

}  // namespace game
