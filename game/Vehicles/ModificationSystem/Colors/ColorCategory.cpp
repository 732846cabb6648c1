/*
 * Paints one zone of a vehicle through a material of its own. Awake makes that material and puts
 * it into the listed slots; ChangeColor, ChangeColorType and Load write only the replicated
 * values, and the listeners set up at spawn carry them to the material. Values are checked when
 * written, when applied and when read back from storage, with the initial colour and finish as the
 * fallback. The slots and sharedMaterial must be set before Awake runs.
 */
#include "game/Vehicles/ModificationSystem/Colors/ColorCategory.h"

#include <cmath>

#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/device/Device.h"
#include "engine/device/JsonRecord.h"
#include "engine/net/Validation.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "game/Online/ServerInstanceManager.h"
#include "game/Vehicles/Vehicle/Vehicle.h"

namespace game {
namespace {

eng::StoredSettings* Settings(eng::Runtime& rt) {
  eng::Device* device = rt.GetSubsystem<eng::Device>();
  return device ? &device->Settings() : nullptr;
}

// Both ends are allowed: 0 and 1 pass, while -0.1, 1.01, NaN and infinity fail.
bool Channel(float v) { return std::isfinite(v) && v >= 0 && v <= 1; }
bool IsColor(const eng::Rgba& c) { return Channel(c.r) && Channel(c.g) && Channel(c.b) && Channel(c.a); }
bool IsType(int t) { return t >= 0 && t < static_cast<int>(ColorType::Length); }

}  // namespace

// The JSON library throws on broken text or a missing channel, and that becomes false here. `out`
// is written only after the range check, so a failed call leaves the caller's colour as it was.
bool ParseStoredColor(const std::string& text, eng::Rgba& out) {
  try {
    const nlohmann::json j = nlohmann::json::parse(text);
    eng::Rgba c;
    j.get_to(c);
    if (!IsColor(c)) return false;
    out = c;
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

std::string StoredColorText(eng::Rgba c) { return nlohmann::json(c).dump(); }

const std::string& ColorCategory::Name() const { return GetGameObject().Name(); }

// An out-of-range number, such as -1, reads as Normal, so callers get a finish that exists.
ColorType ColorCategory::GetColorType() const {
  const int t = NV_ColorType.Value();
  return IsType(t) ? static_cast<ColorType>(t) : ColorType::Normal;
}

void ColorCategory::Awake() {
  NV_Color.Validate([](const eng::Rgba& c) { return IsColor(c); });
  NV_ColorType.Validate([](const std::int32_t& t) { return IsType(t); });
  // The vehicle paints its own copy.
  own_ = eng::Material::Create("Lit", "Pintura " + Name());
  // Painting sharedMaterial itself would recolour everything else that uses it. The copy keeps its
  // other properties, such as the finish, until ApplyType sets them.
  if (sharedMaterial) own_->CopyPropertiesFrom(*sharedMaterial);
  for (const Slot& s : slots)
    if (eng::Renderer* r = s.renderer.Get()) r->SetSharedMaterialAt(s.index, own_);
  // Once spawned, the replicated values count and must not be overwritten with the initial ones.
  if (!IsSpawned()) {
    NV_Color = InitialColor;
    NV_ColorType = static_cast<std::int32_t>(InitialType);
  }
}

void ColorCategory::OnNetworkSpawn() {
  NV_Color.OnValueChanged.Remove(colorListener_);
  NV_ColorType.OnValueChanged.Remove(typeListener_);
  colorListener_ = NV_Color.OnValueChanged.Add([this](const eng::Rgba&, const eng::Rgba& c) { ApplyColor(c); });
  typeListener_ = NV_ColorType.OnValueChanged.Add([this](const std::int32_t&, const std::int32_t& t) { ApplyType(t); });
  // The listeners report only later changes, so the values already held at spawn are applied by
  // hand.
  ApplyColor(NV_Color.Value());
  ApplyType(NV_ColorType.Value());
}

void ColorCategory::OnDestroy() {
  NV_Color.OnValueChanged.Remove(colorListener_);
  NV_ColorType.OnValueChanged.Remove(typeListener_);
}

void ColorCategory::ApplyColor(eng::Rgba c) {
  if (!own_ || !IsColor(c)) return;
  own_->SetColor(c);
}

// With CanChangeType off, the finish is still replicated and stored, but the material keeps the
// metallic and smoothness it was copied with.
void ColorCategory::ApplyType(int t) {
  // Checked on every peer: the finish list is indexed only with a finish it has.
  if (!own_ || !CanChangeType || !IsType(t)) return;
  const MaterialType& m = VehicleHolder::Instance()->GetColorById(t);
  own_->SetFloat("_Metallic", m.Metallic);
  own_->SetFloat("_Smoothness", m.Smoothness);
}

// False means nothing was written. After a good write the material is repainted by the listener,
// not here.
bool ColorCategory::ChangeColor(eng::Rgba color) {
  if (!IsOwner() || !IsColor(color)) return false;
  NV_Color = color;
  return true;
}

bool ColorCategory::ChangeColorType(ColorType type) {
  if (!IsOwner() || !IsType(static_cast<int>(type))) return false;
  NV_ColorType = static_cast<std::int32_t>(type);
  return true;
}

eng::Rgba ColorCategory::StoredColor() const {
  const Vehicle* v = GetComponentInParent<Vehicle>(true);
  const eng::StoredSettings* s = Settings(const_cast<ColorCategory*>(this)->GetRuntime());
  if (!v || v->SavePath().empty() || !s) return InitialColor;
  const std::string key = v->SavePath() + Name() + "Color";
  // Asking for the key first tells a colour that was never stored, which is normal and silent,
  // from one that can't be read, which is logged.
  if (!s->HasKey(key)) return InitialColor;
  eng::Rgba c = InitialColor;
  if (!ParseStoredColor(s->GetString(key), c)) {
    eng::Log::Error("customization: the stored colour of '{}' cannot be read; the first colour is used", Name());
    return InitialColor;
  }
  return c;
}

ColorType ColorCategory::StoredType() const {
  const Vehicle* v = GetComponentInParent<Vehicle>(true);
  const eng::StoredSettings* s = Settings(const_cast<ColorCategory*>(this)->GetRuntime());
  if (!v || v->SavePath().empty() || !s) return InitialType;
  const int t = s->GetInt(v->SavePath() + Name() + "ColorType", static_cast<int>(InitialType));
  return IsType(t) ? static_cast<ColorType>(t) : InitialType;
}

void ColorCategory::Load() {
  if (!IsOwner()) return;
  NV_Color = StoredColor();
  NV_ColorType = static_cast<std::int32_t>(StoredType());
}

// Stores whatever is shown now and asks neither for payment nor for ownership; the caller decides
// that first. For the zone "Carroceria" the keys end in "CarroceriaColor" and
// "CarroceriaColorType".
void ColorCategory::Save() {
  const Vehicle* v = GetComponentInParent<Vehicle>(true);
  eng::StoredSettings* s = Settings(GetRuntime());
  if (!v || v->SavePath().empty() || !s) return;
  s->SetString(v->SavePath() + Name() + "Color", StoredColorText(NV_Color.Value()));
  s->SetInt(v->SavePath() + Name() + "ColorType", NV_ColorType.Value());
}

bool ColorCategory::HasChanged() const {
  if (ServerInstanceManager::CurrentConfig().GameMode != GameMode::RoleplayMode) return false;
  const eng::Rgba a = StoredColor(), b = NV_Color.Value();
  // Squared distance over the four channels. The limit 1e-10 is a distance of 0.00001, which
  // absorbs rounding from the trip through text: one channel off by 0.001 gives 1e-6 and counts as
  // changed, one off by 0.000001 gives 1e-12 and doesn't.
  const float d = (a.r - b.r) * (a.r - b.r) + (a.g - b.g) * (a.g - b.g) + (a.b - b.b) * (a.b - b.b) +
                  (a.a - b.a) * (a.a - b.a);
  return !(d < 1e-10f && StoredType() == GetColorType());
}

}  // namespace game
