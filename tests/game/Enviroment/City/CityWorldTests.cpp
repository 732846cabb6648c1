// Building the city into a runtime: colliders, renderers, lights, navigation and markers.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <tuple>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/nav/NavMeshWorld.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/render/Light.h"
#include "engine/render/RenderWorld.h"
#include "engine/render/Renderer.h"
#include "game/Enviroment/City/CityGenerator.h"
#include "game/Enviroment/City/CityWorld.h"
#include "tests/game/Enviroment/City/CityTestSupport.h"

namespace game {
namespace {

using eng::Vec3;

// Counts what BuildCity hands over and checks the faces of walkable and ground triangles.
struct RecordingTarget : CityBuildTarget {
  int pieces = 0, boxes = 0, lamps = 0, markers = 0, navObstacles = 0, navMarks = 0;
  std::map<CityNavArea, std::size_t> navTriangles;
  std::size_t groundTriangles = 0, downFacing = 0, steepWalkable = 0;
  std::set<std::string> names;

  static Vec3 Normal(const CityTriangles& t, std::size_t i) {
    const Vec3 a = t.Vertices[t.Indices[i]], b = t.Vertices[t.Indices[i + 1]], c = t.Vertices[t.Indices[i + 2]];
    return Vec3::Cross(b - a, c - a).Normalized();
  }
  void BeginPiece(const std::string& name) override {
    ++pieces;
    EXPECT_TRUE(names.insert(name).second) << "two pieces named " << name;
  }
  void AddGroundMesh(const CityTriangles& t) override {
    groundTriangles += t.TriangleCount();
    for (std::size_t i = 0; i < t.Indices.size(); i += 3) downFacing += Normal(t, i).y < -1e-3f;
  }
  void AddStaticBox(const CityBox&) override { ++boxes; }
  void AddVisualMesh(const CityVisualMesh& m) override {
    EXPECT_EQ(m.Vertices.size(), m.Normals.size());
    for (const auto& part : m.Parts)
      for (std::uint32_t i : part.Indices) ASSERT_LT(i, m.Vertices.size());
  }
  void AddNavTriangles(const CityTriangles& t, CityNavArea area) override {
    navTriangles[area] += t.TriangleCount();
    for (std::size_t i = 0; i < t.Indices.size(); i += 3) steepWalkable += Normal(t, i).y < 0.95f;
  }
  void AddNavObstacle(const CityBox&) override { ++navObstacles; }
  void MarkNavArea(const CityBox&, CityNavArea area) override { navMarks += area == CityNavArea::Sidewalk; }
  void AddLamp(const CityLamp&, const CityLook&) override { ++lamps; }
  void AddMarker(const CityMarker&) override { ++markers; }
};

TEST(CityBuild, HandsOverEverySolidLampAndMarkerWithUpFacingGround) {
  const CityLayout L = GenerateCity(citytest::ShippedSettings());
  RecordingTarget t;
  BuildCity(L, t);
  EXPECT_EQ(t.pieces, static_cast<int>(L.Roads.size() + L.Blocks.size() + 2));
  const int solids = static_cast<int>(L.Buildings.size() + L.Props.size() + L.Lamps.size());
  EXPECT_EQ(t.boxes, solids);
  EXPECT_EQ(t.navObstacles, solids);
  EXPECT_EQ(t.lamps, static_cast<int>(L.Lamps.size()));
  EXPECT_EQ(t.navMarks, static_cast<int>(L.Crossings.size()));
  std::size_t lotPoints = 0;
  for (const CityLot& lot : L.Lots) lotPoints += 1 + lot.ServicePoints.size() + lot.ParkingSpots.size();
  EXPECT_EQ(t.markers, static_cast<int>(L.SpawnPoints.size() + L.SafeZones.size() + lotPoints));
  EXPECT_GT(t.navTriangles[CityNavArea::Sidewalk], 0u);
  EXPECT_GT(t.navTriangles[CityNavArea::Road], 0u);
  EXPECT_GT(t.navTriangles[CityNavArea::Walkable], 0u);
  EXPECT_GT(t.groundTriangles, 1000u);
  EXPECT_EQ(t.downFacing, 0u) << "ground triangles wound the wrong way";
  EXPECT_EQ(t.steepWalkable, 0u) << "walkable triangles must face up";
}

// The small city with every module, built once for the tests below.
class SmallCityWorld : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    rt_ = new eng::Runtime();
    physics_ = &rt_->AddSubsystem<eng::PhysicsWorld>();
    CityWorldOptions options;
    options.Nav.BuildThreads = 2;
    options.OnLamp = [](eng::GameObject& go, const CityLamp&) { go.SetTag("StreetLamp"); };
    options.OnMarker = [](eng::GameObject&, const CityMarker&) { ++markerHooks_; };
    world_ = new CityWorld(BuildCityWorld(*rt_, std::make_shared<const CityLayout>(GenerateCity(citytest::SmallSettings())), options));
    physics_->SyncTransforms();
  }
  static void TearDownTestSuite() {
    delete world_;
    delete rt_;
  }
  static const CityLayout& L() { return *world_->Layout; }

  static eng::Runtime* rt_;
  static eng::PhysicsWorld* physics_;
  static CityWorld* world_;
  static int markerHooks_;
};
eng::Runtime* SmallCityWorld::rt_ = nullptr;
eng::PhysicsWorld* SmallCityWorld::physics_ = nullptr;
CityWorld* SmallCityWorld::world_ = nullptr;
int SmallCityWorld::markerHooks_ = 0;

TEST_F(SmallCityWorld, RaysFindTheGroundTheStreetsAndTheBuildings) {
  eng::RaycastHit hit;
  // Down at every spawn point: the square's ground at kerb height.
  for (const CityPose& p : L().SpawnPoints) {
    ASSERT_TRUE(physics_->Raycast(p.Position + Vec3(0, 20, 0), Vec3::Down(), hit, 50));
    EXPECT_NEAR(hit.Point.y, L().KerbHeight, 1e-3f);
    EXPECT_EQ(hit.Object()->Name(), "Block 1 1");
    // And nothing solid where a character stands.
    EXPECT_TRUE(physics_->OverlapSphere(p.Position + Vec3(0, 1.0f, 0), 0.45f).empty());
  }
  // Down on a lane: the asphalt; on an avenue's median: the raised island.
  const CityLaneEdge& lane = L().Lanes.Edges.front();
  ASSERT_TRUE(physics_->Raycast((lane.Start + lane.End) * 0.5f + Vec3(0, 10, 0), Vec3::Down(), hit, 50));
  EXPECT_NEAR(hit.Point.y, 0.0f, 1e-3f);
  ASSERT_FALSE(L().Medians.empty());
  ASSERT_TRUE(physics_->Raycast(L().Medians.front().Area.Center(10), Vec3::Down(), hit, 50));
  EXPECT_NEAR(hit.Point.y, L().KerbHeight, 1e-3f);
  // Down on a building: its roof.
  const CityBuilding& b = L().Buildings.back();
  ASSERT_TRUE(physics_->Raycast(b.Box.Center + Vec3(0, 100, 0), Vec3::Down(), hit, 200));
  EXPECT_NEAR(hit.Point.y, b.Box.Top(), 1e-2f);
  // Across a block at head height, from the middle of the road beside it: a building.
  const CityBlock& block = L().Blocks[L().BlockAt(0, 0)];
  const Vec3 from{block.Outer.MinX - 2, L().KerbHeight + 1.7f, block.Inner.CenterZ() - 20};
  ASSERT_TRUE(physics_->Raycast(from, Vec3::Right(), hit, block.Outer.Width()));
  EXPECT_EQ(hit.Object()->Name(), "Block 0 0");
  bool inBuilding = false;
  for (const CityBuilding& x : L().Buildings)
    if (x.Block == L().BlockAt(0, 0)) inBuilding |= FootprintOf(x.Box).Contains(hit.Point, 0.05f);
  EXPECT_TRUE(inBuilding) << "hit at " << hit.Point.x << ", " << hit.Point.z;
  // Up the kerb from the road: the kerb face stops a low ray.
  const CitySidewalk& w = L().Sidewalks.front();
  const Vec3 out = CitySideDirection(w.KerbSide);
  const Vec3 kerbMid = w.Area.Center(0.07f) + out * ((out.x != 0 ? w.Area.Width() : w.Area.Depth()) * 0.5f);
  ASSERT_TRUE(physics_->Raycast(kerbMid + out * 1.0f, -out, hit, 2));
  EXPECT_NEAR(hit.Distance, 1.0f, 1e-2f);
}

TEST_F(SmallCityWorld, FacadesLampsAndMarkersAreThere) {
  eng::RenderWorld& render = eng::RenderWorld::Of(*rt_);
  EXPECT_FALSE(render.HasFrontEnd());
  const auto renderers = render.Renderers().Live();
  // Every piece but the markers is drawn: its flat ground (which throws no sun shadow) and,
  // where it has any, its solids (which do).
  std::set<const eng::GameObject*> drawnPieces;
  int casting = 0;
  for (eng::Renderer* r : renderers) {
    const eng::GameObject* go = &r->GetGameObject();
    if (const eng::Transform* parent = go->GetTransform().Parent(); parent && parent->Parent()) go = &parent->GetGameObject();
    drawnPieces.insert(go);
    casting += r->ShadowCasting() != eng::ShadowCastingMode::Off;
  }
  EXPECT_EQ(drawnPieces.size(), world_->Pieces.size() - 1);
  EXPECT_GT(casting, 0);
  EXPECT_LT(casting, static_cast<int>(renderers.size()));
  // The walls share a few facade materials (one per style and part) and carry each
  // building's colour in their vertices: every building's colour is there.
  std::set<std::string> facades;
  std::set<std::tuple<int, int, int>> wallColours;
  auto key = [](eng::Rgba c) {
    return std::tuple{static_cast<int>(std::lround(c.r * 255)), static_cast<int>(std::lround(c.g * 255)),
                      static_cast<int>(std::lround(c.b * 255))};
  };
  for (eng::Renderer* r : renderers) {
    auto* mr = dynamic_cast<eng::MeshRenderer*>(r);
    ASSERT_NE(mr, nullptr);
    const auto& mats = r->SharedMaterials();
    for (int sub = 0; sub < static_cast<int>(mats.size()); ++sub) {
      const auto& m = mats[sub];
      ASSERT_TRUE(m);
      EXPECT_TRUE(m->HasColor("_BaseColor"));
      if (m->Name().rfind("City/Facade/", 0) != 0) continue;
      facades.insert(m->Name());
      EXPECT_TRUE(m->IsKeywordEnabled(eng::kVertexTintKeyword));
      for (std::uint32_t i : mr->GetMesh()->GetTriangles(sub)) wallColours.insert(key(mr->GetMesh()->Colors()[i]));
    }
  }
  EXPECT_GE(facades.size(), 3u);
  EXPECT_LE(facades.size(), 9u);
  for (const CityBuilding& b : L().Buildings) EXPECT_TRUE(wallColours.count(key(b.Color))) << "a building's colour";
  // A spot light per lamp, switched off, hooked by the caller.
  const auto lights = render.Lights().Live();
  ASSERT_EQ(lights.size(), L().Lamps.size());
  ASSERT_EQ(world_->Lamps.size(), L().Lamps.size());
  for (eng::Light* l : lights) {
    EXPECT_FALSE(l->IsOn());
    EXPECT_EQ(l->Type(), eng::LightType::Spot);
    EXPECT_GT(l->Intensity(), 0);
    EXPECT_NEAR(l->Direction().y, -1.0f, 1e-4f);
    EXPECT_EQ(l->GetGameObject().Tag(), "StreetLamp");
  }
  // Markers: the spawn points where the layout puts them, found by name.
  EXPECT_EQ(markerHooks_, static_cast<int>(world_->Markers.size()));
  for (std::size_t i = 0; i < L().SpawnPoints.size(); ++i) {
    eng::GameObject* m = world_->FindMarker("SpawnPoint " + std::to_string(i));
    ASSERT_NE(m, nullptr);
    EXPECT_LT(Vec3::Distance(m->GetTransform().Position(), L().SpawnPoints[i].Position), 1e-4f);
  }
  EXPECT_NE(world_->FindMarker("GasStation"), nullptr);
  EXPECT_NE(world_->FindMarker("SafeZone Praça"), nullptr);
  EXPECT_EQ(CityMap::Find(*rt_), world_->Layout.get());
}

TEST_F(SmallCityWorld, PedestriansWalkTheSidewalksAndCrossings) {
  ASSERT_TRUE(world_->NavMeshBuilt) << world_->NavMeshError;
  eng::NavMeshWorld& nav = eng::NavMeshWorld::Of(*rt_);
  const std::uint32_t sidewalk = nav.Areas().MaskOf("Sidewalk");
  ASSERT_NE(sidewalk, 0u);
  eng::NavHit hit;
  ASSERT_TRUE(nav.SamplePosition(L().SpawnPoints[0].Position, 0.5f, sidewalk, hit));
  // From the square to the far corner of the city, on sidewalks and crossings only.
  const CityBlock& corner = L().Blocks[L().BlockAt(0, 0)];
  const Vec3 to{corner.Outer.MinX + 1.5f, L().KerbHeight, corner.Outer.MinZ + 1.5f};
  eng::NavPath path;
  ASSERT_TRUE(nav.CalculatePath(L().SpawnPoints[0].Position, to, sidewalk, path));
  EXPECT_EQ(path.Status, eng::NavPathStatus::Complete);
  EXPECT_GE(path.Length(), Vec3::Distance(L().SpawnPoints[0].Position, to));
  // Inside a building there is no mesh; on the middle of a road, no sidewalk.
  EXPECT_FALSE(nav.SamplePosition(L().Buildings.back().Box.Center, 0.5f, eng::NavAreas::kAllAreas, hit));
  const CityLaneEdge& lane = L().Lanes.Edges.front();
  const Vec3 onLane = (lane.Start + lane.End) * 0.5f;
  EXPECT_FALSE(nav.SamplePosition(onLane, 0.5f, sidewalk, hit));
  EXPECT_TRUE(nav.SamplePosition(onLane, 0.5f, nav.Areas().MaskOf("Road"), hit));
}

TEST(CityWorld, FullCityLoadsHeadlessAndModulesCanBeLeftOut) {
  eng::Runtime rt;
  rt.AddSubsystem<eng::PhysicsWorld>();
  CityWorldOptions options;
  options.BuildNavMesh = false;
  const CityWorld world = LoadCityWorld(rt, eng::Content(), options);
  ASSERT_TRUE(world.Root);
  EXPECT_EQ(world.Pieces.size(), world.Layout->Roads.size() + world.Layout->Blocks.size() + 2);
  EXPECT_EQ(world.Lamps.size(), world.Layout->Lamps.size());
  EXPECT_FALSE(eng::NavMeshWorld::Of(rt).IsBuilt());
  eng::RaycastHit hit;
  eng::PhysicsWorld::Of(rt)->SyncTransforms();
  EXPECT_TRUE(eng::PhysicsWorld::Of(rt)->Raycast(world.Layout->SpawnPoints[0].Position + Vec3(0, 5, 0), Vec3::Down(), hit, 10));

  // A host that needs neither drawing nor lights.
  eng::Runtime host;
  host.AddSubsystem<eng::PhysicsWorld>();
  CityWorldOptions bare;
  bare.Scene.Render = false;
  bare.Scene.Lights = false;
  bare.Scene.Navigation = false;
  const CityWorld plain = BuildCityWorld(host, world.Layout, bare);
  EXPECT_TRUE(eng::RenderWorld::Of(host).Renderers().Live().empty());
  EXPECT_TRUE(eng::RenderWorld::Of(host).Lights().Live().empty());
  EXPECT_FALSE(host.FindObjectsOfType<eng::BoxCollider>().empty());
  EXPECT_FALSE(plain.NavMeshBuilt);

  // A runtime without a physics world gets the city without colliders, and one line saying so.
  eng::Runtime noPhysics;
  eng::LogCapture log;
  BuildCityWorld(noPhysics, world.Layout, bare);
  EXPECT_TRUE(noPhysics.FindObjectsOfType<eng::Collider>().empty());
  EXPECT_EQ(log.Count(eng::LogKind::Error), 1);
  EXPECT_EQ(log.Count(eng::LogKind::Error, "no physics world"), 1);
}

}  // namespace
}  // namespace game
