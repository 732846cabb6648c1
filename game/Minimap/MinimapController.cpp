#include "game/Minimap/MinimapController.h"

#include <cmath>
#include <exception>

#include "engine/core/Log.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiFactory.h"
#include "game/Minimap/MinimapIcon.h"
#include "game/Misc/CameraBrain.h"

namespace game {
namespace {

// A rectangle's size in display units: its own for point anchors, else the last layout's.
eng::Vec2 SizeOf(const eng::RectTransform& r) {
  if (r.AnchorMin == r.AnchorMax) return r.SizeDelta;
  return r.Rect().Size();
}

float YawOf(const eng::Transform& t) {
  const eng::Vec3 f = t.Forward();
  if (std::fabs(f.x) < 1e-6f && std::fabs(f.z) < 1e-6f) return 0;
  return eng::Rad2Deg(std::atan2(f.x, f.z));
}

}  // namespace

void MinimapController::Awake() {
  listener_ = MinimapIcon::OnIconsChanged().Add([this](bool removed, MinimapIcon* icon) { OnIconsChanged(removed, icon); });
  SetUp();
}

// Again at start: a controller made in code gets its references after it woke.
void MinimapController::Start() { SetUp(); }

void MinimapController::SetUp() {
  if (eng::RectTransform* m = map.Get())
    if (auto* image = m->GetComponent<eng::Image>(); image && !minimapImg.empty()) image->Sprite = minimapImg;
  for (const eng::Ref<MinimapIcon>& icon : MinimapIcon::icons())
    if (MinimapIcon* i = icon.Get()) AddIcon(*i);
}

void MinimapController::OnDestroy() {
  MinimapIcon::OnIconsChanged().Remove(listener_);
  listener_ = 0;
}

void MinimapController::OnEnable() { routine_ = StartRoutine(UpdateRoutine()); }

void MinimapController::OnDisable() {
  if (routine_) StopRoutine(routine_);
  routine_ = {};
}

eng::Routine MinimapController::UpdateRoutine() {
  while (true) {
    co_await eng::EndOfFrame();
    try {
      Pass();
      loggedError_ = false;
    } catch (const std::exception& e) {
      // Once per run of failing passes: the routine goes on at the next frame.
      if (!loggedError_) eng::Log::Error("minimap: {}", e.what());
      loggedError_ = true;
    }
  }
}

void MinimapController::AddIcon(MinimapIcon& icon) {
  if (icons_.count(&icon)) return;
  eng::RectTransform* area = img.Get();
  if (!area) return;
  eng::Image& image =
      eng::ui::CreateImage(area->GetGameObject(), "Icon " + icon.GetGameObject().Name(), eng::Rgba::White(), icon.icon);
  image.RaycastTarget = false;
  // Vanishing icons are cut by the map's frame; the others stay whole on its edge.
  image.Maskable = icon.willDissapear;
  eng::RectTransform& rect = eng::RectOf(image.GetGameObject());
  rect.Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {iconSize, iconSize});
  icons_[&icon] = MinimapIconStruct{&icon, &rect};
}

void MinimapController::RemoveImage(const MinimapIcon* icon) {
  auto it = icons_.find(icon);
  if (it == icons_.end()) return;
  if (eng::RectTransform* r = it->second.icon.Get()) GetRuntime().Destroy(&r->GetGameObject());
  icons_.erase(it);
}

void MinimapController::OnIconsChanged(bool removed, MinimapIcon* icon) {
  if (!icon) return;
  if (removed) {
    RemoveImage(icon);
  } else {
    AddIcon(*icon);
  }
}

eng::Vec2 MinimapController::Intersects(eng::Vec2 a1, eng::Vec2 a2, eng::Vec2 b1, eng::Vec2 b2) {
  const eng::Vec2 r = a2 - a1, s = b2 - b1;
  const float d = r.x * s.y - r.y * s.x;
  if (d == 0) return {};
  const eng::Vec2 q = b1 - a1;
  const float t = (q.x * s.y - q.y * s.x) / d;
  const float u = (q.x * r.y - q.y * r.x) / d;
  if (t < 0 || t > 1 || u < 0 || u > 1) return {};
  return a1 + r * t;
}

eng::Vec2 MinimapController::EdgePosition(eng::Vec2 v, float w, float h) {
  const eng::Vec2 o{0, 0};
  const eng::Vec2 edges[4][2] = {{{-w, h}, {w, h}}, {{w, h}, {w, -h}}, {{w, -h}, {-w, -h}}, {{-w, -h}, {-w, h}}};
  for (const auto& e : edges) {
    const eng::Vec2 p = Intersects(o, v, e[0], e[1]);
    if (p.SqrMagnitude() >= 1e-10f) return p;
  }
  return v;
}

void MinimapController::Pass() {
  eng::RectTransform* m = map.Get();
  eng::RectTransform* area = img.Get();
  if (!m || !area) return;
  eng::Transform* target = objectToTrack().Get();
  if (!target || target->IsDestroying()) return;

  // The map turns with last pass's camera direction (a frame behind the camera).
  float& rot = rotation();
  rot = willRotate ? eng::Vec3::SignedAngle(eng::Vec3::Forward(), {cameraD.x, 0, cameraD.z}, eng::Vec3::Up()) : 0.0f;
  const eng::Vec3 at = target->Position();
  const eng::Vec2 p = centerInTarget ? eng::Vec2(middlePos.x - at.x, middlePos.y - at.z) : middlePos + offset;

  // The way the view looks, level. (Not the way from the camera to the tracked object: the
  // camera looks over the shoulder, and pulled in close by a wall behind the player that
  // way turns up to a right angle from where the view looks.)
  if (CameraBrain* camera = CameraBrain::Instance()) {
    const eng::Vec3 d = camera->ViewTransform().Forward();
    if (const eng::Vec3 level = eng::Vec3(d.x, 0, d.z).Normalized(); level != eng::Vec3{}) cameraD = level;
  }

  const float k = size > 0 ? SizeOf(*m).x / size : 0.0f;
  const eng::Affine2 turn = eng::Affine2::Rotate(rot);
  m->SetScale({zoom, zoom});
  m->SetRotationZ(rot);
  m->AnchoredPosition = turn.ApplyVector(p * k) * zoom;

  const eng::Vec2 half = SizeOf(*area) * 0.5f;
  if (eng::RectTransform* n = north.Get()) n->AnchoredPosition = EdgePosition(turn.ApplyVector({0, 1e6f}), half.x, half.y);
  eng::RectTransform* tracked = nullptr;
  for (auto& [key, entry] : icons_) {
    MinimapIcon* icon = entry.minimapIcon.Get();
    eng::RectTransform* r = entry.icon.Get();
    if (!icon || !r) continue;
    const eng::Vec3 w = icon->GetTransform().Position();
    const eng::Vec2 v = turn.ApplyVector({k * (p.x + w.x - middlePos.x), k * (p.y + w.z - middlePos.y)}) * zoom;
    r->AnchoredPosition = icon->willDissapear ? v : EdgePosition(v, half.x, half.y);
    r->SetRotationZ(icon->willTrackRotation ? rot - YawOf(icon->GetTransform()) : 0.0f);
    if (auto* image = r->GetComponent<eng::Image>(); image && image->Sprite != icon->icon) image->Sprite = icon->icon;
    if (&icon->GetTransform() == target) tracked = r;
  }
  // The tracked object's own icon is drawn over the others.
  if (tracked) {
    eng::Transform& t = tracked->GetTransform();
    if (eng::Transform* parent = t.Parent(); parent && t.GetSiblingIndex() != parent->ChildCount() - 1) t.SetAsLastSibling();
  }
}

}  // namespace game
