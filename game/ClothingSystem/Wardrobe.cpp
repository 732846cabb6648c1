/*
 * Turns a bare character into one that can be dressed. AddWardrobeToTemplates stores the content
 * in a per-runtime slot and replaces each named template builder it finds with one that runs the
 * former builder first and BuildWardrobe after it. BuildWardrobe measures the skeleton, hangs one
 * child object per body part and one per catalogue piece under the root, and lists them in a
 * SkinCustomizationSystem. All the skinned meshes of a character use the same bone list.
 */
#include "game/ClothingSystem/Wardrobe.h"

#include <fmt/format.h>

#include "engine/anim/Skeleton.h"
#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"
#include "game/ClothingSystem/ClothingPiece.h"
#include "game/ClothingSystem/HumanBody.h"
#include "game/ClothingSystem/SkinCustomizationSystem.h"
#include "game/ClothingSystem/WardrobeMeshes.h"
#include "game/ClothingSystem/WardrobeTextures.h"
#include "game/Misc/CharacterLook.h"

namespace game {
namespace {

// Kept once per runtime. content stays null until AddWardrobeToTemplates sets it. The two
// materials are made by the first BuildWardrobe and reused after that, so the first wardrobe's
// skin colour holds for later characters too.
struct WardrobeSlot {
  std::shared_ptr<const WardrobeContent> content;
  std::shared_ptr<eng::Material> skin, face;
};

// The shape names are keys of the table in WardrobeMeshes.cpp; a name not found there would give
// an empty mesh instead of an error.
constexpr std::pair<BodyParts, const char*> kBody[] = {
    {BodyParts::Head, "Body.Head"},           {BodyParts::Torso, "Body.Torso"}, {BodyParts::UpperArms, "Body.UpperArms"},
    {BodyParts::LowerArms, "Body.LowerArms"}, {BodyParts::Hands, "Body.Hands"}, {BodyParts::Legs, "Body.Legs"},
    {BodyParts::Feet, "Body.Feet"}};

// The bone list must keep the order the mesh was built with, because its vertex weights and bind
// poses refer to bones by index.
eng::SkinnedMeshRenderer& Skinned(eng::GameObject& go, const std::shared_ptr<eng::Mesh>& mesh,
                                  const std::vector<eng::Ref<eng::Transform>>& bones, eng::Transform* rootBone) {
  eng::SkinnedMeshRenderer& r = go.AddComponent<eng::SkinnedMeshRenderer>();
  r.SetSharedMesh(mesh);
  r.SetBones(bones);
  r.SetRootBone(rootBone);
  return r;
}

}  // namespace

const WardrobeContent* WardrobeOf(eng::Runtime& rt) { return rt.Static<WardrobeSlot>().content.get(); }

void BuildWardrobe(eng::GameObject& root, const WardrobeContent& wardrobe) {
  eng::Runtime& rt = root.GetRuntime();
  eng::Skeleton* skeleton = root.GetComponentInChildren<eng::Skeleton>(true);
  if (!skeleton) {
    eng::Log::Error("wardrobe: '{}' has no skeleton to dress", root.Name());
    return;
  }
  // Both lists are filled in skeleton order, since index i has to mean the same bone to the mesh
  // (boneList) and to the renderer (bones).
  std::vector<const eng::Transform*> boneList;
  std::vector<eng::Ref<eng::Transform>> bones;
  for (int i = 0; i < skeleton->BoneCount(); ++i) {
    boneList.push_back(skeleton->Bone(i));
    bones.emplace_back(skeleton->Bone(i));
  }
  const WardrobeSkeleton ws = WardrobeSkeleton::FromBones(root.GetTransform(), boneList, skeleton->Desc().name);
  eng::Transform* hip = skeleton->Bone(0);

  WardrobeSlot& slot = rt.Static<WardrobeSlot>();
  if (!slot.skin) {
    slot.skin = eng::Material::Create("Lit", "Pele");
    slot.skin->SetColor(wardrobe.skin);
    slot.skin->SetFloat("_Smoothness", 0.25f);
    slot.face = eng::Material::Create("Lit", "Rosto");
    slot.face->SetMainTexture(eng::TextureRef(SharedFaceTexture(wardrobe.skin)));
    slot.face->SetFloat("_Smoothness", 0.25f);
  }

  // A peer that draws nothing (a headless host, a bot) keeps the parts and pieces, whose
  // rules the worn list follows, but no mesh, material or picture for them.
  const bool drawn = CharacterLooksDrawn(rt);
  SkinCustomizationSystem& system = root.AddComponent<SkinCustomizationSystem>();
  for (const auto& [part, shape] : kBody) {
    eng::GameObject& go = rt.CreateObject(fmt::format("Corpo {}", BodyPartName(part)), &root.GetTransform());
    go.SetLayer(root.Layer());
    if (drawn) {
      eng::SkinnedMeshRenderer& r = Skinned(go, SharedWardrobeMesh(shape, ws), bones, hip);
      r.SetSharedMaterial(part == BodyParts::Head ? slot.face : slot.skin);
    }
    HumanBody& body = go.AddComponent<HumanBody>();
    body.part = part;
    system.bodyParts.emplace_back(&body);
  }
  for (std::size_t i = 0; i < wardrobe.pieces.size(); ++i) {
    const WardrobePiece& entry = wardrobe.pieces[i];
    eng::GameObject& go = rt.CreateObject(fmt::format("Roupa {} {}", i, entry.name), &root.GetTransform());
    go.SetLayer(root.Layer());
    std::shared_ptr<eng::Material> material;
    if (drawn) {
      eng::SkinnedMeshRenderer& r = Skinned(go, SharedWardrobeMesh(entry.shape, ws), bones, hip);
      // Made anew for each character and piece, so a change of texture on one character leaves the
      // others as they are.
      material = eng::Material::Create("Lit", entry.name);
      material->SetFloat("_Smoothness", 0.15f);
      r.SetMaterials({material});
    }
    ClothingPiece& piece = go.AddComponent<ClothingPiece>();
    piece.id = static_cast<std::uint16_t>(i);
    piece.category = entry.category;
    piece.materialIndex = entry.materialIndex;
    piece.categoriesToDisable = entry.categoriesToDisable;
    piece.partsToDisable = entry.partsToDisable;
    // Points into the wardrobe's own vector, so the content must outlive the character; the
    // template's lambda holds a shared_ptr to it.
    piece.info = &entry;
    for (const WardrobeTexture& t : entry.textures) piece.textures.push_back(SharedWardrobeTexture(t));
    if (material && !piece.textures.empty()) material->SetMainTexture(eng::TextureRef(piece.textures.front()));
    // Every piece starts inactive, even those in initialClothing, which is only handed to the
    // system at the end.
    go.SetActive(false);
    system.pieces.emplace_back(&piece);
  }
  system.initialClothing = wardrobe.initialClothing;
}

void AddWardrobeToTemplates(eng::Runtime& rt, const std::vector<std::string>& templates,
                            std::shared_ptr<const WardrobeContent> wardrobe) {
  if (!wardrobe) return;
  rt.Static<WardrobeSlot>().content = wardrobe;
  for (const std::string& name : templates) {
    const eng::TemplateBuilder* existing = rt.Templates().Find(name);
    if (!existing) continue;
    // A copy, since the same name is registered again below and the wrapper has to call the former
    // builder, not itself.
    eng::TemplateBuilder inner = *existing;
    rt.Templates().Register(name, [inner, wardrobe](eng::GameObject& root) {
      inner(root);
      BuildWardrobe(root, *wardrobe);
    });
  }
}

}  // namespace game
