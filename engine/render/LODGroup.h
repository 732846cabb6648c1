#pragma once
// Level-of-detail groups: level i is drawn while the object's height on screen, as a share
// of the screen height, is above the level's transition height (and below the previous
// level's); below the last level's height the object is not drawn at all.
#include <vector>

#include "engine/core/Object.h"
#include "engine/render/Renderer.h"

namespace eng {

class Camera;

struct LOD {
  float ScreenRelativeTransitionHeight = 0;  // 0..1, decreasing from level to level
  std::vector<Ref<Renderer>> Renderers;
};

class LODGroup : public Component {
 public:
  void Awake() override;

  // Levels are kept as given; heights are clamped to 0..1.
  void SetLODs(std::vector<LOD> levels);
  const std::vector<LOD>& GetLODs() const { return levels_; }
  int LodCount() const { return static_cast<int>(levels_.size()); }
  // Size of the object in its local space (the largest side of its box).
  float Size() const { return size_; }
  void SetSize(float s) { size_ = s > 0 ? s : 0.0f; }
  Vec3 LocalReferencePoint() const { return reference_; }
  void SetLocalReferencePoint(Vec3 p) { reference_ = p; }
  // Size and reference point from the renderers of every level.
  void RecalculateBounds();
  // Draws level `index` whatever the distance; -1 goes back to automatic choice.
  void ForceLOD(int index) { forced_ = index < -1 ? -1 : index; }
  int ForcedLOD() const { return forced_; }

  // The level drawn for this camera (-1: culled). `lodBias` > 1 keeps detail longer;
  // `maximumLodLevel` is the finest level allowed.
  int ActiveLevel(const Camera& camera, float lodBias = 1.0f, int maximumLodLevel = 0) const;
  // The object's height on screen as a share of the screen height, for `camera`.
  float RelativeScreenHeight(const Camera& camera, float lodBias = 1.0f) const;

 private:
  std::vector<LOD> levels_;
  float size_ = 1.0f;
  Vec3 reference_;
  int forced_ = -1;
};

}  // namespace eng
