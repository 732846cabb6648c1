// Animator update for a crowd: 300 characters on the game's skeleton, each with a 2D
// locomotion blend tree on the base layer and a masked upper-body layer over it, root motion
// on. Clips carry rotation curves on the bones they move, as authored clips do.
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "engine/anim/AnimationLibrary.h"
#include "engine/anim/Animator.h"
#include "engine/anim/Skeleton.h"
#include "engine/core/Log.h"
#include "engine/core/Runtime.h"

namespace {

using namespace eng;

constexpr int kCharacters = 300;
constexpr float kFrame = 1.0f / 60.0f;

// Makes a clip in which each listed bone swings there and back once. The first and last keys are
// equal, so the pose doesn't jump when the clip repeats.
std::shared_ptr<AnimationClip> Clip(const char* name, float length, Vec3 velocity, const std::vector<const char*>& bones,
                                    float swing) {
  auto clip = AnimationClip::Make(name, length, true, velocity);
  for (size_t i = 0; i < bones.size(); ++i) {
    BoneCurve c;
    c.bone = bones[i];
    c.rotation = BoneCurve::Rotation::Euler;
    // Each bone swings a tenth of the base amount further than the one before: with swing 20, the
    // first bone gets 20 and the sixth gets 30. No two bones of a clip share the same curve.
    const float a = swing * (1.0f + 0.1f * static_cast<float>(i));
    c.rotationCurves[0] = Curve({{0, -a}, {length * 0.5f, a}, {length, -a}});
    c.rotationCurves[1] = Curve::Constant(0);
    c.rotationCurves[2] = Curve({{0, a * 0.2f}, {length * 0.5f, -a * 0.2f}, {length, a * 0.2f}});
    clip->bones.push_back(std::move(c));
  }
  clip->AddEvent(0.25f, "FootStep", "left");
  clip->AddEvent(0.75f, "FootStep", "right");
  return clip;
}

// Builds the one controller that the whole crowd shares. Six bones appear in both lists, so both
// layers have curves for them, while the hands are moved by the upper-body clip alone.
std::shared_ptr<AnimatorController> Controller() {
  const std::vector<const char*> body = {"Hip",     "spine01",  "spine02",   "spine03",    "Neck",
                                         "HeadT",   "LeftArm",  "LeftForeArm", "RightArm", "RightForeArm",
                                         "LeftUpLeg", "LeftLeg", "LeftFoot",  "RightUpLeg", "RightLeg"};
  const std::vector<const char*> upper = {"spine02", "spine03", "LeftArm", "LeftForeArm", "LeftHand",
                                          "RightArm", "RightForeArm", "RightHand"};
  auto c = std::make_shared<AnimatorController>();
  c->name = "Crowd";
  c->parameters = {{"XVelocity", 0, AnimatorParameterType::Float}, {"YVelocity", 0, AnimatorParameterType::Float}};
  auto tree = std::make_shared<BlendTree>();
  tree->type = BlendTreeType::FreeformDirectional2D;
  // These are positions in the parameters list above, 0 for XVelocity and 1 for YVelocity, so
  // reordering that list would swap the axes of the blend.
  tree->parameterX = 0;
  tree->parameterY = 1;
  struct Child {
    const char* name;
    Vec2 pos;
    Vec3 velocity;
  };
  // Positions are in parameter space, not in metres per second: Run sits at (0, 1) but its root
  // moves at 4. Crowd sets its parameters on the scale of these positions.
  for (const Child& ch : {Child{"Idle", {0, 0}, {}}, Child{"Walk", {0, 0.5f}, {0, 0, 1.5f}}, Child{"Run", {0, 1}, {0, 0, 4}},
                          Child{"Back", {0, -0.5f}, {0, 0, -1.2f}}, Child{"Left", {-0.5f, 0}, {-1.2f, 0, 0}},
                          Child{"Right", {0.5f, 0}, {1.2f, 0, 0}}}) {
    BlendTreeChild child;
    child.motion.clip = c->AddClip(Clip(ch.name, 1.0f, ch.velocity, body, 20));
    child.position = ch.pos;
    tree->children.push_back(child);
  }
  AnimatorLayer base;
  base.name = "Base";
  AnimatorState loco;
  loco.name = "Locomotion";
  loco.tag = "Movement";
  loco.motion.tree = tree;
  // States and layers are copied in, so each must be filled before it is pushed; later changes to
  // the local would be lost.
  base.states.push_back(loco);
  c->layers.push_back(base);

  AnimatorLayer arms;
  arms.name = "UpperBody";
  // A half weight makes the layer a real mix with the base pose rather than a full replacement or
  // nothing.
  arms.defaultWeight = 0.5f;
  arms.hasMask = true;
  arms.maskBones = {"spine02"};
  AnimatorState hold;
  hold.name = "Hold";
  hold.motion.clip = c->AddClip(Clip("Hold", 2.0f, {}, upper, 10));
  arms.states.push_back(hold);
  c->layers.push_back(arms);
  c->Finalize();
  return c;
}

// The runtime owns the characters and animators holds plain pointers into it, so they are valid
// only as long as the Crowd. The controller and skeleton are made once and used by all 300.
struct Crowd {
  Runtime rt;
  std::vector<Animator*> animators;
  Crowd(bool culled) {
    Log::SetEcho(false);
    auto controller = Controller();
    AnimationLibrary lib;
    lib.LoadSkeletonFile(std::string(ENG_CONTENT_DIR) + "/anim/skeletons/humanoid.json");
    auto skeleton = lib.Skeleton("Humanoid");
    for (int i = 0; i < kCharacters; ++i) {
      GameObject& go = rt.CreateObject("Character");
      // A grid 20 wide with 2 units between neighbours: character 45 is in column 5 of row 2, at x
      // 10 and z 4.
      go.GetTransform().SetPosition({static_cast<float>(i % 20) * 2, 0, static_cast<float>(i / 20) * 2});
      Skeleton::Build(go, skeleton);
      Animator& a = go.AddComponent<Animator>();
      a.SetRuntimeAnimatorController(controller);
      a.SetApplyRootMotion(true);
      // Both values come from i % 5, giving five different blends of 60 characters each. Character
      // 7 gets (0, 0.5), exactly on Walk, while character 5 gets (-0.4, 0), between Idle and Left.
      a.SetFloat("XVelocity", 0.4f * static_cast<float>((i % 5) - 2) / 2);
      a.SetFloat("YVelocity", 0.25f * static_cast<float>(i % 5));
      // Handlers for the footsteps, as the game's sound code would add.
      a.AddEventHandler("FootStep", [](const AnimationEventInfo&) {});
      if (culled) {
        a.SetCullingMode(AnimatorCullingMode::CullUpdateTransforms);
        // Visibility is set by hand because nothing in this benchmark draws the characters.
        a.SetVisible(false);
      }
      animators.push_back(&a);
    }
  }
};

// The animators alone: states, blend, events, root motion, pose written to 20 bones each.
void BM_Animator300_TwoLayers(benchmark::State& state) {
  // Built before the loop, so loading the skeleton and creating the objects isn't timed.
  Crowd crowd(false);
  for (auto _ : state)
    for (Animator* a : crowd.animators) a->Evaluate(kFrame);
  state.counters["characters"] = kCharacters;
  // Inverting the rate gives seconds per character, which the console prints with an SI prefix: 3
  // ms for an iteration is 0.003 / 300 = 0.00001, shown as 10u.
  state.counters["us_per_character"] =
      benchmark::Counter(kCharacters, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Animator300_TwoLayers)->Unit(benchmark::kMillisecond);

// Off screen (CullUpdateTransforms): the state machine, events and root motion only, what a
// headless host pays.
void BM_Animator300_Culled(benchmark::State& state) {
  // Apart from the culling the crowd is the same as in the benchmark above, so the difference
  // between the two is what culling saves.
  Crowd crowd(true);
  for (auto _ : state)
    for (Animator* a : crowd.animators) a->Evaluate(kFrame);
  state.counters["characters"] = kCharacters;
}
BENCHMARK(BM_Animator300_Culled)->Unit(benchmark::kMillisecond);

// A whole runtime frame with the 300 animators updating in it.
void BM_RuntimeFrame300(benchmark::State& state) {
  Crowd crowd(false);
  // Step drives the animators itself, so Evaluate isn't called here. The crowd matches the first
  // benchmark, and the extra time is what the runtime adds around the animators.
  for (auto _ : state) crowd.rt.Step(kFrame);
  state.counters["characters"] = kCharacters;
}
BENCHMARK(BM_RuntimeFrame300)->Unit(benchmark::kMillisecond);

}  // namespace
