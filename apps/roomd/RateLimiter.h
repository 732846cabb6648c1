#pragma once
// Token buckets by key (a player id, an address): each key may take `rate` a second, with
// bursts up to `burst`. A key whose bucket has filled up again is forgotten, so memory
// follows the keys active in the last burst/rate seconds; past `maxKeys` keys, new ones are
// refused until old ones are forgotten. Thread-safe.
#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

namespace roomd {

class RateLimiter {
 public:
  RateLimiter(double rate, double burst, std::size_t maxKeys = 200000);

  // Takes one token for `key` at `now` (seconds); false when its bucket is empty.
  bool Take(const std::string& key, double now);
  std::size_t Keys() const;
  double Rate() const { return rate_; }
  double Burst() const { return burst_; }

 private:
  struct Bucket {
    double tokens = 0;
    double at = 0;
  };
  void Prune(double now);

  double rate_, burst_;
  std::size_t maxKeys_;
  mutable std::mutex mutex_;
  std::unordered_map<std::string, Bucket> buckets_;
  double lastPrune_ = -1e300;
};

}  // namespace roomd
