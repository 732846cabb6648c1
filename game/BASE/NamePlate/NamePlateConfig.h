#pragma once
// The name plate over other players' characters: the player's replicated name and, while
// passive mode is on, the "Ghost" mark. Nobody sees a plate over their own character.
//
// Plates are screen elements on one canvas of their own (NamePlateLayer), placed once per
// frame after every update (the camera included) at the point just over the character's
// head, upright and facing the viewer, sized and faded by NamePlateLayout.
#include <string>
#include <vector>

#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/core/Transform.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "game/BASE/NamePlate/NamePlateLayout.h"

namespace eng {
class Runtime;
}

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

  // The plate stands this far over the head (the rig's head bone; without a rig, over the
  // character's feet by FallbackHeight).
  static constexpr float kOverHead = 0.3f;
  static constexpr float kFallbackHeight = 2.0f;

  // The point the plate stands on this frame.
  eng::Vec3 Anchor() const;
  // The name's text element on the plate.
  eng::Text* NameText() const;
  // The opacity shown now (eased towards what the layout wants).
  float ShownAlpha() const { return alpha_; }

  void Start() override;
  void OnDestroy() override;

 private:
  friend class NamePlateLayer;
  void ShowName();
  void ShowGhost();

  eng::Ref<EntityController> e_;
  eng::Ref<eng::Text> nameText_;
  eng::Ref<eng::CanvasGroup> group_;
  float alpha_ = 0;
  eng::ListenerId destroyedListener_ = 0, nameListener_ = 0, passiveListener_ = 0;
};

// The plates' canvas, one per runtime (in the active scene, under the HUD), and the pass that
// places every plate once a frame, at the end of it.
class NamePlateLayer final : public eng::Component {
 public:
  NamePlateLook look;
  // Opacity change per second while a plate fades in or out.
  float FadeRate = 6;

  // The runtime's layer, made on first use.
  static NamePlateLayer& Of(eng::Runtime& rt);

  void Add(NamePlateConfig* plate);
  void Remove(NamePlateConfig* plate);
  // Places every plate for the current camera and screen (what each frame's end runs).
  void PlaceAll(float seconds);

  void Start() override;
  void OnDestroy() override;

 private:
  eng::Routine EveryFrameEnd();
  std::vector<eng::Ref<NamePlateConfig>> plates_;
};

// The game's plate: a dark rounded box with the name in bold white, and the passive-mode
// line ("Ghost") over it.
void RegisterNamePlateTemplate(eng::Runtime& rt, const std::string& name = "NamePlate");

}  // namespace game
