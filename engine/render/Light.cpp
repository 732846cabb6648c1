/*
 * Enters lights and flares in the runtime's RenderWorld when they awake, and reads a light's
 * position and direction from its transform.
 */
#include "engine/render/Light.h"

#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/render/RenderWorld.h"

namespace eng {

void Light::Awake() { RenderWorld::Of(GetRuntime()).Lights().Add(*this); }
Vec3 Light::Direction() const { return GetTransform().Forward(); }
Vec3 Light::Position() const { return GetTransform().Position(); }

void LensFlare::Awake() { RenderWorld::Of(GetRuntime()).Flares().Add(*this); }

}  // namespace eng
