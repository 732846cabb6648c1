// Loading clips, controllers, overrides and skeletons from content, and refusing bad files
// with the file and field named.
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

#include "AnimTestUtil.h"
#include "engine/anim/AnimJson.h"
#include "engine/anim/AnimationLibrary.h"

namespace eng {
namespace {

using nlohmann::json;

// Reads a few values from each part of the shared fixture, so a loader that drops a field is
// caught here and not in a test of playback.
TEST(AnimContent, FixtureControllerLoadsWithItsGraph) {
  const auto c = animtest::Human();
  ASSERT_TRUE(c);
  const AnimatorController& g = c->Graph();
  EXPECT_EQ(g.layers.size(), 3u);
  // The lookup returns the index into layers, which is why layers[2] on the next line is the same
  // Phone layer.
  EXPECT_EQ(g.FindLayer("Phone"), 2);
  EXPECT_TRUE(g.layers[2].hasMask);
  EXPECT_TRUE(g.layers[0].ikPass);
  EXPECT_FLOAT_EQ(g.layers[1].defaultWeight, 0.0f);
  const AnimatorState& loco = g.layers[0].states[static_cast<size_t>(g.layers[0].FindState("Locomotion"))];
  ASSERT_TRUE(loco.motion.tree);
  EXPECT_EQ(loco.motion.tree->children.size(), 6u);
  EXPECT_EQ(loco.tag, "Movement");
  EXPECT_EQ(g.layers[0].anyStateTransitions.size(), 2u);
  // The graph names a slot and the controller turns the slot into a clip, so this goes through
  // both steps.
  const AnimationClip* walk = c->Clip(g.FindClipSlot("Walk"));
  ASSERT_TRUE(walk);
  ASSERT_EQ(walk->events.size(), 2u);
  // An event can carry a string, a float or an int; Walk, Withdraw and Sit each check one of them.
  EXPECT_EQ(walk->events[1].stringParameter, "right");
  const auto withdraw = animtest::Library().Clip("Withdraw");
  EXPECT_FLOAT_EQ(withdraw->events[1].floatParameter, 0.25f);
  EXPECT_EQ(animtest::Library().Clip("Sit")->events[0].intParameter, 1);
}

// Builds a fresh document on each call, so an edit made for one case can't leak into the next.
// State A has the clip and the transition, B the blend tree, and there is one Float and one Bool
// parameter, which gives each edit below something to break.
json BaseController() {
  return json::parse(R"({
    "name": "Bad",
    "parameters": [{"name": "F", "type": "Float"}, {"name": "B", "type": "Bool"}],
    "layers": [{"name": "Base", "states": [
      {"name": "A", "clip": "Idle", "transitions": [{"to": "B", "conditions": [{"parameter": "B", "mode": "If"}]}]},
      {"name": "B", "blendTree": {"type": "Simple1D", "parameter": "F",
                                  "children": [{"clip": "Walk", "threshold": 0}, {"clip": "Run", "threshold": 1}]}}]}]})");
}

// Each case breaks the good controller in one place; the error names that place.
TEST(AnimContent, BadControllersNameTheFieldAtFault) {
  // A plain function pointer is enough for edit because the lambdas capture nothing. The message
  // is a part of the expected error, not the whole text.
  struct Case {
    const char* name;
    void (*edit)(json&);
    const char* message;
  };
  const Case cases[] = {
      {"unknown clip", [](json& j) { j["layers"][0]["states"][0]["clip"] = "Nope"; },
       "ctl.json.layers[0].states[0].clip: unknown clip 'Nope'"},
      {"unknown destination", [](json& j) { j["layers"][0]["states"][0]["transitions"][0]["to"] = "Z"; },
       "layers[0].states[0].transitions[0].to: unknown state 'Z'"},
      {"flag test on a number", [](json& j) { j["layers"][0]["states"][0]["transitions"][0]["conditions"][0]["parameter"] = "F"; },
       "conditions[0].mode: parameter 'F' is a number"},
      {"misspelt field", [](json& j) { j["layers"][0]["states"][0]["speeed"] = 2; }, "states[0].speeed: unknown field"},
      {"transition that can never start", [](json& j) { j["layers"][0]["states"][0]["transitions"][0].erase("conditions"); },
       "needs an exit time or at least one condition"},
      {"duplicate parameter", [](json& j) { j["parameters"][1]["name"] = "F"; }, "duplicate parameter 'F'"},
      {"duplicate state", [](json& j) { j["layers"][0]["states"][1]["name"] = "A"; }, "duplicate state 'A'"},
      {"missing 2D parameter", [](json& j) { j["layers"][0]["states"][1]["blendTree"]["type"] = "FreeformDirectional2D"; },
       "blendTree.parameterX: missing"},
      {"unknown parameter type", [](json& j) { j["parameters"][0]["type"] = "Double"; }, "parameters[0].type: unknown parameter type"},
      {"no layers", [](json& j) { j.erase("layers"); }, "ctl.json.layers: missing"},
      {"negative duration", [](json& j) { j["layers"][0]["states"][0]["transitions"][0]["duration"] = -1; }, "duration: must not be negative"},
      {"unknown default state", [](json& j) { j["layers"][0]["defaultState"] = "Q"; }, "defaultState: unknown state 'Q'"},
  };
  const AnimationLibrary& lib = animtest::Library();
  // Controllers refer to clips by name, and the reader resolves them through this lookup. It holds
  // a reference to lib, so lib must outlive it.
  const ClipLookup clips = [&](std::string_view n) { return lib.Clip(n); };
  {
    // The unedited controller has to load, or the cases below could fail for a reason other than
    // their edit.
    json good = BaseController();
    EXPECT_NO_THROW(ReadAnimatorController(good, clips, "ctl.json"));
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    json j = BaseController();
    c.edit(j);
    try {
      ReadAnimatorController(j, clips, "ctl.json");
      // Reached only when nothing was thrown, which means the broken controller got through.
      ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& e) {
      // Searching for a part lets a case give just the end of the path. Renaming the clip to Nope
      // must report layers[0].states[0].clip with the file name in front, while other cases only
      // give conditions[0].mode and the reason.
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

TEST(AnimContent, BadClipsOverridesAndSkeletonsAreRefused) {
  struct Case {
    const char* kind;
    const char* text;
    const char* message;
  };
  // The kind picks the loader in the loop below. Override cases rely on TestHuman being in the
  // library already, so that only the named field is wrong. In the skeleton cases a parent must be
  // listed before its child, and a ragdoll body takes mass or massShare but not both.
  const Case cases[] = {
      {"clip", R"({"name": "X", "length": 0})", "f.json.length: must be greater than 0"},
      {"clip", R"({"name": "X", "length": 1, "events": [{"normalizedTime": 1.5, "function": "F"}]})",
       "events[0].normalizedTime: must be within 0..1"},
      {"clip", R"({"name": "X", "length": 1, "bones": [{"bone": "Hip"}]})", "bones[0]: a bone needs position or rotation"},
      {"clip", R"({"name": "X", "length": 1, "events": [{"normalizedTime": 0.5, "function": "F", "arg": [1]}]})",
       "events[0].arg: expected a string or a number"},
      {"override", R"({"name": "O", "base": "TestHuman", "overrides": {"NotInGraph": "Dance"}})",
       "overrides.NotInGraph: controller 'TestHuman' has no clip 'NotInGraph'"},
      {"override", R"({"name": "O", "base": "Nobody"})", "base: unknown controller 'Nobody'"},
      {"override", R"({"name": "O", "base": "TestHuman", "overrides": {"Sit": "Missing"}})", "unknown clip 'Missing'"},
      {"skeleton", R"({"name": "S", "bones": [{"name": "A"}, {"name": "B", "parent": "C"}]})",
       "bones[1].parent: no bone 'C' listed before this one"},
      {"skeleton", R"({"name": "S", "bones": [{"name": "A"}], "humanoid": {"Tail": "A"}})", "humanoid.Tail: unknown humanoid role"},
      {"skeleton", R"({"name": "S", "bones": [{"name": "A"}, {"name": "B", "parent": "A", "position": {"x": 0, "y": 1, "z": 0}}],
                       "ragdoll": {"totalMass": 10, "bodies": [{"bone": "A", "shape": "Capsule", "to": "B", "mass": 1, "massShare": 0.1}]}})",
       "ragdoll.bodies[0]: give exactly one of mass and massShare"},
      {"skeleton", R"({"name": "S", "bones": [{"name": "A"}, {"name": "B", "parent": "A", "position": {"x": 0, "y": 1, "z": 0}}],
                       "ragdoll": {"bodies": [{"bone": "A", "shape": "Box", "size": {"x":1,"y":1,"z":1}, "mass": 1},
                                              {"bone": "B", "shape": "Sphere", "mass": 1, "parent": "Q"}]}})",
       "ragdoll.bodies[1].parent: no body on 'Q'"},
  };
  // A library of the test's own, since the Add calls would otherwise change the one shared with
  // other tests.
  AnimationLibrary lib = animtest::Library();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const json j = json::parse(c.text);
    try {
      if (std::string(c.kind) == "clip") lib.AddClips(j, "f.json");
      else if (std::string(c.kind) == "override") lib.AddOverride(j, "f.json");
      else lib.AddSkeleton(j, "f.json");
      ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
      // rfind with position 0 matches only at the very start, so the error must open with the file
      // name.
      EXPECT_EQ(std::string(e.what()).rfind("f.json", 0), 0u) << e.what();
    }
  }
}

// A folder that fails half way leaves the library as it was.
TEST(AnimContent, LoadingAFolderIsAllOrNothing) {
  namespace fs = std::filesystem;
  // The process id keeps test runs going on at the same time out of each other's folder; what an
  // earlier run left under that name is removed next.
  const fs::path dir = fs::temp_directory_path() / ("anim_load_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "clips");
  fs::create_directories(dir / "controllers");
  // The stream is a temporary, so it is flushed and closed at the end of the statement, before
  // LoadDirectory reads the file.
  std::ofstream(dir / "clips" / "a.json") << R"({"clips": [{"name": "Only", "length": 1}]})";
  std::ofstream(dir / "controllers" / "c.json")
      << R"({"name": "C", "layers": [{"name": "Base", "states": [{"name": "S", "clip": "Missing"}]}]})";
  AnimationLibrary lib;
  try {
    lib.LoadDirectory(dir.string());
    ADD_FAILURE() << "accepted";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("c.json"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("states[0].clip: unknown clip 'Missing'"), std::string::npos) << e.what();
  }
  // The clip file was fine by itself. Its clip must still be absent, because the controller in the
  // same folder failed.
  EXPECT_FALSE(lib.Clip("Only"));
  // Opening the file again truncates it, so the controller now names a clip that exists. Loading
  // the folder into the same library then also shows that the failed try left nothing behind to
  // clash with.
  std::ofstream(dir / "controllers" / "c.json")
      << R"({"name": "C", "layers": [{"name": "Base", "states": [{"name": "S", "clip": "Only"}]}]})";
  lib.LoadDirectory(dir.string());
  EXPECT_TRUE(lib.Clip("Only"));
  EXPECT_TRUE(lib.Controller("C"));
  EXPECT_THROW(lib.LoadDirectory(dir.string()), std::runtime_error);  // every name again: duplicates
  EXPECT_THROW(lib.LoadClipsFile((dir / "none.json").string()), std::runtime_error);
  fs::remove_all(dir);
}

// The game's skeleton: the bones the game names, the humanoid roles and the ragdoll.
TEST(AnimContent, HumanoidSkeletonHasTheGameBonesAndARagdoll) {
  const auto sk = animtest::Humanoid();
  ASSERT_TRUE(sk);
  // These names are looked up as strings, so renaming a bone in the content fails here with the
  // bone's name.
  for (const char* bone : {"Hip", "spine01", "spine02", "spine03", "Neck", "HeadT", "LeftShoulder", "LeftArm", "LeftForeArm",
                           "LeftHand", "RightShoulder", "RightArm", "RightForeArm", "RightHand", "LeftUpLeg", "LeftLeg",
                           "LeftFoot", "RightUpLeg", "RightLeg", "RightFoot"})
    EXPECT_GE(sk->Find(bone), 0) << bone;
  // Every humanoid role must point to a bone; a negative index would mean the role is unfilled.
  for (int r = 0; r < kHumanBoneCount; ++r) EXPECT_GE(sk->human[static_cast<size_t>(r)], 0) << r;
  EXPECT_EQ(sk->bones[static_cast<size_t>(sk->Human(HumanBone::Head))].name, "HeadT");
  EXPECT_NEAR(sk->ModelPosition(sk->Find("HeadT")).y, 1.62f, 1e-4f);
  // The left side lies at negative x, so a mirrored skeleton fails on the sign.
  EXPECT_NEAR(sk->ModelPosition(sk->Find("LeftHand")).x, -0.71f, 1e-4f);

  const RagdollDesc& r = sk->ragdoll;
  ASSERT_EQ(r.bodies.size(), 11u);
  EXPECT_EQ(r.bodies[0].bone, "Hip");
  // The hip is the root of the ragdoll. The loop below checks that any parent a body names has a
  // body itself.
  EXPECT_TRUE(r.bodies[0].parent.empty());
  float mass = 0;
  for (const RagdollBodyDesc& b : r.bodies) {
    mass += b.mass;
    if (!b.parent.empty()) { EXPECT_GE(r.Find(b.parent), 0); }
  }
  // The masses of the eleven bodies add up to 70, whichever way each was given in the file.
  EXPECT_NEAR(mass, 70.0f, 1e-3f);
  // Limb capsules span their bones, along the limb.
  const RagdollBodyDesc& thigh = r.bodies[static_cast<size_t>(r.Find("LeftUpLeg"))];
  EXPECT_EQ(thigh.shape, RagdollShape::Capsule);
  // The capsule is 0.44 long along y (direction 1) and its center lies half of that, 0.22, below
  // the joint, so it runs from the top of the thigh to its end.
  EXPECT_NEAR(thigh.height, 0.44f, 1e-4f);
  EXPECT_EQ(thigh.direction, 1);
  EXPECT_TRUE(animtest::Near(thigh.center, {0, -0.22f, 0}, 1e-4f));
  const RagdollBodyDesc& forearm = r.bodies[static_cast<size_t>(r.Find("RightForeArm"))];
  EXPECT_NEAR(forearm.height, 0.25f, 1e-4f);
  // The forearm lies along x, direction 0, as the arms are stretched out sideways in this
  // skeleton.
  EXPECT_EQ(forearm.direction, 0);
  EXPECT_EQ(r.bodies[static_cast<size_t>(r.Find("HeadT"))].shape, RagdollShape::Sphere);
}

}  // namespace
}  // namespace eng
