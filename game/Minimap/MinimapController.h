#pragma once
// The minimap of the HUD: the city's picture seen from above, moved under a fixed centre so
// that the tracked object (the local player's character) stays in the middle, turned so
// that the view's horizontal looking direction points up (a frame late), with an icon for every
// registered MinimapIcon. Icons that vanish are clipped by the map's frame; the others stick
// to the edge of the icon area in the direction of their object.
//
// Units: `size` world metres span the picture's width, which `map` shows `map` width
// display units wide, so k = map width / size display units make a metre (times `zoom`).
// One pass per frame, at the end of the frame.
#include <string>
#include <unordered_map>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"

namespace eng {
class Image;
class RectTransform;
}  // namespace eng

namespace game {

class MinimapIcon;

struct MinimapIconStruct {
  eng::Ref<MinimapIcon> minimapIcon;
  eng::Ref<eng::RectTransform> icon;  // its image on the map
  bool operator==(const MinimapIconStruct& o) const { return minimapIcon == o.minimapIcon; }
};

class MinimapController final : public eng::Component {
 public:
  // The transform kept at the map's centre (the local player's character).
  static eng::Ref<eng::Transform>& objectToTrack() { return eng::PerRuntime<eng::Ref<eng::Transform>, TrackTag>(); }
  // The map's current rotation (degrees, counter-clockwise on screen).
  static float& rotation() { return eng::PerRuntime<float, RotationTag>(); }

  std::string minimapImg;             // the map picture's sprite id
  eng::Ref<eng::RectTransform> map;   // shows the picture (moved, scaled, turned)
  eng::Ref<eng::RectTransform> img;   // the icons' parent; its size bounds the edge icons
  eng::Vec2 middlePos;                // world (x, z) of the picture's centre
  eng::Vec2 offset;
  float size = 200;                   // world metres across the picture
  float zoom = 1;
  static constexpr float kDefaultIconSize = 25;
  float iconSize = kDefaultIconSize;  // display units
  bool willRotate = true;
  bool centerInTarget = true;
  eng::Vec3 cameraD;                  // the camera's horizontal direction of the last pass
  eng::Ref<eng::RectTransform> north; // optional: a marker kept on the edge towards north

  // The icon images by their component.
  const std::unordered_map<const MinimapIcon*, MinimapIconStruct>& Icons() const { return icons_; }
  void AddIcon(MinimapIcon& icon);
  void OnIconsChanged(bool removed, MinimapIcon* icon);

  // Where segments a1-a2 and b1-b2 cross, or (0, 0) when they are parallel or do not meet
  // within both.
  static eng::Vec2 Intersects(eng::Vec2 a1, eng::Vec2 a2, eng::Vec2 b1, eng::Vec2 b2);
  // The display position of an icon whose unclipped position is v: v itself when it
  // vanishes at the edge or lies inside the icon area (half sizes w, h), else the point
  // where the line from the centre leaves the area.
  static eng::Vec2 EdgePosition(eng::Vec2 v, float w, float h);

  // One pass (what the routine does at the end of every frame).
  void Pass();

  void Awake() override;
  void Start() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  struct TrackTag {};
  struct RotationTag {};
  // Shows the picture and adds an image for every icon registered so far.
  void SetUp();
  eng::Routine UpdateRoutine();
  void RemoveImage(const MinimapIcon* icon);

  std::unordered_map<const MinimapIcon*, MinimapIconStruct> icons_;
  eng::ListenerId listener_ = 0;
  eng::RoutineHandle routine_;
  bool loggedError_ = false;
};

}  // namespace game
