// Frame time of the desktop front end drawing the city at 1280 x 720, for two views (the
// praça at noon with people round the fountain, and a street between facades; some 290
// people stand about the city), at each
// quality level and with each feature switched on or off from the highest level, so a level
// can be chosen by what it costs. One iteration is one whole frame: the scene drawn, the UI
// layer, the buffer swapped and the driver finished (glFinish), as a player waits for it.
//
// Needs a display: run it under a virtual one, for example
//   xvfb-run -a -s "-screen 0 1280x720x24" build/release/bench/frontend/bench_frontend
// With --shots DIR it also writes a picture of each view at each level into DIR.
// LP_NUM_THREADS limits the threads of Mesa's software renderer (it uses every core).
#include <GL/gl.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Frontend.h"
#include "GlRenderer.h"
#include "engine/content/Content.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/render/RenderWorld.h"
#include "game/Entities/Human/CharacterTemplate.h"
#include "game/Entities/Rig/AnimatorStateBehaviours.h"
#include "game/Enviroment/City/CityGenerator.h"
#include "game/Enviroment/City/CityWorld.h"
#include "game/GameRuntime/WorldScene.h"
#include "game/Misc/CharacterLook.h"

namespace {

constexpr int kWidth = 1280, kHeight = 720;

struct View {
  const char* name;
  eng::Vec3 eye, target;
};

// One process-wide scene: the window, the city, a few people, the camera.
struct Scene {
  std::unique_ptr<eng::Runtime> rt;
  std::unique_ptr<frontend::Frontend> fe;
  eng::Camera* camera = nullptr;
  std::vector<View> views;
  std::vector<eng::QualityLevel> levels;

  static Scene& Get() {
    static Scene s;
    return s;
  }

  Scene() {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    fe = std::make_unique<frontend::Frontend>(
        frontend::FrontendOptions{.width = kWidth, .height = kHeight, .title = "bench", .vsync = false, .audio = false});
    std::string error;
    if (!fe->Open(&error)) {
      std::fprintf(stderr, "bench_frontend: no window (%s); run it under xvfb-run\n", error.c_str());
      std::exit(1);
    }
    rt = std::make_unique<eng::Runtime>(eng::Runtime::Options{.name = "bench"});
    eng::Runtime::Scope scope(*rt);
    rt->AddSubsystem<eng::PhysicsWorld>();
    game::RegisterCharacterStateBehaviours(*rt);
    fe->Attach(*rt);
    game::BuildEnvironment(*rt);
    auto layout = std::make_shared<const game::CityLayout>(game::GenerateCity(game::LoadCitySettings(eng::Content())));
    game::CityWorldOptions city;
    city.Scene.Navigation = false;
    city.BuildNavMesh = false;
    game::BuildCityWorld(*rt, layout, city);

    // People round the fountain, as a room with a few players looks, and pedestrians on
    // the sidewalks of the city (every fifth lamp has one standing by it).
    const auto content = game::LoadCharacterContent(eng::Content());
    const game::CityPose spawn = layout->SpawnPoints.front();
    const eng::Vec3 centre = layout->Square.Center;
    auto person = [&](eng::Vec3 at, float yaw) {
      rt->Build("Person", [&](eng::GameObject& root) {
        root.GetTransform().SetPositionAndRotation(at, eng::Quat::Euler(0, yaw, 0));
        game::BuildCharacterBody(root, content->characters.front(), *content->animation);
        game::AddCharacterLook(root);
      });
    };
    for (int i = 0; i < 6; ++i) {
      const float yaw = 60.0f * i + 20;
      person(centre + game::YawDirection(yaw) * (6.0f + (i % 2) * 3), yaw + 150);
    }
    for (std::size_t i = 0; i < layout->Lamps.size(); i += 5)
      person(layout->Lamps[i].Base + game::YawDirection(layout->Lamps[i].YawDegrees + 90) * 1.5f,
             layout->Lamps[i].YawDegrees + 90);
    rt->Build("Main Camera", [&](eng::GameObject& go) {
      go.SetTag("MainCamera");
      camera = &go.AddComponent<eng::Camera>();
      camera->SetNearClipPlane(0.1f);
      camera->SetFarClipPlane(800);
    });
    // The praça as the player first sees it (behind and above the spawn point), and a
    // street along the square's north side seen from its sidewalk.
    const eng::Vec3 fwd = spawn.Forward();
    views.push_back({"praca", spawn.Position - fwd * 5.5f + eng::Vec3(0, 2.8f, 0), spawn.Position + fwd * 6 + eng::Vec3(0, 1, 0)});
    const game::CityRect outer = layout->Blocks[layout->Square.Block].Outer;
    const eng::Vec3 kerb{outer.CenterX() + 25, 1.75f, outer.MaxZ + 2.5f};
    views.push_back({"rua", kerb, kerb + eng::Vec3(-40, -1.2f, 9)});
    // For pictures only: the fountain with the people round it, the sun behind the camera.
    views.push_back({"praca_fonte", centre + eng::Vec3(-13, 4.5f, -15), centre + eng::Vec3(0, 1.2f, 0)});
    levels = eng::LoadQualityLevels(eng::Content());
    rt->StepFrames(10, 1.0f / 30);
  }

  void Look(const View& v) {
    camera->GetTransform().SetPosition(v.eye);
    camera->GetTransform().LookAt(v.target);
  }
  void Frame() {
    fe->PollEvents();
    fe->Draw();
    fe->Present();
    glFinish();
  }
};

// A quality level and a change made to it.
struct Variant {
  std::string name;
  int level;
  void (*change)(eng::QualitySettings&, frontend::RenderFeatures&);
};

void Measure(benchmark::State& state, int viewIndex, const Variant& variant) {
  Scene& s = Scene::Get();
  eng::Runtime::Scope scope(*s.rt);
  eng::QualitySettings& q = eng::QualitySettings::Of(*s.rt);
  q.SetLevels(s.levels);
  q.SetQualityLevel(variant.level);
  frontend::RenderFeatures features;
  if (variant.change) variant.change(q, features);
  s.fe->Renderer()->SetFeatures(features);
  s.Look(s.views[viewIndex]);
  for (int i = 0; i < 4; ++i) s.Frame();  // uploads and textures made before timing
  for (auto _ : state) s.Frame();
  const frontend::FrameStats& st = s.fe->LastFrameStats();
  state.counters["draws"] = st.drawCalls;
  state.counters["ktris"] = st.triangles / 1000.0;
  state.counters["shadowDraws"] = st.shadowDrawCalls;
  state.counters["samples"] = st.samples;
  // One more frame with each pass timed on its own (not part of the time above).
  features.timePasses = true;
  s.fe->Renderer()->SetFeatures(features);
  s.Frame();
  const frontend::FrameStats& timed = s.fe->LastFrameStats();
  const char* names[] = {"ms_sky", "ms_shadows", "ms_depth", "ms_opaque", "ms_transparent", "ms_present"};
  for (int p = 0; p < frontend::FrameStats::PassCount; ++p) state.counters[names[p]] = timed.passMs[p];
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  s.fe->Renderer()->SetFeatures({});
}

std::vector<Variant> Variants() {
  using Q = eng::QualitySettings;
  using F = frontend::RenderFeatures;
  return {
      {"Baixa", 0, nullptr},
      {"Baixa/sem_texturas", 0, [](Q&, F& f) { f.textures = false; }},
      {"Baixa/sem_sombra_de_contato", 0, [](Q&, F& f) { f.contactShadows = false; }},
      {"Baixa/escala_1.0", 0, [](Q& q, F&) { q.SetRenderScale(1.0f); }},
      {"Baixa/escala_0.6", 0, [](Q& q, F&) { q.SetRenderScale(0.6f); }},
      {"Baixa/sem_ceu", 0, [](Q&, F& f) { f.sky = false; }},
      {"Baixa/sem_prepasso_de_profundidade", 0, [](Q&, F& f) { f.depthPrepass = false; }},
      {"Baixa/sem_recorte", 0, [](Q&, F& f) { f.culling = false; }},
      {"Media", 1, nullptr},
      {"Media/msaa_0", 1, [](Q& q, F&) { q.SetAntiAliasing(0); }},
      {"Baixa/anisotropia_4_mesmo_em_software", 0,
       [](Q& q, F& f) {
         q.SetAnisotropicFiltering(4);
         f.anisotropyInSoftware = true;
       }},
      {"Alta", 2, nullptr},
      {"Alta/sem_sombras", 2, [](Q& q, F&) { q.SetShadows(eng::ShadowQuality::Disable); }},
      {"Alta/sombras_duras", 2, [](Q& q, F&) { q.SetShadows(eng::ShadowQuality::HardOnly); }},
      {"Alta/2_cascatas", 2, [](Q& q, F&) { q.SetShadowCascades(2); }},
      {"Alta/mapa_1024", 2, [](Q& q, F&) { q.SetShadowResolution(1024); }},
      {"Alta/msaa_0", 2, [](Q& q, F&) { q.SetAntiAliasing(0); }},
      {"Alta/msaa_2", 2, [](Q& q, F&) { q.SetAntiAliasing(2); }},
      {"Alta/msaa_8", 2, [](Q& q, F&) { q.SetAntiAliasing(8); }},
      {"Alta/sem_hdr", 2, [](Q& q, F&) { q.SetHdr(false); }},
      {"Alta/sem_texturas", 2, [](Q&, F& f) { f.textures = false; }},
      {"Alta/sem_prepasso_de_profundidade", 2, [](Q&, F& f) { f.depthPrepass = false; }},
      {"Alta/sem_ceu", 2, [](Q&, F& f) { f.sky = false; }},
      {"Alta/sem_recorte", 2, [](Q&, F& f) { f.culling = false; }},
      {"Alta/escala_0.7", 2, [](Q& q, F&) { q.SetRenderScale(0.7f); }},
  };
}

void SaveShots(const std::string& dir) {
  Scene& s = Scene::Get();
  eng::Runtime::Scope scope(*s.rt);
  std::filesystem::create_directories(dir);
  eng::QualitySettings& q = eng::QualitySettings::Of(*s.rt);
  q.SetLevels(s.levels);
  for (int level = 0; level < static_cast<int>(s.levels.size()); ++level)
    for (const View& v : s.views) {
      q.SetQualityLevel(level);
      s.Look(v);
      for (int i = 0; i < 3; ++i) s.Frame();
      s.fe->Draw();
      const std::string path = dir + "/" + v.name + "_" + std::to_string(level) + ".png";
      std::string error;
      if (!s.fe->SaveScreenshot(path, &error)) std::fprintf(stderr, "bench_frontend: %s\n", error.c_str());
      else std::printf("%s\n", path.c_str());
    }
}

}  // namespace

int main(int argc, char** argv) {
  std::string shots;
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--shots") == 0 && i + 1 < argc) {
      shots = argv[++i];
      continue;
    }
    rest.push_back(argv[i]);
  }
  int count = static_cast<int>(rest.size());
  benchmark::Initialize(&count, rest.data());
  const char* threads = std::getenv("LP_NUM_THREADS");
  std::printf("cores: %ld, LP_NUM_THREADS: %s\n", sysconf(_SC_NPROCESSORS_ONLN), threads ? threads : "(all)");
  {
    Scene& s = Scene::Get();
    std::printf("renderer: %s; most MSAA samples %d, anisotropy %.0f\n",
                reinterpret_cast<const char*>(glGetString(GL_RENDERER)), s.fe->Renderer()->MaxSamples(),
                s.fe->Renderer()->MaxAnisotropy());
  }
  if (!shots.empty()) {
    SaveShots(shots);
    return 0;
  }
  const char* viewNames[] = {"praca", "rua"};
  for (int view = 0; view < 2; ++view)
    for (const Variant& v : Variants())
      benchmark::RegisterBenchmark((std::string(viewNames[view]) + "/" + v.name).c_str(),
                                   [view, v](benchmark::State& st) { Measure(st, view, v); })
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime()
          ->MinTime(1.0);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
