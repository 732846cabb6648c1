#pragma once
// The room's time of day: seconds since midnight, one float on the wire.
#include <cmath>
#include <cstdint>
#include <string>

namespace game {

enum class TimeOfDay : std::uint8_t { Null = 0, Day = 1, Night = 2 };

struct TimeSystem {
  static constexpr float DayTimeLength = 86400.0f;
  float daytime = 0;

  template <typename S>
  void Serialize(S& s) {
    s(daytime);
  }
  bool operator==(const TimeSystem&) const = default;

  // Whole seconds, cut toward zero (0 for a value that is not finite).
  std::int64_t WholeSeconds() const { return std::isfinite(daytime) ? static_cast<std::int64_t>(daytime) : 0; }
  int Hour() const { return static_cast<int>(WholeSeconds() / 3600); }
  int Minute() const { return static_cast<int>((WholeSeconds() / 60) % 60); }
  int Second() const { return static_cast<int>(WholeSeconds() % 60); }
};

// Day strictly between 20000 s and 66400 s, night otherwise.
inline TimeOfDay TimeOfDayAt(float time) { return time > 20000.0f && time < 66400.0f ? TimeOfDay::Day : TimeOfDay::Night; }

// "HH:MM" of a time of day: floor(time / 3600) and floor(time / 60) mod 60, two digits each.
std::string FormatDayTime(float time);

// The clock's next value: `time` + `step`, wrapped into [0, 86400) (a full day is midnight
// again, never "24:00"); a value that is not finite starts the day again at 0.
float AdvanceDayTime(float time, float step);

}  // namespace game
