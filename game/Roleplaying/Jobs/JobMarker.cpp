/*
 * Builds a job point's marker from primitive shapes and switches it on and off. The shapes hang
 * under one visual object, a child of the point, so a single active flag governs them and they
 * follow the point. Showing and hiding leave the point and its components active.
 */
#include "game/Roleplaying/Jobs/JobMarker.h"

#include <memory>

#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"

namespace game {

void JobMarker::Show(bool shown) {
  if (eng::GameObject* v = visual.Get()) v->SetActive(shown);
}

// Reads the visual's own flag, the one Show sets; without a visual the answer is false.
bool JobMarker::Shown() const {
  const eng::GameObject* v = visual.Get();
  return v && v->ActiveSelf();
}

JobMarker& AddJobMarker(eng::GameObject& point, eng::Rgba color) {
  eng::Runtime& rt = point.GetRuntime();
  JobMarker& marker = point.AddComponent<JobMarker>();
  eng::GameObject& visual = rt.CreateObject("Marcador", &point.GetTransform());
  auto glow = eng::Material::Create("Lit", "Job/Marker");
  // The alpha is fixed at 0.45 whatever the colour passed in, while the emission takes the colour
  // as given. Both shapes share this one material.
  glow->SetColor({color.r, color.g, color.b, 0.45f});
  glow->SetColor("_EmissionColor", color);
  glow->EnableKeyword("_EMISSION");
  glow->SetRenderQueue(eng::kRenderQueueTransparent);
  auto part = [&](const char* name, eng::PrimitiveType shape, eng::Vec3 at, eng::Vec3 size) {
    eng::GameObject& go = rt.CreateObject(name, &visual.GetTransform());
    go.GetTransform().SetLocalPosition(at);
    go.GetTransform().SetLocalScale(size);
    go.AddComponent<eng::MeshRenderer>(eng::Mesh::CreatePrimitive(shape), glow);
  };
  part("Coluna", eng::PrimitiveType::Cylinder, {0, 2.0f, 0}, {1.2f, 2.0f, 1.2f});
  part("Bola", eng::PrimitiveType::Sphere, {0, 4.6f, 0}, {0.9f, 0.9f, 0.9f});
  // Switched off once its parts are in place, so the marker starts hidden until Show(true).
  visual.SetActive(false);
  marker.visual = &visual;
  return marker;
}

}  // namespace game
