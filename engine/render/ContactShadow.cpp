#include "engine/render/ContactShadow.h"

#include <cmath>

#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/render/RenderWorld.h"

namespace eng {

void ContactShadow::Awake() { RenderWorld::Of(GetRuntime()).ContactShadows().Add(*this); }

bool ContactShadow::ComputeFootprint(Footprint& out) const {
  if (!IsActiveAndEnabled() || IsDestroying()) return false;
  // The object's heading, flattened: a tilted or rolling body still lays its patch flat.
  Vec3 forward = GetTransform().Forward();
  forward.y = 0;
  if (forward.SqrMagnitude() < 1e-8f) forward = Vec3::Forward();
  forward = forward.Normalized();
  const Vec3 right{forward.z, 0, -forward.x};
  float minR = kInfinity, maxR = -kInfinity, minF = kInfinity, maxF = -kInfinity, minY = kInfinity;
  bool any = false;
  auto take = [&](Vec3 p) {
    const float r = Vec3::Dot(p, right), f = Vec3::Dot(p, forward);
    minR = std::fmin(minR, r);
    maxR = std::fmax(maxR, r);
    minF = std::fmin(minF, f);
    maxF = std::fmax(maxF, f);
    minY = std::fmin(minY, p.y);
    any = true;
  };
  for (Renderer* r : GetGameObject().GetComponentsInChildren<Renderer>()) {
    if (!r->ShouldDraw()) continue;
    // A mesh's own box turned with it fits a turned body far closer than a world box.
    Bounds local;
    Mat4 toWorld;
    if (auto* mr = dynamic_cast<MeshRenderer*>(r); mr && mr->GetMesh()) {
      local = mr->GetMesh()->GetBounds();
      toWorld = LocalToWorldMatrix(mr->GetTransform());
    } else {
      local = r->WorldBounds();
    }
    for (int i = 0; i < 8; ++i) {
      const Vec3 lo = local.Min(), hi = local.Max();
      take(toWorld.MultiplyPoint3x4({i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z}));
    }
  }
  if (!any) return false;
  const float midR = (minR + maxR) * 0.5f, midF = (minF + maxF) * 0.5f;
  out.Center = right * midR + forward * midF;
  out.Center.y = minY;
  // Never thinner than 0.6 of its length: a person seen from above is a slim box, but the
  // sky's light is kept off a rounder patch round the feet.
  float halfR = (maxR - minR) * 0.5f, halfF = (maxF - minF) * 0.5f;
  const float least = std::fmax(halfR, halfF) * 0.6f;
  halfR = std::fmax(halfR, least);
  halfF = std::fmax(halfF, least);
  out.Right = right * (halfR * spread_);
  out.Forward = forward * (halfF * spread_);
  out.Opacity = opacity_;
  return true;
}

}  // namespace eng
