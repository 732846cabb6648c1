#pragma once
// The build target that makes the city out of scene objects: one object per piece under a
// root, carrying static colliders (physics), mesh renderers with shared materials and lamp
// lights (render), and navigation sources (nav). Each engine module can be left out, so a
// host can skip what it does not need; the render model is plain data, so the same world is
// built headless.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Object.h"
#include "game/Enviroment/City/CityBuildTarget.h"

namespace eng {
class Material;
class Runtime;
class Transform;
}  // namespace eng

namespace game {

struct CitySceneOptions {
  bool Physics = true;     // static colliders on layer "Default"
  bool Render = true;      // mesh renderers and materials
  bool Lights = true;      // a light per street lamp, off until the lighting switches it
  bool Navigation = true;  // navigation sources and area volumes on the pieces
};

class CitySceneTarget final : public CityBuildTarget {
 public:
  CitySceneTarget(eng::Runtime& runtime, eng::Transform& root, CitySceneOptions options = {});
  ~CitySceneTarget() override;

  void BeginPiece(const std::string& name) override;
  void EndPiece() override;
  void AddGroundMesh(const CityTriangles& triangles) override;
  void AddStaticBox(const CityBox& box) override;
  void AddVisualMesh(const CityVisualMesh& mesh) override;
  void AddNavTriangles(const CityTriangles& triangles, CityNavArea area) override;
  void AddNavObstacle(const CityBox& box) override;
  void MarkNavArea(const CityBox& volume, CityNavArea area) override;
  void AddLamp(const CityLamp& lamp, const CityLook& look) override;
  void AddMarker(const CityMarker& marker) override;

  // Called for every lamp object and marker object as it is made, so that gameplay can add
  // its own components (the lamp culling, safe zones, shop triggers).
  std::function<void(eng::GameObject&, const CityLamp&)> OnLamp;
  std::function<void(eng::GameObject&, const CityMarker&)> OnMarker;

  const std::vector<eng::Ref<eng::GameObject>>& Pieces() const { return pieces_; }
  const std::vector<eng::Ref<eng::GameObject>>& Lamps() const { return lamps_; }
  const std::vector<eng::Ref<eng::GameObject>>& Markers() const { return markers_; }
  // The shared material of a name ("City/Asphalt", "City/Facade/#F2C94C"), or null.
  std::shared_ptr<eng::Material> FindMaterial(const std::string& name) const;
  const std::map<std::string, std::shared_ptr<eng::Material>>& Materials() const { return materials_; }

 private:
  eng::GameObject& Piece();
  // An object for something turned by a yaw that is not a right angle; the piece itself
  // otherwise (with the box's size turned to match).
  eng::GameObject& HolderFor(const CityBox& box, eng::Vec3& localCenter, eng::Vec3& localSize);
  std::shared_ptr<eng::Material> MaterialFor(const CityMaterial& m);
  int NavAreaIndex(CityNavArea area);

  eng::Runtime& rt_;
  eng::Transform& root_;
  CitySceneOptions options_;
  eng::GameObject* piece_ = nullptr;
  std::vector<eng::Ref<eng::GameObject>> pieces_, lamps_, markers_;
  std::map<std::string, std::shared_ptr<eng::Material>> materials_;
};

}  // namespace game
