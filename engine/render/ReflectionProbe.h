#pragma once
// A reflection probe: a cube picture of the surroundings taken at the probe. With refresh by
// request, RenderProbe() asks for a new picture; the front end takes it and marks the
// request done. A runtime without a front end (headless) completes each request at once.
#include <cstdint>

#include "engine/core/Math.h"
#include "engine/core/Object.h"

namespace eng {

enum class ReflectionProbeMode { Baked, Realtime, Custom };
enum class ReflectionProbeRefreshMode { OnAwake, EveryFrame, ViaScripting };
enum class ReflectionProbeTimeSlicing { AllFacesAtOnce, IndividualFaces, NoTimeSlicing };

class ReflectionProbe : public Component {
 public:
  void Awake() override;

  ReflectionProbeMode Mode() const { return mode_; }
  void SetMode(ReflectionProbeMode m) { mode_ = m; }
  ReflectionProbeRefreshMode RefreshMode() const { return refresh_; }
  void SetRefreshMode(ReflectionProbeRefreshMode m) { refresh_ = m; }
  ReflectionProbeTimeSlicing TimeSlicing() const { return slicing_; }
  void SetTimeSlicing(ReflectionProbeTimeSlicing s) { slicing_ = s; }
  // Face size in pixels: a power of two in 16..2048 (others are rounded to one).
  int Resolution() const { return resolution_; }
  void SetResolution(int r);
  float Intensity() const { return intensity_; }
  void SetIntensity(float i) { intensity_ = i < 0 ? 0 : i; }
  Vec3 Size() const { return size_; }
  void SetSize(Vec3 s) { size_ = s; }
  int CullingMask() const { return cullingMask_; }
  void SetCullingMask(int m) { cullingMask_ = m; }
  // Whether moving objects appear in the picture (off: only static ones).
  bool RenderDynamicObjects() const { return dynamicObjects_; }
  void SetRenderDynamicObjects(bool d) { dynamicObjects_ = d; }

  // Asks for a new picture; returns the request's id (1, 2, ...).
  int RenderProbe();
  // True once the request with this id (or a later one) has been served.
  bool IsFinishedRendering(int renderId) const { return renderId <= completed_; }
  bool HasPendingRender() const { return requested_ > completed_; }
  int RequestCount() const { return requested_; }
  int CompletedCount() const { return completed_; }
  // For the front end: the pending requests are now served.
  void CompletePendingRenders() { completed_ = requested_; }

 private:
  ReflectionProbeMode mode_ = ReflectionProbeMode::Realtime;
  ReflectionProbeRefreshMode refresh_ = ReflectionProbeRefreshMode::ViaScripting;
  ReflectionProbeTimeSlicing slicing_ = ReflectionProbeTimeSlicing::AllFacesAtOnce;
  int resolution_ = 128;
  float intensity_ = 1;
  Vec3 size_{10, 10, 10};
  int cullingMask_ = -1;
  bool dynamicObjects_ = true;
  int requested_ = 0;
  int completed_ = 0;
};

}  // namespace eng
