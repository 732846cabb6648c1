#include "game/Vehicles/Vehicle/VehicleGlide.h"

#include <algorithm>
#include <cmath>

#include "engine/net/Validation.h"

namespace game {

namespace {

eng::Quat RotationOf(const VehicleInfo& i) {
  return eng::net::IsRotation(i.Rotation) ? i.Rotation.Normalized() : eng::Quat::Identity();
}

}  // namespace

void VehicleGlide::Reset() {
  samples_.clear();
  time_ = 0;
  lastArrival_ = -1;
}

float VehicleGlide::Buffered() const {
  float sum = 0;
  for (std::size_t i = 1; i < samples_.size(); ++i) sum += samples_[i].span;
  return sum - time_;
}

void VehicleGlide::Push(const VehicleInfo& info, double now, float tick) {
  if (!samples_.empty() && eng::Vec3::Distance(info.Position, samples_.back().info.Position) > teleport) Reset();
  if (lastArrival_ >= 0 && tick > 0) {
    // How far from one tick after the last this one came (a pause at rest counts as two).
    const float gap = static_cast<float>((now - lastArrival_) / tick);
    jitter_ += (std::min(std::fabs(gap - 1), 2.0f) - jitter_) * 0.1f;
  }
  lastArrival_ = now;
  delay_ = std::clamp(1 + 2 * jitter_, 1.0f, 4.0f);
  Sample s{info, tick};
  if (!samples_.empty()) {
    // The time the owner took from the last update to this one, from the way it went at
    // the speed it had: a tick holds one or two of the owner's physics steps, so updates
    // are not evenly spaced along the road even when they are in time.
    const VehicleInfo& last = samples_.back().info;
    const float speed = 0.5f * (std::fabs(last.velocity) + std::fabs(info.velocity));
    const float way = eng::Vec3::Distance(last.Position, info.Position);
    if (speed > 0.5f) s.span = std::clamp(way / speed, 0.5f * tick, 2.0f * tick);
  }
  // Out of updates meanwhile (carried on past the newest): the carrying-on is kept, up to
  // the new one.
  const bool starved = samples_.size() >= 1 && time_ > 0 && samples_.size() == 1;
  samples_.push_back(s);
  if (starved) time_ = std::min(time_, s.span);
  // Far behind (after a burst): drop what is too old to play.
  while (samples_.size() > 2 && Buffered() > (delay_ + 2) * tick) {
    time_ = std::max(0.0f, time_ - samples_[1].span);
    samples_.pop_front();
  }
}

bool VehicleGlide::Advance(float dt, float tick, eng::Vec3& position, eng::Quat& rotation) {
  if (samples_.empty() || tick <= 0) return false;
  // A little faster when too far behind, a little slower when too close.
  const float ahead = Buffered() / tick;
  const float pace = ahead > delay_ + 0.5f ? 1.1f : (ahead < delay_ - 0.5f ? 0.9f : 1.0f);
  time_ += dt * pace;
  while (samples_.size() > 1 && time_ >= samples_[1].span) {
    time_ -= samples_[1].span;
    samples_.pop_front();
  }
  if (samples_.size() > 1) {
    const float f = time_ / samples_[1].span;
    const VehicleInfo& a = samples_[0].info;
    const VehicleInfo& b = samples_[1].info;
    position = eng::Vec3::LerpUnclamped(a.Position, b.Position, f);
    rotation = eng::Quat::Slerp(RotationOf(a), RotationOf(b), f);
    return true;
  }
  // Past the newest update: carry on at its speed for up to two ticks, then wait there.
  time_ = std::min(time_, 2 * tick);
  const VehicleInfo& last = samples_.front().info;
  rotation = RotationOf(last);
  position = last.Position + rotation * eng::Vec3::Forward() * (last.velocity * time_);
  return true;
}

}  // namespace game
