/*
 * Checks the render-side components on a bare Runtime, with nothing drawn: registries, camera
 * projection, LOD choice, fog, light order, skinning, lines and contact shadows. The fixture tests
 * build objects, add components and read the outcome back from the component or from the
 * RenderWorld bound to the same Runtime. Expected numbers come from small scenes that can be
 * worked out by hand. A front end is merely flagged as present, in the test of pending render
 * requests.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/render/RenderWorld.h"

namespace eng {
namespace {

// GoogleTest builds a new fixture for each test, so the runtime starts empty and the exact
// component counts below hold.
class RenderWorldFixture : public ::testing::Test {
 protected:
  Runtime rt;
  // Declared after rt because members are initialised in declaration order and Of needs the
  // runtime already built.
  RenderWorld& world = RenderWorld::Of(rt);
  // The default tag is the one Camera::MainOf is expected to find; pass another to make a camera
  // it should pass over.
  Camera& MakeCamera(Vec3 pos, const char* tag = "MainCamera") {
    GameObject& go = rt.CreateObject("Camera");
    go.SetTag(tag);
    go.GetTransform().SetPosition(pos);
    return go.AddComponent<Camera>();
  }
};

TEST_F(RenderWorldFixture, ListsLiveComponentsAndDropsDestroyedOnes) {
  GameObject& a = rt.CreateObject("A");
  a.AddComponent<MeshRenderer>(Mesh::CreatePrimitive(PrimitiveType::Cube));
  a.AddComponent<Light>(LightType::Point);
  GameObject& b = rt.CreateObject("B");
  b.AddComponent<LineRenderer>();
  // A LineRenderer counts as a renderer too: one cube and one line make 2.
  EXPECT_EQ(world.Renderers().Size(), 2u);
  EXPECT_EQ(world.Lights().Size(), 1u);
  rt.Destroy(&a);
  // The counts are read after the flush, which completes the destruction; the object takes both
  // its renderer and its light out of the lists.
  rt.FlushDestroyed();
  EXPECT_EQ(world.Renderers().Size(), 1u);
  EXPECT_EQ(world.Lights().Size(), 0u);
}

TEST_F(RenderWorldFixture, CameraProjectsAndFindsTheMainOne) {
  world.SetScreenSize(800, 600);
  // Made first and given the greater depth, so neither lookup below can pass by creation order:
  // the main camera must be found by tag and the screen list must be sorted.
  MakeCamera({0, 0, -10}, "Untagged").SetDepth(5);
  Camera& cam = MakeCamera({0, 0, -10});
  EXPECT_EQ(Camera::MainOf(rt), &cam);
  EXPECT_EQ(world.ScreenCameras().front()->Depth(), 0) << "lowest depth first";

  // The camera sits at z -10 looking along +z, so the origin falls in the middle of 800 x 600, and
  // z carries the distance of 10.
  const Vec3 centre = cam.WorldToScreenPoint({0, 0, 0});
  EXPECT_NEAR(centre.x, 400, 1e-3);
  EXPECT_NEAR(centre.y, 300, 1e-3);
  EXPECT_NEAR(centre.z, 10, 1e-4);
  // Right and up in the world are right and up on screen (pixels from the bottom left).
  EXPECT_GT(cam.WorldToScreenPoint({1, 0, 0}).x, 400);
  EXPECT_GT(cam.WorldToScreenPoint({0, 1, 0}).y, 300);
  // A point on the top edge of a 60 degree view.
  const float top = 10 * std::tan(Deg2Rad(30));
  // Half of the view angle is 30 degrees, so at distance 10 the top edge is 10 * tan 30 = 5.77 up,
  // where viewport y reaches 1.
  EXPECT_NEAR(cam.WorldToViewportPoint({0, top, 0}).y, 1.0f, 1e-4);

  const Ray r = cam.ScreenPointToRay({400, 300});
  EXPECT_NEAR(r.Direction.z, 1, 1e-5);
  // The way back works because the viewport point keeps its depth in z, here 3 + 10 = 13; x and y
  // alone would fit a whole ray.
  const Vec3 back = cam.ViewportToWorldPoint(cam.WorldToViewportPoint({2, -1, 3}));
  EXPECT_NEAR(back.x, 2, 1e-3);
  EXPECT_NEAR(back.y, -1, 1e-3);
  EXPECT_NEAR(back.z, 3, 1e-3);

  // With a target texture, the aspect is the texture's.
  cam.SetTargetTexture(RenderTexture::Create(100, 100));
  // 100 / 100 gives 1, where the screen would give 800 / 600 = 1.33.
  EXPECT_FLOAT_EQ(cam.Aspect(), 1.0f);
  EXPECT_EQ(world.ScreenCameras().size(), 1u) << "cameras with targets do not draw to the screen";
}

TEST_F(RenderWorldFixture, RequestsThatNeedAFrontEndCompleteAtOnceHeadless) {
  auto& probe = rt.CreateObject("Probe").AddComponent<ReflectionProbe>();
  const int id = probe.RenderProbe();
  EXPECT_TRUE(probe.IsFinishedRendering(id));
  Camera& cam = MakeCamera({});
  cam.Render();
  EXPECT_FALSE(cam.HasPendingRender());

  // From here a request waits for a front end that this test never runs. The id finished earlier
  // must stay finished while the new one is pending.
  world.SetFrontEnd(true);
  const int id2 = probe.RenderProbe();
  EXPECT_FALSE(probe.IsFinishedRendering(id2));
  EXPECT_TRUE(probe.IsFinishedRendering(id));
  cam.Render();
  EXPECT_TRUE(cam.HasPendingRender());
  // Ends the wait by hand, in place of a front end doing the render.
  probe.CompletePendingRenders();
  EXPECT_TRUE(probe.IsFinishedRendering(id2));

  // Sizes settle on a power of two with a ceiling: 100 becomes 128, and 5000 is held at 2048.
  probe.SetResolution(100);
  EXPECT_EQ(probe.Resolution(), 128);
  probe.SetResolution(5000);
  EXPECT_EQ(probe.Resolution(), 2048);
}

TEST_F(RenderWorldFixture, LodGroupPicksTheLevelByScreenHeight) {
  Camera& cam = MakeCamera({0, 0, 0});
  GameObject& car = rt.CreateObject("Car");
  auto& lod0 = rt.CreateObject("LOD0", &car.GetTransform()).AddComponent<MeshRenderer>(Mesh::CreatePrimitive(PrimitiveType::Cube));
  auto& lod1 = rt.CreateObject("LOD1", &car.GetTransform()).AddComponent<MeshRenderer>(Mesh::CreatePrimitive(PrimitiveType::Cube));
  auto& group = car.AddComponent<LODGroup>();
  // Each number is the least relative height at which its level still shows: level 0 down to 0.5,
  // level 1 down to 0.1, and below that none, reported as -1.
  group.SetLODs({{0.5f, {&lod0}}, {0.1f, {&lod1}}});
  group.SetSize(4);
  // Relative height = size / (2 d tan 30deg).
  struct Case {
    float distance;
    int level;
  };
  // With size 4 the height is 3.46 / d: 1.73 at 2, 0.58 at 6, 0.43 at 8, 0.115 at 30 and 0.087 at
  // 40. The distances 6 and 8 straddle the 0.5 limit, 30 and 40 the 0.1 limit.
  for (const Case& c : {Case{2, 0}, Case{6, 0}, Case{8, 1}, Case{30, 1}, Case{40, -1}}) {
    SCOPED_TRACE(c.distance);
    car.GetTransform().SetPosition({0, 0, c.distance});
    EXPECT_EQ(group.ActiveLevel(cam), c.level);
  }
  car.GetTransform().SetPosition({0, 0, 8});
  // At 8 the height of 0.43 means level 1; a bias of 2 makes it count as 0.87, over 0.5 again.
  EXPECT_EQ(group.ActiveLevel(cam, 2.0f), 0) << "a higher bias keeps detail longer";
  // Asked without the bias, so level 1 is active and the renderer of level 0 is the one to hide.
  auto hidden = world.LodHiddenRenderers(cam);
  ASSERT_EQ(hidden.size(), 1u);
  EXPECT_EQ(hidden[0], &lod0);
  group.ForceLOD(0);
  EXPECT_EQ(group.ActiveLevel(cam), 0);
}

TEST(RenderSettings, FogVisibilityFollowsTheMode) {
  RenderSettings s;
  EXPECT_FLOAT_EQ(s.FogVisibility(1000), 1) << "fog off";
  s.Fog = true;
  // Before the mode is changed, visibility falls in a straight line from start to end: (150 - 100)
  // / (150 - 50) = 0.5 at 100, held at 1 nearer than 50 and at 0 beyond 150.
  s.FogStartDistance = 50;
  s.FogEndDistance = 150;
  EXPECT_FLOAT_EQ(s.FogVisibility(10), 1);
  EXPECT_FLOAT_EQ(s.FogVisibility(100), 0.5f);
  EXPECT_FLOAT_EQ(s.FogVisibility(500), 0);
  s.FogMode = FogMode::Exponential;
  // Exponential fog ignores start and end: exp(-0.01 * 100) = exp(-1), about 0.37.
  s.FogDensity = 0.01f;
  EXPECT_NEAR(s.FogVisibility(100), std::exp(-1.0f), 1e-5);
}

TEST_F(RenderWorldFixture, LightsAreListedDirectionalFirstThenBrightest) {
  // Created in the reverse of the expected order, so the list must really be sorted. The disabled
  // light is left out altogether.
  auto& dim = rt.CreateObject("Dim").AddComponent<Light>(LightType::Point);
  dim.SetIntensity(0.5f);
  auto& bright = rt.CreateObject("Bright").AddComponent<Light>(LightType::Spot);
  bright.SetIntensity(3);
  auto& sun = rt.CreateObject("Sun").AddComponent<Light>(LightType::Directional);
  auto& off = rt.CreateObject("Off").AddComponent<Light>(LightType::Point);
  off.SetEnabled(false);
  EXPECT_EQ(world.ActiveLights(), (std::vector<Light*>{&sun, &bright, &dim}));
}

TEST_F(RenderWorldFixture, SkinnedMeshBlendShapesAndBones) {
  auto mesh = std::make_shared<Mesh>("Tire");
  mesh->SetVertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  mesh->SetTriangles({0, 2, 1});
  // At full weight the shape moves each vertex by 1 along z, so a weight of 50 out of 100 gives
  // 0.5.
  mesh->AddBlendShape({"Profile", {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}}, {}});
  mesh->SetBindPoses({Mat4::Identity()});
  // All the weight is on bone 0, whose bind pose is identity, so the vertices follow that bone
  // completely.
  mesh->SetBoneWeights(std::vector<BoneWeight>(3, BoneWeight{{0, 0, 0, 0}, {1, 0, 0, 0}}));
  GameObject& root = rt.CreateObject("Body");
  GameObject& bone = rt.CreateObject("Bone", &root.GetTransform());
  auto& smr = root.AddComponent<SkinnedMeshRenderer>();
  smr.SetSharedMesh(mesh);
  smr.SetBones({&bone.GetTransform()});

  LogCapture log;
  smr.SetBlendShapeWeight(0, 50);
  EXPECT_TRUE(smr.SetBlendShapeWeight("Profile", 50));
  EXPECT_FALSE(smr.SetBlendShapeWeight("Missing", 1));
  // The mesh has one shape, so index 3 is out of range; with the unknown name before it that makes
  // the two errors counted.
  smr.SetBlendShapeWeight(3, 10);
  EXPECT_EQ(log.Count(LogKind::Error), 2);

  // Vertex 1 starts at (1, 0, 0); the bone adds 2 in y and the half-weighted shape 0.5 in z,
  // giving (1, 2, 0.5).
  bone.GetTransform().SetLocalPosition({0, 2, 0});
  Mesh baked;
  smr.BakeMesh(baked);
  EXPECT_NEAR(baked.Vertices()[1].x, 1, 1e-5);
  EXPECT_NEAR(baked.Vertices()[1].y, 2, 1e-5) << "moved with the bone";
  EXPECT_NEAR(baked.Vertices()[1].z, 0.5f, 1e-5) << "half the blend shape";
}

TEST_F(RenderWorldFixture, LineRendererWidthsColoursAndSpace) {
  GameObject& go = rt.CreateObject("Tail");
  go.GetTransform().SetPosition({0, 10, 0});
  auto& line = go.AddComponent<LineRenderer>();
  line.SetPositionCount(3);
  line.SetPosition(2, {0, -2, 0});
  LogCapture log;
  // With a count of 3 the last valid index is 2, so this is the first one past the end.
  line.SetPosition(3, {});
  EXPECT_EQ(log.Count(LogKind::Error, "out of range"), 1);
  line.SetStartWidth(0.03f);
  line.SetEndWidth(0.01f);
  EXPECT_FLOAT_EQ(line.WidthAt(0.5f), 0.02f);
  line.SetColors(Rgba::Red(), Rgba::Blue());
  EXPECT_NEAR(line.ColorAt(0.5f).r, 0.5f, 1e-5);
  // Points are now relative to the object, so y -2 under an object at 10 comes out at 8.
  line.SetUseWorldSpace(false);
  EXPECT_NEAR(line.WorldPositions()[2].y, 8, 1e-5);
}

}  // namespace
}  // namespace eng

namespace eng {
namespace {

// The patch lies flat under what is drawn below the object, at its lowest point, turned
// with the object's heading and sized by the footprint times the spread.
TEST_F(RenderWorldFixture, ContactShadowCoversWhatIsDrawnUnderItsObject) {
  GameObject& root = rt.CreateObject("Car");
  root.GetTransform().SetPositionAndRotation({10, 0.4f, 5}, Quat::Euler(0, 90, 0));
  ContactShadow& shadow = root.AddComponent<ContactShadow>();
  shadow.SetSpread(1.0f);
  ContactShadow::Footprint f;
  EXPECT_FALSE(shadow.ComputeFootprint(f)) << "nothing drawn yet";

  // A body 3 wide, 1 high and 4 long, its bottom 0.3 above the object's origin.
  GameObject& body = rt.CreateObject("Body", &root.GetTransform());
  // The cube is 1 high about its centre at 0.8, which puts its bottom at 0.8 - 0.5 = 0.3.
  body.GetTransform().SetLocalPosition({0, 0.8f, 0});
  body.GetTransform().SetLocalScale({3, 1, 4});
  body.AddComponent<MeshRenderer>(Mesh::CreatePrimitive(PrimitiveType::Cube));
  ASSERT_TRUE(shadow.ComputeFootprint(f));
  EXPECT_NEAR(f.Center.x, 10, 1e-4f);
  EXPECT_NEAR(f.Center.z, 5, 1e-4f);
  EXPECT_NEAR(f.Center.y, 0.4f + 0.3f, 1e-4f);
  // Turned a quarter: its length now runs along x.
  EXPECT_NEAR(std::fabs(f.Forward.x), 2.0f, 1e-3f);
  EXPECT_NEAR(f.Forward.y, 0, 1e-6f);
  // Forward and Right are half extents: 4 / 2 = 2 and 3 / 2 = 1.5. The absolute value leaves their
  // sign open.
  EXPECT_NEAR(std::fabs(f.Right.z), 1.5f, 1e-3f);
  EXPECT_FLOAT_EQ(f.Opacity, shadow.Opacity());
  // A slim body still gets a rounder patch: never thinner than 0.6 of its length.
  body.GetTransform().SetLocalScale({0.4f, 1, 4});
  ASSERT_TRUE(shadow.ComputeFootprint(f));
  // The half length is 2, so the half width is raised from 0.2 to 2 * 0.6 = 1.2.
  EXPECT_NEAR(std::fabs(f.Right.z), 1.2f, 1e-3f);
  body.GetTransform().SetLocalScale({3, 1, 4});

  shadow.SetSpread(2.0f);
  ASSERT_TRUE(shadow.ComputeFootprint(f));
  EXPECT_NEAR(std::fabs(f.Forward.x), 4.0f, 1e-3f);
  // Hidden bodies cast no patch; neither does a disabled one.
  body.GetComponent<MeshRenderer>()->SetForceRenderingOff(true);
  EXPECT_FALSE(shadow.ComputeFootprint(f));
  body.GetComponent<MeshRenderer>()->SetForceRenderingOff(false);
  shadow.SetEnabled(false);
  EXPECT_FALSE(shadow.ComputeFootprint(f));
  // A disabled shadow casts nothing but stays registered, so code walking this list has to allow
  // for disabled entries.
  EXPECT_EQ(world.ContactShadows().Size(), 1u);
}

}  // namespace
}  // namespace eng
