/*
 * Turns the city's plain data into live engine objects: mesh and box colliders, mesh renderers,
 * navigation sources, spot lights and empty marker objects. BeginPiece opens an object under the
 * root, the Add and Mark calls hang their results on it or on its children, and EndPiece closes
 * it. Ground, boxes, visuals, navigation and lamps each depend on a flag in the options and leave
 * no object or component behind when it is off; markers are made regardless. Materials are cached
 * by name across pieces, while pieces, lamps and markers are also remembered in lists.
 */
#include "game/Enviroment/City/CitySceneTarget.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/nav/NavMeshSource.h"
#include "engine/nav/NavMeshWorld.h"
#include "engine/physics/Collider.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"
#include "game/Enviroment/City/CityTextures.h"

namespace game {

using eng::GameObject;
using eng::Vec3;

namespace {

// Pedestrians planning over every area still prefer sidewalks to walking down the road.
constexpr float kRoadCostForWalkers = 4.0f;

}  // namespace

CitySceneTarget::CitySceneTarget(eng::Runtime& runtime, eng::Transform& root, CitySceneOptions options)
    : rt_(runtime), root_(root), options_(options) {}

CitySceneTarget::~CitySceneTarget() = default;

void CitySceneTarget::BeginPiece(const std::string& name) {
  piece_ = &rt_.CreateObject(name, &root_);
  pieces_.push_back(piece_);
}

// With the current piece cleared, geometry added before the next BeginPiece goes to a fresh "City
// piece" rather than to the one just closed.
void CitySceneTarget::EndPiece() { piece_ = nullptr; }

GameObject& CitySceneTarget::Piece() {
  if (!piece_) BeginPiece("City piece");  // a target used without BeginPiece still works
  return *piece_;
}

// Picks the object that carries a box and gives the box in that object's local space. Components
// here take a centre and a size but no rotation, so only a box at a multiple of 90 degrees can sit
// on the piece itself; another yaw needs a child that is turned instead. The piece is created
// without a pose of its own, so the box centre serves unchanged as its local centre.
GameObject& CitySceneTarget::HolderFor(const CityBox& box, Vec3& localCenter, Vec3& localSize) {
  const float yaw = eng::Repeat(box.YawDegrees, 360.0f);
  // The remainder can land just under 90 as well as just over 0, so both ends count as a right
  // angle. A yaw of -90 wraps to 270, which is 3 quarter turns, odd, so x and z swap; 180 is 2
  // turns and keeps the size.
  const float quarter = std::fmod(yaw, 90.0f);
  if (quarter < 1e-3f || quarter > 90.0f - 1e-3f) {
    // A right angle: the piece carries it, its size turned to match.
    const int turns = static_cast<int>(std::lround(yaw / 90.0f)) % 2;
    localCenter = box.Center;
    localSize = turns == 1 ? Vec3(box.Size.z, box.Size.y, box.Size.x) : box.Size;
    return Piece();
  }
  GameObject& child = rt_.CreateObject("Box", &Piece().GetTransform());
  child.GetTransform().SetLocalPositionAndRotation(box.Center, box.Rotation());
  localCenter = Vec3::Zero();
  localSize = box.Size;
  return child;
}

namespace {
// Colliders wider than this are cut into squares of kColliderTile (streets a kilometre long,
// the outskirts' ring): a handful of objects spanning the city would make every ray, shape
// cast and moving body's bounds update in the physics world visit most of its objects.
constexpr float kLongestCollider = 120.0f;
// Smaller than the limit above, so a mesh 110 metres wide stays whole while one of 130 is cut.
constexpr float kColliderTile = 100.0f;
}  // namespace

void CitySceneTarget::AddGroundMesh(const CityTriangles& triangles) {
  if (!options_.Physics) return;
  // The bounds start from the first vertex, not from zero: ground between x = 500 and x = 560 must
  // measure 60 metres, not 560. Without vertices the extent is 0 and the uncut branch is taken.
  float minX = 0, maxX = 0, minZ = 0, maxZ = 0;
  for (std::size_t i = 0; i < triangles.Vertices.size(); ++i) {
    const Vec3 v = triangles.Vertices[i];
    minX = i ? std::min(minX, v.x) : v.x;
    maxX = i ? std::max(maxX, v.x) : v.x;
    minZ = i ? std::min(minZ, v.z) : v.z;
    maxZ = i ? std::max(maxZ, v.z) : v.z;
  }
  if (std::max(maxX - minX, maxZ - minZ) <= kLongestCollider) {
    Piece().AddComponent<eng::MeshCollider>().SetMesh(triangles.Vertices, triangles.Indices);
    return;
  }
  for (const CityTriangles& tile : SplitIntoTiles(triangles, kColliderTile))
    rt_.CreateObject("Ground", &Piece().GetTransform())
        .AddComponent<eng::MeshCollider>()
        .SetMesh(tile.Vertices, tile.Indices);
}

// Only the plan size decides on cutting, so a tall narrow box stays whole. Each part finds its own
// holder, which means that a long box at an odd angle becomes several turned children.
void CitySceneTarget::AddStaticBox(const CityBox& box) {
  if (!options_.Physics) return;
  const float longest = std::max(box.Size.x, box.Size.z);
  for (const CityBox& part : longest > kLongestCollider ? SplitLongBox(box, kColliderTile) : std::vector<CityBox>{box}) {
    Vec3 centre, size;
    GameObject& holder = HolderFor(part, centre, size);
    auto& collider = holder.AddComponent<eng::BoxCollider>();
    collider.SetCenter(centre);
    collider.SetSize(size);
  }
}

// The name alone is the key: the first material seen under a name fixes colour, smoothness,
// picture and tiling for all later ones of that name. Materials that should look different
// therefore need different names.
std::shared_ptr<eng::Material> CitySceneTarget::MaterialFor(const CityMaterial& m) {
  auto it = materials_.find(m.Name);
  if (it != materials_.end()) return it->second;
  std::shared_ptr<eng::Material> material;
  if (m.Overlay) {
    // Darkens what lies under it by its vertex alpha; drawn after the opaque ground.
    material = eng::Material::Create("Unlit/Transparent", m.Name);
    material->SetColor({0, 0, 0, 1});
  } else {
    material = eng::Material::Create("Lit", m.Name);
    material->SetColor(m.Color);
    material->SetFloat("_Smoothness", m.Smoothness);
    // A textured surface shows its colour through its picture, which is painted in it.
    if (m.VertexTint) material->EnableKeyword(eng::kVertexTintKeyword);
    if (auto texture = CityTextureFor(m)) {
      material->SetColor(eng::Rgba::White());
      material->SetMainTexture(eng::TextureRef(std::shared_ptr<eng::Texture>(texture)));
      // Texture coordinates are in metres, so the scale is repeats per metre: a tile of 4 gives
      // 0.25, and an 8 metre edge shows the picture twice. The lower bound keeps a zero tile from
      // dividing by zero.
      material->SetMainTextureScale({1.0f / std::max(m.Tile.x, 1e-3f), 1.0f / std::max(m.Tile.y, 1e-3f)});
    }
  }
  materials_.emplace(m.Name, material);
  return material;
}

std::shared_ptr<eng::Material> CitySceneTarget::FindMaterial(const std::string& name) const {
  auto it = materials_.find(name);
  return it == materials_.end() ? nullptr : it->second;
}

void CitySceneTarget::AddVisualMesh(const CityVisualMesh& visual) {
  if (!options_.Render) return;
  auto mesh = std::make_shared<eng::Mesh>(Piece().Name());
  mesh->SetVertices(visual.Vertices);
  mesh->SetNormals(visual.Normals);
  mesh->SetUv(visual.Uv);
  // Colours are used only when there is one for each vertex.
  if (visual.Colors.size() == visual.Vertices.size()) mesh->SetColors(visual.Colors);
  std::vector<std::shared_ptr<eng::Material>> materials;
  // Counts accepted parts only, so that submesh n always pairs with materials[n]. If the second of
  // three parts is empty or refused, the third becomes submesh 1 with the second material slot.
  int sub = 0;
  for (const CityVisualMesh::Part& part : visual.Parts) {
    if (part.Indices.empty()) continue;
    if (!mesh->SetTriangles(part.Indices, sub)) {
      eng::Log::Error("city: piece '{}' has a broken mesh part '{}'", Piece().Name(), part.Material.Name);
      continue;
    }
    materials.push_back(MaterialFor(part.Material));
    ++sub;
  }
  if (sub == 0) return;
  mesh->SetSubMeshCount(sub);
  mesh->RecalculateBounds();
  // The piece draws its first mesh; further ones (its ground, details and solids are drawn
  // apart: only solids throw shadows, details are drawn only near) go on child objects.
  GameObject* holder = &Piece();
  if (holder->GetComponent<eng::MeshRenderer>())
    holder = &rt_.CreateObject(visual.CastShadows ? (visual.DrawDistance > 0 ? "Fixtures" : "Solids")
                                                  : (visual.DrawDistance > 0 ? "Details" : "Ground"),
                               &Piece().GetTransform());
  auto& renderer = holder->AddComponent<eng::MeshRenderer>(mesh);
  renderer.SetSharedMaterials(std::move(materials));
  renderer.SetShadowCasting(visual.CastShadows ? eng::ShadowCastingMode::On : eng::ShadowCastingMode::Off);
  renderer.SetDrawDistance(visual.DrawDistance);
}

// Walkable is built into the engine; other areas are looked up by name and defined on first use.
// The cost is given only at that moment, so an area that already exists under the name keeps the
// cost it has.
int CitySceneTarget::NavAreaIndex(CityNavArea area) {
  if (area == CityNavArea::Walkable) return eng::NavAreas::kWalkable;
  eng::NavAreas& areas = eng::NavMeshWorld::Of(rt_).Areas();
  const char* name = CityNavAreaName(area);
  const int existing = areas.GetAreaFromName(name);
  if (existing >= 0) return existing;
  return areas.Define(name, area == CityNavArea::Road ? kRoadCostForWalkers : 1.0f);
}

void CitySceneTarget::AddNavTriangles(const CityTriangles& triangles, CityNavArea area) {
  if (!options_.Navigation) return;
  auto& source = Piece().AddComponent<eng::NavMeshSource>();
  source.Shape = eng::NavMeshSource::SourceShape::Mesh;
  source.Vertices = triangles.Vertices;
  source.Indices.assign(triangles.Indices.begin(), triangles.Indices.end());
  source.Area = NavAreaIndex(area);
}

// Shares the holder rule with the colliders, so the piece itself can gather many sources, one for
// each right-angled box.
void CitySceneTarget::AddNavObstacle(const CityBox& box) {
  if (!options_.Navigation) return;
  Vec3 centre, size;
  GameObject& holder = HolderFor(box, centre, size);
  auto& source = holder.AddComponent<eng::NavMeshSource>();
  source.Shape = eng::NavMeshSource::SourceShape::Box;
  source.Center = centre;
  source.Size = size;
  source.Area = eng::NavAreas::kNotWalkable;
}

void CitySceneTarget::MarkNavArea(const CityBox& volume, CityNavArea area) {
  if (!options_.Navigation) return;
  Vec3 centre, size;
  GameObject& holder = HolderFor(volume, centre, size);
  auto& mark = holder.AddComponent<eng::NavMeshAreaVolume>();
  mark.Center = centre;
  mark.Size = size;
  mark.Area = NavAreaIndex(area);
}

// The yaw direction serves as the up vector because the light looks straight down, where the
// world's up would be parallel to the view and leave the turn undefined. OnLamp runs last, when
// the light is set up and listed.
void CitySceneTarget::AddLamp(const CityLamp& lamp, const CityLook& look) {
  if (!options_.Lights) return;
  GameObject& go = rt_.CreateObject("Lamp", &Piece().GetTransform());
  // The head shines straight down onto the road's edge.
  go.GetTransform().SetLocalPositionAndRotation(lamp.Light, eng::Quat::LookRotation(Vec3::Down(), YawDirection(lamp.YawDegrees)));
  auto& light = go.AddComponent<eng::Light>(eng::LightType::Spot);
  light.SetColor(look.LampColor);
  light.SetIntensity(look.LampIntensity);
  light.SetRange(look.LampRange);
  light.SetSpotAngle(look.LampSpotAngle);
  light.SetEnabled(false);  // dark by day; the lighting switches lamps near the player
  lamps_.push_back(&go);
  if (OnLamp) OnLamp(go, lamp);
}

void CitySceneTarget::AddMarker(const CityMarker& marker) {
  GameObject& go = rt_.CreateObject(marker.Name, &Piece().GetTransform());
  go.GetTransform().SetLocalPositionAndRotation(marker.Pose.Position, marker.Pose.Rotation());
  markers_.push_back(&go);
  if (OnMarker) OnMarker(go, marker);
}

}  // namespace game
