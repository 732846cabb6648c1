// Streamed models: one shared load per address for objects starting together, meshes taken
// by object name, the holder counting its users, and the memory manager releasing a model
// about a minute after its last user went, without tripping over the map it walks.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/render/LODGroup.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "game/MemoryManagementSystem/AssetPreLoader.h"
#include "game/MemoryManagementSystem/GameManager.h"
#include "game/MemoryManagementSystem/MemoryManager.h"
#include "game/MemoryManagementSystem/TemplateAssetLoader.h"

using namespace game;

namespace {

std::shared_ptr<eng::Mesh> NamedMesh(const char* name) {
  auto m = eng::Mesh::CreatePrimitive(eng::PrimitiveType::Cube);
  m->SetName(name);
  return m;
}

// "Sedan" is the model (a body and a wheel); "StreamedSedan" streams it into its own
// renderers, one of which the model lacks.
struct ModelStreaming : ::testing::Test {
  eng::Runtime rt;
  std::shared_ptr<eng::Mesh> body = NamedMesh("sedan body"), wheel = NamedMesh("sedan wheel"),
                             rider = NamedMesh("rider");

  ModelStreaming() {
    eng::Runtime::Scope scope(rt);
    rt.Templates().Register("Sedan", [this](eng::GameObject& root) {
      eng::GameObject& b = rt.CreateObject("Body", &root.GetTransform());
      b.AddComponent<eng::MeshRenderer>(body);
      eng::GameObject& w = rt.CreateObject("Wheel", &b.GetTransform());
      w.AddComponent<eng::MeshRenderer>(wheel);
      rt.CreateObject("Rider", &root.GetTransform()).AddComponent<eng::SkinnedMeshRenderer>().SetSharedMesh(rider);
    });
    rt.Templates().Register("StreamedSedan", [this](eng::GameObject& root) { Streamed(root, "Sedan", false); });
    rt.Templates().Register("StreamedRider", [this](eng::GameObject& root) { Streamed(root, "Sedan", true); });
  }

  void Streamed(eng::GameObject& root, const std::string& address, bool skinned) {
    auto& p = root.AddComponent<AssetPreLoader>();
    p.ModelPath = address;
    p.Skinned = skinned;
    root.AddComponent<eng::LODGroup>();
    for (const char* part : {"Body", "Wheel", "Spoiler"})
      rt.CreateObject(part, &root.GetTransform()).AddComponent<eng::MeshRenderer>();
    rt.CreateObject("Rider", &root.GetTransform()).AddComponent<eng::SkinnedMeshRenderer>();
  }

  std::vector<eng::GameObject*> Spawn(const char* name, int count) {
    eng::Runtime::Scope scope(rt);
    std::vector<eng::GameObject*> out;
    for (int i = 0; i < count; ++i) out.push_back(rt.Instantiate(name));
    return out;
  }
  eng::MeshRenderer& Part(eng::GameObject* go, const char* name) {
    return *go->GetTransform().Find(name)->GetGameObject().GetComponent<eng::MeshRenderer>();
  }
  TemplateAssetLoader& Loader() { return dynamic_cast<TemplateAssetLoader&>(AssetLoader::Of(rt)); }
  ModelHolders& Models() {
    eng::Runtime::Scope scope(rt);
    return AssetPreLoader::Models();
  }
  void Destroy(const std::vector<eng::GameObject*>& objects) {
    eng::Runtime::Scope scope(rt);
    for (auto* go : objects) rt.Destroy(go);
    rt.FlushDestroyed();
  }
  void StepSeconds(float s) { rt.StepSeconds(s, 0.25f); }
};

TEST_F(ModelStreaming, TenObjectsStartingTogetherLoadTheirSharedModelOnce) {
  eng::LogCapture log;
  auto cars = Spawn("StreamedSedan", 10);
  rt.StepFrames(3, 0.02f);
  EXPECT_EQ(Loader().GetStats().requests, 1);
  EXPECT_EQ(Loader().GetStats().builds, 1);
  ASSERT_EQ(Models().size(), 1u);
  EXPECT_EQ(Models().at("Sedan")->Instances, 10);
  for (auto* car : cars) {
    auto* p = car->GetComponent<AssetPreLoader>();
    EXPECT_TRUE(p->Applied());
    EXPECT_EQ(p->Holder(), Models().at("Sedan"));
    EXPECT_EQ(Part(car, "Body").GetMesh(), body);
    EXPECT_EQ(Part(car, "Wheel").GetMesh(), wheel);  // a nested object of the model
    EXPECT_EQ(Part(car, "Spoiler").GetMesh(), nullptr);
    EXPECT_EQ(car->GetComponent<eng::LODGroup>()->Size(), 4.0f);
  }
  // One line per streamed object for the part the model lacks; the skinned rider is not
  // looked at by a preloader of plain meshes.
  EXPECT_EQ(log.Count(eng::LogKind::Error, "Not found Spoiler mesh for filter"), 10);
  EXPECT_FALSE(log.Contains("Not found Rider"));
  // The built copy of the template is gone and never woke.
  for (const auto& go : rt.Objects()) EXPECT_NE(go->Name(), "Model Sedan");
}

TEST_F(ModelStreaming, SkinnedPreloadersTakeTheSkinnedMeshes) {
  eng::LogCapture log;
  auto riders = Spawn("StreamedRider", 2);
  rt.StepFrames(3, 0.02f);
  for (auto* r : riders) {
    auto* skinned = r->GetTransform().Find("Rider")->GetGameObject().GetComponent<eng::SkinnedMeshRenderer>();
    EXPECT_EQ(skinned->SharedMesh(), rider);
    EXPECT_EQ(Part(r, "Body").GetMesh(), nullptr);  // plain renderers are left alone
  }
  EXPECT_EQ(log.Count(eng::LogKind::Error, "mesh for filter"), 0);
  EXPECT_EQ(Loader().GetStats().requests, 1);
}

TEST_F(ModelStreaming, TheModelIsReleasedAboutAMinuteAfterItsLastUserGoes) {
  rt.Build("Memory", [](eng::GameObject& go) { go.AddComponent<MemoryManager>(); });
  auto cars = Spawn("StreamedSedan", 10);
  rt.StepFrames(3, 0.02f);
  std::shared_ptr<AssetHolder> holder = Models().at("Sedan");

  Destroy({cars.begin(), cars.end() - 1});
  EXPECT_EQ(holder->Instances, 1);
  StepSeconds(120);  // one user left: never counted as unused
  EXPECT_EQ(holder->timeInZeroInstances, 0);
  ASSERT_EQ(Models().count("Sedan"), 1u);

  Destroy({cars.back()});
  EXPECT_EQ(holder->Instances, 0);
  StepSeconds(59.5f);
  ASSERT_EQ(Models().count("Sedan"), 1u);
  EXPECT_EQ(Loader().Holds("Sedan"), 1);
  StepSeconds(2.5f);
  EXPECT_EQ(Models().count("Sedan"), 0u);
  EXPECT_EQ(holder->timeInZeroInstances, 61);
  EXPECT_EQ(holder->handle, nullptr);
  EXPECT_EQ(Loader().Holds("Sedan"), 0);

  // Freed by the housekeeping; the next user loads it again.
  EXPECT_EQ(Loader().CachedCount(), 1u);
  UnloadUnusedAssetsAndCollect(rt);
  EXPECT_EQ(Loader().CachedCount(), 0u);
  auto again = Spawn("StreamedSedan", 1);
  rt.StepFrames(3, 0.02f);
  EXPECT_EQ(Loader().GetStats().builds, 2);
  EXPECT_EQ(Part(again[0], "Body").GetMesh(), body);
}

TEST_F(ModelStreaming, AnObjectGoneBeforeItsModelArrivesStillGivesItsUseBack) {
  auto cars = Spawn("StreamedSedan", 3);
  rt.Step(0.02f);  // started; the load is on its way
  ASSERT_EQ(Models().at("Sedan")->Instances, 3);
  Destroy({cars[0]});
  rt.StepFrames(3, 0.02f);
  EXPECT_EQ(Models().at("Sedan")->Instances, 2);
  EXPECT_TRUE(cars[1]->GetComponent<AssetPreLoader>()->Applied());
}

TEST_F(ModelStreaming, AnAddressThatCannotBeLoadedIsLoggedAndTriedAgainByTheNextObject) {
  eng::LogCapture log;
  {
    eng::Runtime::Scope scope(rt);
    rt.Templates().Register("StreamedNothing", [this](eng::GameObject& root) { Streamed(root, "Nothing", false); });
  }
  Spawn("StreamedNothing", 2);
  rt.StepFrames(3, 0.02f);
  EXPECT_EQ(log.Count(eng::LogKind::Error, "model 'Nothing' for 'StreamedNothing' could not be loaded: no object "
                                           "template or model named 'Nothing'"),
            2);
  EXPECT_EQ(Models().count("Nothing"), 0u);
  Spawn("StreamedNothing", 1);
  rt.StepFrames(3, 0.02f);
  EXPECT_EQ(Loader().GetStats().requests, 2);
  EXPECT_EQ(Loader().GetStats().failures, 2);
}

// Models from content files: meshes by object name, and a broken file named with its field.
TEST(ContentModels, LoadByObjectNameAndNameTheFieldOfABrokenFile) {
  const auto dir = std::filesystem::temp_directory_path() / ("models-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir / "models");
  std::filesystem::create_directories(dir / "meshes");
  std::ofstream(dir / "meshes/tri.json") << R"({"name": "tri", "vertices": [[0,0,0],[0,1,0],[1,0,0]],
                                              "subMeshes": [[0,1,2]]})";
  std::ofstream(dir / "models/crate.json") << R"({"parts": [{"object": "Lid", "mesh": "meshes/tri.json"},
                                                   {"object": "Cloth", "mesh": "meshes/tri.json", "skinned": true}]})";
  std::ofstream(dir / "models/broken.json")
      << R"({"parts": [{"object": "Lid", "mesh": "meshes/tri.json", "colour": 1}]})";

  eng::Runtime rt;
  eng::Runtime::Scope scope(rt);
  auto& loader = rt.AddSubsystem<TemplateAssetLoader>(rt, eng::Content(dir));
  ASSERT_EQ(&AssetLoader::Of(rt), &loader);
  auto crate = loader.LoadModelAsync("content:models/crate.json");
  auto broken = loader.LoadModelAsync("content:models/broken.json");
  auto outside = loader.LoadModelAsync("content:../secrets.json");
  rt.Step(0.02f);
  ASSERT_TRUE(crate->IsDone());
  ASSERT_NE(crate->Asset(), nullptr) << crate->Error();
  EXPECT_EQ(crate->Asset()->meshes.at("Lid")->Name(), "tri");
  EXPECT_EQ(crate->Asset()->skinnedMeshes.count("Cloth"), 1u);
  EXPECT_EQ(broken->Asset(), nullptr);
  EXPECT_NE(broken->Error().find("content/models/broken.json"), std::string::npos) << broken->Error();
  EXPECT_NE(broken->Error().find("/parts/0"), std::string::npos) << broken->Error();
  EXPECT_EQ(outside->Asset(), nullptr);
  EXPECT_FALSE(outside->Error().empty());
  std::filesystem::remove_all(dir);
}

// A loader that records releases and, when told, changes the holders' map from inside a
// release, as a loader calling back into the game might.
struct RecordingLoader final : AssetLoader {
  std::vector<std::string> released;
  std::function<void(const std::string&)> onRelease;
  std::shared_ptr<ModelLoad> LoadModelAsync(const std::string& address) override {
    auto load = std::make_shared<ModelLoad>(address);
    load->Finish(std::make_shared<ModelAsset>(), {});
    return load;
  }
  void Release(const std::shared_ptr<ModelLoad>& load) override {
    released.push_back(load->Address());
    if (onRelease) onRelease(load->Address());
  }
  int UnloadUnusedAssets() override { return 0; }
};

struct MemoryManagerPasses : ::testing::Test {
  eng::Runtime rt;
  eng::Runtime::Scope scope{rt};
  RecordingLoader loader;

  MemoryManagerPasses() { AssetLoader::Install(rt, &loader); }
  std::shared_ptr<AssetHolder> Add(const std::string& address, int instances) {
    auto h = std::make_shared<AssetHolder>(loader, loader.LoadModelAsync(address));
    h->Instances = instances;
    AssetPreLoader::Models()[address] = h;
    return h;
  }
  int RunPasses(int n) {
    int released = 0;
    for (int i = 0; i < n; ++i) released += MemoryManager::RunPass();
    return released;
  }
};

TEST_F(MemoryManagerPasses, EveryHolderDueInOnePassIsReleasedInThatPass) {
  Add("a", 0);
  Add("b", 0);
  Add("c", -1);  // more releases than uses counts as unused too
  auto used = Add("d", 2);
  EXPECT_EQ(RunPasses(60), 0);
  EXPECT_EQ(RunPasses(1), 3);
  EXPECT_EQ(loader.released, (std::vector<std::string>{"a", "b", "c"}));
  ASSERT_EQ(AssetPreLoader::Models().size(), 1u);
  EXPECT_EQ(used->timeInZeroInstances, 0);
  // The count is never reset: a holder that was unused before goes sooner the next time.
  used->Instances = 0;
  RunPasses(30);
  used->Instances = 1;
  RunPasses(10);
  used->Instances = 0;
  EXPECT_EQ(RunPasses(30), 0);
  EXPECT_EQ(RunPasses(1), 1);
}

TEST_F(MemoryManagerPasses, AReleaseThatChangesTheMapDoesNotBreakThePass) {
  Add("a", 0);
  auto b = Add("b", 0);
  Add("c", 0);
  loader.onRelease = [this](const std::string& address) {
    if (address != "a") return;
    AssetPreLoader::Models().erase("b");  // another holder goes while the pass releases
    Add("e", 0);                          // and a new one comes
  };
  RunPasses(60);
  EXPECT_EQ(RunPasses(1), 2);
  EXPECT_EQ(loader.released, (std::vector<std::string>{"a", "c"}));
  ASSERT_EQ(AssetPreLoader::Models().count("e"), 1u);
  EXPECT_EQ(AssetPreLoader::Models().at("e")->timeInZeroInstances, 0);
  EXPECT_NE(b->handle, nullptr);  // taken out by the loader, not released twice
}

TEST_F(MemoryManagerPasses, TheManagerGoingReleasesEverything) {
  eng::GameObject& go = rt.Build("Memory", [](eng::GameObject& g) { g.AddComponent<MemoryManager>(); });
  Add("a", 3);
  Add("b", 0);
  loader.onRelease = [](const std::string&) { EXPECT_TRUE(AssetPreLoader::Models().empty()); };
  rt.Destroy(&go);
  rt.FlushDestroyed();
  EXPECT_TRUE(AssetPreLoader::Models().empty());
  EXPECT_EQ(loader.released.size(), 2u);
}

// The world's game manager: objects switched on, the phone's apps started in order (one
// failing does not stop the rest), then housekeeping every two minutes.
struct App final : InitializableApp {
  std::string name;
  bool fails = false;
  std::vector<std::string>* journal;
  App(std::string n, bool f, std::vector<std::string>* j) : name(std::move(n)), fails(f), journal(j) {}
  std::string AppName() const override { return name; }
  void Initialize() override {
    journal->push_back(name);
    if (fails) throw std::runtime_error("sem conexão");
  }
};

TEST(GameManagerStart, SwitchesOnStartsEveryAppAndKeepsHouse) {
  eng::LogCapture log;
  eng::Runtime rt;
  eng::Runtime::Scope scope(rt);
  RecordingLoader loader;
  AssetLoader::Install(rt, &loader);
  std::vector<std::string> journal;
  App bank("Banco", false, &journal), rides("Nuber", true, &journal), food("IEat", false, &journal);
  eng::GameObject& waiting = rt.CreateObject("Minimap");
  waiting.SetActive(false);
  GameManager& gm = BuildGameManager(rt);
  gm.objectsThatNeedToUpdate.push_back(&waiting);
  gm.PhoneApps = [&] { return std::vector<InitializableApp*>{&bank, &rides, &food}; };
  EXPECT_NE(gm.GetComponent<MemoryManager>(), nullptr);

  rt.Step(0.1f);
  EXPECT_TRUE(waiting.ActiveSelf());
  EXPECT_EQ(journal, (std::vector<std::string>{"Banco", "Nuber", "IEat"}));
  EXPECT_EQ(log.Count(eng::LogKind::Error, "App Nuber error in initializing. error: sem conexão"), 1);
  EXPECT_EQ(gm.HousekeepingPasses(), 1);
  rt.StepSeconds(119, 0.5f);
  EXPECT_EQ(gm.HousekeepingPasses(), 1);
  rt.StepSeconds(2, 0.5f);
  EXPECT_EQ(gm.HousekeepingPasses(), 2);
}

}  // namespace
