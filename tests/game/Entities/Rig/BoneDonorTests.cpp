// Clothing made for another skeleton takes the character's bones of the same names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/render/Renderer.h"
#include "game/Entities/Rig/BoneDonor.h"

namespace game::test {
namespace {

// Fits a jacket rigged to one skeleton onto another and checks the result after a single frame.
// The two bone chains share their first two names and differ in the third, so one run covers
// matched bones and one without a counterpart.
TEST(BoneDonor, DonorMeshTakesTheTargetBonesAndTheDonorGoes) {
  eng::Runtime rt;
  eng::Runtime::Scope scope(rt);
  // Each bone hangs under the one before it, and the result keeps the order of the names, so the
  // checks can pair bones by index.
  auto chain = [&](eng::GameObject& root, const std::vector<std::string>& names) {
    std::vector<eng::Transform*> out;
    eng::Transform* parent = &root.GetTransform();
    for (const std::string& n : names) {
      eng::GameObject& bone = rt.CreateObject(n, parent);
      bone.GetTransform().SetLocalPosition({0, 0.3f, 0});
      out.push_back(&bone.GetTransform());
      parent = out.back();
    }
    return out;
  };
  eng::GameObject& character = rt.CreateObject("Character");
  character.GetTransform().SetPositionAndRotation({5, 0, 2}, eng::Quat::Euler(0, 90, 0));
  const auto targetBones = chain(character, {"Hip", "spine01", "Neck"});
  eng::GameObject& donor = rt.CreateObject("JacketRig");
  const auto donorBones = chain(donor, {"Hip", "spine01", "Tail"});
  eng::GameObject& jacket = rt.CreateObject("Jacket", &donor.GetTransform());
  auto& mesh = jacket.AddComponent<eng::SkinnedMeshRenderer>();
  mesh.SetBones({donorBones[0], donorBones[1], donorBones[2]});
  mesh.SetRootBone(donorBones[0]);

  // Unlike the plain reference, this one can be asked after the frame whether the donor still
  // exists.
  eng::Ref<eng::GameObject> donorRef = &donor;
  rt.Build("Fitter", [&](eng::GameObject& go) {
    BoneDonor& fit = go.AddComponent<BoneDonor>();
    fit.m_TargetRig = &character.GetTransform();
    fit.m_DonorRig = &donor.GetTransform();
    fit.donorRenderer = &mesh;
  });
  rt.StepFrames(1, 1.0f / 60.0f);

  // The jacket began as a child of the donor, so it must change parent before the donor is
  // destroyed or it would go too.
  EXPECT_EQ(jacket.GetTransform().Parent(), &character.GetTransform());
  EXPECT_EQ(mesh.Bones()[0].Get(), targetBones[0]);
  EXPECT_EQ(mesh.Bones()[1].Get(), targetBones[1]);
  EXPECT_FALSE(mesh.Bones()[2].Get());  // the donor's own bone, gone with the donor
  EXPECT_EQ(mesh.RootBone(), targetBones[0]);
  EXPECT_FALSE(donorRef.Get());
}

}  // namespace
}  // namespace game::test
