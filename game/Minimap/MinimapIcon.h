#pragma once
// Marks an object on the minimap: add a MinimapIcon to it and set its sprite.
//
//   MinimapIcon& icon = go.AddComponent<MinimapIcon>();
//   icon.icon = "icon:destination";   // see MinimapSprites.h for the pictures there are
//   icon.willDissapear = false;       // stays on the map's edge while the object is off the map
//
// The icon is on the map while the component is enabled and its object active: it joins the
// registry when it starts (and when enabled again later) and leaves it when disabled or
// destroyed, so disabling the component alone hides it. The minimap mirrors the registry
// through OnIconsChanged; icons registered before the map exists are picked up when it is
// made. Set the fields before the component starts (the map reads them when it adds the
// icon, except the sprite, which it follows).
#include <string>
#include <vector>

#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "game/Minimap/MinimapController.h"

namespace game {

class MinimapIcon : public eng::Component {
 public:
  std::string icon;                // sprite id
  bool willDissapear = true;       // clipped at the map's edge (false: sticks to the edge)
  bool willTrackRotation = false;  // turns with its object's heading
  int priority = 0;                // reserved
  bool firstTime = true;           // until the component has started

  // Every registered icon of the runtime, in registration order.
  static const std::vector<eng::Ref<MinimapIcon>>& icons() { return Registry().icons; }
  // Raised with (removed, icon): removed false when the icon was added.
  static eng::Event<bool, MinimapIcon*>& OnIconsChanged() { return Registry().changed; }
  static void AddIcon(MinimapIcon& icon);
  static void RemoveIcon(MinimapIcon& icon);
  static bool IsRegistered(const MinimapIcon& icon);

  void Start() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  struct Registered {
    std::vector<eng::Ref<MinimapIcon>> icons;
    eng::Event<bool, MinimapIcon*> changed;
  };
  static Registered& Registry() { return eng::PerRuntime<Registered, MinimapIcon>(); }
};

}  // namespace game
