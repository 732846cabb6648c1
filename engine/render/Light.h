#pragma once
// Light sources and lens flares. A light is on when its component is enabled and its object
// active; the front end lights lit materials with the brightest few (QualitySettings'
// pixel light count for point and spot lights).
#include "engine/core/Math.h"
#include "engine/core/Object.h"

namespace eng {

enum class LightType { Directional, Point, Spot };
enum class LightShadows { None, Hard, Soft };

class Light : public Component {
 public:
  Light() = default;
  explicit Light(LightType type) : type_(type) {}
  void Awake() override;

  LightType Type() const { return type_; }
  void SetType(LightType t) { type_ = t; }
  Rgba Color() const { return color_; }
  void SetColor(Rgba c) { color_ = c; }
  float Intensity() const { return intensity_; }
  void SetIntensity(float i) { intensity_ = i < 0 ? 0 : i; }
  // Reach of point and spot lights, metres.
  float Range() const { return range_; }
  void SetRange(float r) { range_ = r < 0 ? 0 : r; }
  // Full cone angle of a spot light, degrees (1..179).
  float SpotAngle() const { return spotAngle_; }
  void SetSpotAngle(float a) { spotAngle_ = Clamp(a, 1.0f, 179.0f); }
  LightShadows Shadows() const { return shadows_; }
  void SetShadows(LightShadows s) { shadows_ = s; }
  int CullingMask() const { return cullingMask_; }
  void SetCullingMask(int mask) { cullingMask_ = mask; }

  bool IsOn() const { return IsActiveAndEnabled() && !IsDestroying() && intensity_ > 0; }
  // World direction the light shines along (its forward).
  Vec3 Direction() const;
  Vec3 Position() const;

 private:
  LightType type_ = LightType::Point;
  Rgba color_ = Rgba::White();
  float intensity_ = 1.0f;
  float range_ = 10.0f;
  float spotAngle_ = 30.0f;
  LightShadows shadows_ = LightShadows::None;
  int cullingMask_ = -1;
};

// A glow drawn where a light (or any object) is, faded by brightness.
class LensFlare : public Component {
 public:
  void Awake() override;

  float Brightness() const { return brightness_; }
  void SetBrightness(float b) { brightness_ = b < 0 ? 0 : b; }
  Rgba Color() const { return color_; }
  void SetColor(Rgba c) { color_ = c; }
  float FadeSpeed() const { return fadeSpeed_; }
  void SetFadeSpeed(float s) { fadeSpeed_ = s; }
  bool IsVisible() const { return IsActiveAndEnabled() && !IsDestroying() && brightness_ > 0; }

 private:
  float brightness_ = 1.0f;
  Rgba color_ = Rgba::White();
  float fadeSpeed_ = 3.0f;
};

}  // namespace eng
