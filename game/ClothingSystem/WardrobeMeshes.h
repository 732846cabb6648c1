#pragma once
// The low-poly meshes of the character's body and of every wardrobe shape, made from the
// skeleton's bind pose: tubes of elliptic rings along the spine, arms and legs, domes and
// patches over the head, boxes for feet, shoes and bags. Every vertex is skinned to one or two
// bones (blended across each joint), so the clothes bend with the body. Texture coordinates
// run around each tube (u, with the front at 0.5) and along it (v, from its lower or inner
// end), which is what the wardrobe's generated patterns are drawn for.
//
// Meshes depend only on the skeleton: they are made once per skeleton and shared by every
// character (and runtime) of the process.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Math.h"
#include "engine/render/Matrix4.h"

namespace eng {
class Mesh;
class Transform;
}  // namespace eng

namespace game {

// Tops map their torso into v 0..kWardrobeSleeveBand of the texture and their sleeves above.
inline constexpr float kWardrobeSleeveBand = 0.8f;

// The bones a wardrobe mesh is skinned to, with their bind pose in the character root's space.
struct WardrobeSkeleton {
  std::string name;
  std::vector<std::string> bones;
  std::vector<eng::Vec3> positions;
  std::vector<eng::Mat4> bindPoses;

  int Index(std::string_view bone) const;
  // The bone's position; throws std::runtime_error naming a missing bone.
  eng::Vec3 At(std::string_view bone) const;
  // From a built skeleton under `root` (the bones' current pose is taken as the bind pose).
  static WardrobeSkeleton FromBones(const eng::Transform& root, const std::vector<const eng::Transform*>& bones,
                                    std::string name);
};

// The shapes content may name ("TShirt", "Cap", ...), and the body's parts ("Body.Head",
// "Body.Torso", "Body.UpperArms", "Body.LowerArms", "Body.Hands", "Body.Legs", "Body.Feet").
bool IsWardrobeShape(std::string_view shape);
const std::vector<std::string>& WardrobeShapeNames();

// A new mesh of `shape` (an unknown shape: an empty mesh).
std::shared_ptr<eng::Mesh> BuildWardrobeMesh(std::string_view shape, const WardrobeSkeleton& skeleton);
// The same, made once per skeleton name and shape for the whole process.
std::shared_ptr<eng::Mesh> SharedWardrobeMesh(std::string_view shape, const WardrobeSkeleton& skeleton);

}  // namespace game
