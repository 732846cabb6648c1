/*
 * Produces exhaust pops and bangs by flipping a networked bool. In both components the owner makes
 * a random draw in FixedUpdate and toggles `pops`, and the change listener plays the effect, so
 * drawing and showing stay separate. AddCarExhaust puts both components on one pipe object, where
 * they share a single AudioSource.
 */
#include "game/Vehicles/Engine/PopsAndBangs.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Random.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/net/Validation.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "game/Vehicles/Vehicle/Car/CarSettings.h"
#include "game/Vehicles/Engine/Engine.h"
#include "game/Vehicles/Vehicle/Vehicle.h"

namespace game {

// The clips are built on the first call and shared by every later caller. The fixed seeds choose
// each one's length and decay.
const std::vector<std::shared_ptr<eng::AudioClip>>& BangClips() {
  static const std::vector<std::shared_ptr<eng::AudioClip>> clips = [] {
    std::vector<std::shared_ptr<eng::AudioClip>> out;
    constexpr int kRate = 22050;
    for (std::uint32_t seed : {3u, 5u, 9u}) {
      eng::Random rng(seed);
      const float seconds = rng.Range(0.12f, 0.22f), decay = rng.Range(25.0f, 40.0f);
      std::vector<float> s(static_cast<std::size_t>(seconds * kRate));
      float low = 0;
      for (std::size_t i = 0; i < s.size(); ++i) {
        const float t = static_cast<float>(i) / kRate;
        low += 0.35f * (rng.Range(-1.0f, 1.0f) - low);  // a thump, not a hiss
        // With a decay of 30 the bang is down to about 5% after 0.1 s.
        s[i] = 0.9f * low * std::exp(-decay * t);
      }
      out.push_back(std::make_shared<eng::AudioClip>("Estouro", 1, kRate, std::move(s)));
    }
    return out;
  }();
  return clips;
}

// ---- Limiter pops ----------------------------------------------------------------------------

int PopsAndBangs::LimiterOdds(float temperature) {
  // As the formula has it: 60 less a twentieth of the temperature's share of 70, whole
  // numbers (a cold engine at 20 degrees: 1 in 55; at 70: 1 in 40). Never below 1 in 2.
  const float t = std::isfinite(temperature) ? temperature : 0.0f;
  // Casting NaN or infinity to int is undefined, which is why such a temperature was replaced by 0
  // above. At 45 degrees the share is 12.86, cut to 12, so the odds are 1 in 48.
  const int a = static_cast<int>(t / 70.0f * 20.0f);
  return std::max(60 - a, 2);
}

void PopsAndBangs::Awake() {
  pops.Validate(eng::net::AnyValue<bool>());
  if (!source) source = GetComponent<eng::AudioSource>();
}

void PopsAndBangs::OnEnable() {
  if (!vehicle) vehicle = GetComponentInParent<Vehicle>(true);
  // A listener_ of 0 means not registered. Without this test a second enable could add another
  // listener and count each pop twice; OnDisable resets it so the next enable registers again.
  if (!listener_)
    listener_ = pops.OnValueChanged.Add([this](const bool&, const bool&) {
      ++popCount;
      if (IsActiveAndEnabled()) StartRoutine(Flash());
    });
  // The flame starts hidden, whatever state an earlier flash left it in.
  if (eng::GameObject* v = visual.Get()) v->SetActive(false);
}

void PopsAndBangs::OnDisable() {
  pops.OnValueChanged.Remove(listener_);
  listener_ = 0;
}

void PopsAndBangs::FixedUpdate() {
  if (!IsSpawned() || !IsOwner()) return;
  const Vehicle* v = vehicle.Get();
  const Engine* e = v ? v->engine.Get() : nullptr;
  // Pops begin one idle's worth below the top: with MaxRPM 7000 and idle 1000, above 6000.
  if (!e || e->EngineRPM.Value() <= e->MaxRPM - e->standbyrpm) return;
  if (GetRuntime().Rng().Range(0, LimiterOdds(e->EngineTemperature.Value())) == 0) pops = !pops.Value();
}

eng::Routine PopsAndBangs::Flash() {
  if (eng::GameObject* v = visual.Get()) v->SetActive(true);
  if (eng::AudioSource* s = source.Get()) s->Play();
  // The visual is fetched again after the wait, as the reference may have become empty meanwhile.
  co_await eng::WaitForSeconds(kFlashSeconds);
  if (eng::GameObject* v = visual.Get()) v->SetActive(false);
}

// ---- Lift-off bangs --------------------------------------------------------------------------

float PopsAndBangsCar::LiftOffChance(float rpm, float idle, float maxRpm) {
  // This is the chance that the draw in FixedUpdate falls below half the RPM, so the two must
  // change together. With idle 800, maxRpm 8000 and rpm 6000, it is (3000 - 2400) / (8000 - 2400),
  // about 0.11.
  const float lo = 3 * idle, half = rpm * 0.5f;
  if (!(maxRpm > lo) || half <= lo) return 0;
  return std::min((half - lo) / (maxRpm - lo), 1.0f);
}

void PopsAndBangsCar::Awake() {
  pops.Validate(eng::net::AnyValue<bool>());
  if (!thisAudioSource) thisAudioSource = GetComponent<eng::AudioSource>();
  if (bangs.empty()) bangs = BangClips();
}

void PopsAndBangsCar::Start() {
  if (!vehicle) vehicle = GetComponentInParent<Vehicle>(true);
  // Registered in Start and removed in OnDestroy, so unlike the limiter's listener it stays in
  // place while the component is disabled.
  listener_ = pops.OnValueChanged.Add([this](const bool&, const bool&) {
    ++bangCount;
    if (bangs.empty()) return;
    const int i = GetRuntime().Rng().Range(0, static_cast<int>(bangs.size()));
    if (eng::AudioSource* s = thisAudioSource.Get()) s->PlayOneShot(bangs[static_cast<std::size_t>(i)]);
  });
}

void PopsAndBangsCar::OnDestroy() { pops.OnValueChanged.Remove(listener_); }

void PopsAndBangsCar::FixedUpdate() {
  if (!IsSpawned() || !IsOwner()) return;
  Vehicle* v = vehicle.Get();
  const Engine* e = v ? v->engine.Get() : nullptr;
  if (!e || !e->NV_EngineOn.Value() || v->Input().Throttle != 0) return;
  // The draw starts at 3 x idle, so no bang can come until the RPM passes 6 x idle: 4800 for an
  // idle of 800.
  const float r = GetRuntime().Rng().Range(3 * e->standbyrpm, e->MaxRPM);
  if (r < e->RPM() * 0.5f) pops = !pops.Value();
}

void AddCarExhaust(eng::GameObject& root, const CarLookSettings& look) {
  // Taillights can only move the pipe further back than -2. One centred at z -2.2 and 0.1 deep
  // gives -2.25, which puts the pipe at -2.3.
  float rear = -2;
  for (const CarPart& p : look.parts)
    if (p.material == "taillight") rear = std::min(rear, p.box.center.z - p.box.size.z / 2);
  eng::Runtime& rt = root.GetRuntime();
  eng::GameObject& pipe = rt.CreateObject("Escapamento", &root.GetTransform());
  pipe.GetTransform().SetLocalPosition({-0.5f, 0.3f, rear - 0.05f});
  auto& source = pipe.AddComponent<eng::AudioSource>();
  // The limiter's Play uses this clip; the lift-off bangs pass their own to PlayOneShot.
  source.SetClip(BangClips()[0]);
  source.SetSpatialBlend(1);
  source.SetMaxDistance(60);
  // The flame: a small glowing cone of light orange pointing backwards.
  eng::GameObject& flame = rt.CreateObject("Chama", &pipe.GetTransform());
  flame.GetTransform().SetLocalPosition({0, 0, -0.18f});
  flame.GetTransform().SetLocalScale({0.12f, 0.12f, 0.3f});
  auto material = eng::Material::Create("Unlit", "Chama");
  material->SetColor({1, 0.55f, 0.12f, 1});
  auto& r = flame.AddComponent<eng::MeshRenderer>(eng::Mesh::CreatePrimitive(eng::PrimitiveType::Sphere, 8), material);
  r.SetShadowCasting(eng::ShadowCastingMode::Off);
  // The vehicle is left unset here: both components look for it among their parents, so root must
  // belong to one.
  PopsAndBangs& limiter = pipe.AddComponent<PopsAndBangs>();
  limiter.visual = &flame;
  limiter.source = &source;
  PopsAndBangsCar& liftOff = pipe.AddComponent<PopsAndBangsCar>();
  liftOff.thisAudioSource = &source;
}

}  // namespace game
