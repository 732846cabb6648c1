#include "apps/roomd/RateLimiter.h"

#include <algorithm>

namespace roomd {

RateLimiter::RateLimiter(double rate, double burst, std::size_t maxKeys)
    : rate_(rate), burst_(std::max(1.0, burst)), maxKeys_(maxKeys) {}

void RateLimiter::Prune(double now) {
  for (auto it = buckets_.begin(); it != buckets_.end();) {
    if (it->second.tokens + (now - it->second.at) * rate_ >= burst_)
      it = buckets_.erase(it);
    else
      ++it;
  }
  lastPrune_ = now;
}

bool RateLimiter::Take(const std::string& key, double now) {
  std::lock_guard g(mutex_);
  // A full sweep once per refill time: each key is looked at a bounded number of times
  // for every request it made. A full table is swept at most once a second.
  if (now - lastPrune_ >= burst_ / rate_ || (buckets_.size() >= maxKeys_ && now - lastPrune_ >= 1.0)) Prune(now);
  auto it = buckets_.find(key);
  if (it == buckets_.end()) {
    if (buckets_.size() >= maxKeys_) return false;
    it = buckets_.emplace(key, Bucket{burst_, now}).first;
  }
  Bucket& b = it->second;
  b.tokens = std::min(burst_, b.tokens + std::max(0.0, now - b.at) * rate_);
  b.at = now;
  if (b.tokens < 1.0) return false;
  b.tokens -= 1.0;
  return true;
}

std::size_t RateLimiter::Keys() const {
  std::lock_guard g(mutex_);
  return buckets_.size();
}

}  // namespace roomd
