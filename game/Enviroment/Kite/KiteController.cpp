/*
 * Flies a few kites and simulates the tail of each. BuildKites creates the bodies, each with a
 * KiteFlight that moves it and a KiteController that owns the tail. At Start the controller builds
 * a chain of points and sticks below the anchor; on each fixed step it moves the points, restores
 * the link lengths, takes up the anchor's new position and copies the points to the line.
 */
#include "game/Enviroment/Kite/KiteController.h"

#include <cmath>

#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/render/LineRenderer.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"

namespace game {

void Kite::GrabTail(int point) {
  // Point 0 is the first rope point, not the kite, and numbers out of range are ignored.
  if (point < 0 || static_cast<std::size_t>(point) >= tailPoints.size()) return;
  tailPoints[static_cast<std::size_t>(point)]->isStatic = true;
  isKinematic = true;
}

void KiteController::BuildTail(eng::Vec3 p) {
  kiteTailPoints.clear();
  kiteTailSticks.clear();
  auto head = std::make_unique<Kite>();
  head->position = head->lastPosition = p;
  head->isStatic = true;  // moves with the kite, not by itself
  head->kite = kiteTailPoint;
  kite = head.get();
  kiteTailPoints.push_back(std::move(head));
  // At least one link. The default length of 10 gives the kite point plus 11 rope points, joined
  // by 11 sticks.
  const int n = tailLength < 1 ? 1 : tailLength;
  for (int i = 0; i <= n; ++i) kiteTailPoints.push_back(std::make_unique<TailPoint>(p + eng::Vec3(0, -float(i), 0), eng::Vec3::Zero()));
  // A link of length zero keeps the first rope point on the kite point.
  kiteTailSticks.push_back(std::make_unique<Stick>(kiteTailPoints[0].get(), kiteTailPoints[1].get(), 0.0f));
  // Links run from the top down, and UpdateStick moves only the lower end, so a single pass in
  // this order restores the whole rope.
  for (int i = 0; i < n; ++i)
    kiteTailSticks.push_back(
        std::make_unique<Stick>(kiteTailPoints[static_cast<std::size_t>(i + 1)].get(), kiteTailPoints[static_cast<std::size_t>(i + 2)].get(), 1.0f));
  for (std::size_t i = 1; i < kiteTailPoints.size(); ++i) kite->tailPoints.push_back(kiteTailPoints[i].get());
  for (const auto& s : kiteTailSticks) kite->sticks.push_back(s.get());
}

void KiteController::Start() {
  if (!lr) lr = GetComponent<eng::LineRenderer>();
  const eng::Vec3 p = kiteTailPoint ? kiteTailPoint->Position() : GetTransform().Position();
  if (eng::LineRenderer* line = lr.Get()) {
    line->SetStartWidth(0.03f);
    line->SetEndWidth(0.03f);
    // The kite point plus tailLength + 1 rope points: 12 for a length of 10.
    line->SetPositionCount(tailLength + 2);
    line->SetUseWorldSpace(true);
  }
  BuildTail(p);
}

void KiteController::StepTail(float dt) {
  for (const auto& point : kiteTailPoints) point->Step(dt);
  for (const auto& stick : kiteTailSticks) stick->UpdateStick();
  // The kite's own position, then the anchor's (the anchor wins).
  kite->position = GetTransform().Position();
  // Set after the links are solved, so the rope follows the anchor's position from the previous
  // step.
  if (eng::Transform* anchor = kiteTailPoint.Get()) kite->position = anchor->Position();
}

void KiteController::FixedUpdate() {
  // The kite point does not exist until Start has built the tail.
  if (!kite) return;
  StepTail(GetRuntime().Time().FixedDeltaTime());
  if (eng::LineRenderer* line = lr.Get())
    for (std::size_t k = 0; k < kiteTailPoints.size(); ++k) line->SetPosition(static_cast<int>(k), kiteTailPoints[k]->position);
}

void KiteFlight::Start() { centre_ = GetTransform().Position(); }

void KiteFlight::FixedUpdate() {
  t_ += GetRuntime().Time().FixedDeltaTime() * speed;
  // All the sines are zero at t = 0, so the flight begins at the centre without a jump. Sideways
  // it swings once per round and in depth twice, which draws the eight: with radius 6 it reaches 6
  // in x and 3 in z.
  const eng::Vec3 at = centre_ + eng::Vec3(radius * std::sin(t_), height * std::sin(2 * t_), radius * 0.5f * std::sin(2 * t_));
  GetTransform().SetPosition(at);
  GetTransform().SetRotation(eng::Quat::Euler(-20 + 8 * std::sin(1.7f * t_), 25 * std::cos(t_), 15 * std::sin(t_)));
}

void BuildKites(eng::Runtime& rt, eng::Vec3 around) {
  struct KitePlace {
    eng::Vec3 offset;
    eng::Rgba color;
    float phase;
  };
  const KitePlace kites[] = {{{-22, 20, 32}, {0.95f, 0.2f, 0.25f, 1}, 0},
                        {{18, 26, 40}, {0.15f, 0.55f, 0.95f, 1}, 1.7f},
                        {{4, 18, 55}, {0.98f, 0.8f, 0.1f, 1}, 3.1f}};
  auto mesh = std::make_shared<eng::Mesh>();
  // A diamond of two triangles, both faces (seen from below and above).
  mesh->SetVertices({{0, 0.55f, 0}, {0.4f, 0, 0}, {0, -0.6f, 0}, {-0.4f, 0, 0}});
  mesh->SetNormals({eng::Vec3::Back(), eng::Vec3::Back(), eng::Vec3::Back(), eng::Vec3::Back()});
  mesh->SetTriangles({0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2});
  mesh->RecalculateBounds();
  rt.Build("Pipas", [&](eng::GameObject& root) {
    for (const KitePlace& k : kites) {
      eng::GameObject& body = rt.CreateObject("Pipa", &root.GetTransform());
      body.GetTransform().SetPosition(around + k.offset);
      body.GetTransform().SetLocalScale({2, 2, 2});
      auto material = eng::Material::Create("Unlit", "Pipa");
      material->SetColor(k.color);
      auto& r = body.AddComponent<eng::MeshRenderer>(mesh, material);
      r.SetShadowCasting(eng::ShadowCastingMode::Off);
      KiteFlight& flight = body.AddComponent<KiteFlight>();
      // The phase changes only the speed, so the kites drift apart over time: 0.22, 0.305 and
      // 0.375, or rounds of about 29, 21 and 17 seconds.
      flight.speed = 0.22f + 0.05f * k.phase;
      eng::GameObject& anchor = rt.CreateObject("Rabiola", &body.GetTransform());
      // The lower tip of the diamond, in the body's own space; the scale of 2 puts it 1.2 units
      // from the centre.
      anchor.GetTransform().SetLocalPosition({0, -0.6f, 0});
      auto& line = body.AddComponent<eng::LineRenderer>();
      auto lineMaterial = eng::Material::Create("Unlit", "Rabiola");
      lineMaterial->SetColor({0.95f, 0.95f, 0.95f, 1});
      line.SetSharedMaterial(lineMaterial);
      line.SetColors(k.color, eng::Rgba::White());
      KiteController& c = body.AddComponent<KiteController>();
      // Start needs the anchor; without it the tail would hang from the middle of the body.
      c.kiteTailPoint = &anchor.GetTransform();
      c.lr = &line;
    }
  });
}

}  // namespace game
