// What the clock and weather cost:
//   CloudChunk           one of the cloud layer's 64 chunks (a drawn client does about one
//                        a frame): 128 x 128 pixels of fractal noise on the CPU program;
//   WeatherHostStep/0    one physics step of the weather system on a headless host (its
//                        per-step lighting), the clock's tick included once a second;
//   WeatherHostStep/1    for scale: an empty runtime's physics step.
#include <benchmark/benchmark.h>

#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/net/NetworkManager.h"
#include "engine/net/transport/MemoryNetwork.h"
#include "engine/net/transport/MemoryTransport.h"
#include "engine/render/ComputeProgram.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/RenderSettings.h"
#include "engine/render/Texture.h"
#include "game/Enviroment/Clouds/CloudGenerator.h"
#include "game/Enviroment/WheaterSystem/WheaterSystem.h"
#include "game/Enviroment/WheaterSystem/WheaterWorld.h"

namespace {

void CloudChunk(benchmark::State& state) {
  eng::Runtime rt;
  eng::Runtime::Scope scope(rt);
  auto program = eng::ComputeProgram::Create("CloudNoise");
  auto texture = eng::Texture2D::Create(1024, 1024);
  program->SetTexture(0, "res", texture);
  program->SetFloat("density", 1);
  program->SetFloat("amount", 0.46f);
  program->SetFloat("alpha", 0.77f);
  program->SetInt("quality", 1);
  int chunk = 0;
  for (auto _ : state) {
    program->SetFloat("x", static_cast<float>(chunk / 8 % 8));
    program->SetFloat("y", static_cast<float>(chunk % 8));
    program->Dispatch(0, 32, 32, 1);
    ++chunk;
  }
}
BENCHMARK(CloudChunk)->Unit(benchmark::kMicrosecond);

void WeatherHostStep(benchmark::State& state) {
  eng::Log::SetEcho(false);
  eng::MemoryNetwork network;
  eng::Runtime rt(eng::Runtime::Options{"host", 1, 0.02f});
  eng::Runtime::Scope scope(rt);
  auto& net = rt.AddSubsystem<eng::NetworkManager>(rt);
  net.SetTransport(std::make_unique<eng::MemoryTransport>(network));
  if (state.range(0) == 0) {
    game::RegisterWheaterSystemTemplate(rt);
    eng::RenderSettings& settings = eng::RenderSettings::Of(rt);
    settings.Skybox = eng::Material::Create("Skybox/Procedural", "Sky");
    eng::GameObject& sun = rt.CreateObject("Sun");
    settings.Sun = &sun.AddComponent<eng::Light>(eng::LightType::Directional);
    game::WheaterSceneParts parts;
    parts.Render = false;
    game::BuildWheaterSystem(rt, parts);
  }
  net.StartHost();
  for (auto _ : state) rt.Step(0.02f);
}
BENCHMARK(WeatherHostStep)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
