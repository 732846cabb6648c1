/*
 * Field-by-field reading of parsed JSON, where the caller passes the path of the object it is in
 * and each reader extends it for its error text. Lookups go through Find, and the typed readers
 * then check the value before converting it. The optional readers fall back only when the field is
 * absent: a field of the wrong type, null included, still throws.
 */
#pragma once
// Small strict readers shared by the animation content loaders. Every failure throws
// std::runtime_error whose message starts with the field's path.
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace eng::animjson {

using nlohmann::json;

// Being noreturn lets callers use a pointer right after its null check, and end a value-returning
// function with this call.
[[noreturn]] inline void Fail(const std::string& where, const std::string& problem) {
  throw std::runtime_error(where + ": " + problem);
}

// The result points into `j`, so it must not outlive it. A `j` that is no object looks the same as
// a missing field; callers that care run RequireObject or CheckFields first.
inline const json* Find(const json& j, const char* name) {
  if (!j.is_object()) return nullptr;
  const auto it = j.find(name);
  return it == j.end() ? nullptr : &*it;
}

inline void RequireObject(const json& j, const std::string& where) {
  if (!j.is_object()) Fail(where, std::string("expected an object, found ") + j.type_name());
}

// Rejects members outside `allowed`, so a misspelt field is an error and not a silent default.
inline void CheckFields(const json& j, const std::string& where, std::initializer_list<std::string_view> allowed) {
  RequireObject(j, where);
  for (auto it = j.begin(); it != j.end(); ++it) {
    bool known = false;
    for (std::string_view a : allowed) known = known || it.key() == a;
    if (!known) Fail(where + "." + it.key(), "unknown field");
  }
}

// An empty string passes; callers that need text check for it themselves.
inline std::string RequiredString(const json& j, const char* name, const std::string& where) {
  const json* v = Find(j, name);
  if (!v) Fail(where + "." + name, "missing");
  if (!v->is_string()) Fail(where + "." + name, std::string("expected a string, found ") + v->type_name());
  return v->get<std::string>();
}

// With the default fallback an absent field and an empty string look alike to the caller.
inline std::string OptionalString(const json& j, const char* name, const std::string& where, std::string fallback = {}) {
  const json* v = Find(j, name);
  if (!v) return fallback;
  if (!v->is_string()) Fail(where + "." + name, std::string("expected a string, found ") + v->type_name());
  return v->get<std::string>();
}

inline float ToFloat(const json& v, const std::string& where) {
  if (!v.is_number()) Fail(where, std::string("expected a finite number, found ") + v.type_name());
  const double d = v.get<double>();
  const float f = static_cast<float>(d);
  // A value such as 1e39 is finite as a double but not as a float, so both are tested.
  if (!std::isfinite(d) || !std::isfinite(f)) Fail(where, "expected a finite number");
  return f;
}

inline float RequiredFloat(const json& j, const char* name, const std::string& where) {
  const json* v = Find(j, name);
  if (!v) Fail(where + "." + name, "missing");
  return ToFloat(*v, where + "." + name);
}

inline float OptionalFloat(const json& j, const char* name, const std::string& where, float fallback) {
  const json* v = Find(j, name);
  return v ? ToFloat(*v, where + "." + name) : fallback;
}

inline int OptionalInt(const json& j, const char* name, const std::string& where, int fallback) {
  const json* v = Find(j, name);
  if (!v) return fallback;
  // The test is on how the number was written: 1.0 is stored as floating point and is refused,
  // while 1 passes.
  if (!v->is_number_integer()) Fail(where + "." + name, std::string("expected an integer, found ") + v->type_name());
  const auto value = v->get<long long>();
  if (value < INT32_MIN || value > INT32_MAX) Fail(where + "." + name, "out of range");
  return static_cast<int>(value);
}

inline bool OptionalBool(const json& j, const char* name, const std::string& where, bool fallback) {
  const json* v = Find(j, name);
  if (!v) return fallback;
  if (!v->is_boolean()) Fail(where + "." + name, std::string("expected true or false, found ") + v->type_name());
  return v->get<bool>();
}

// The array member `name`; null when absent and not `required`.
inline const json* ArrayField(const json& j, const char* name, const std::string& where, bool required) {
  const json* v = Find(j, name);
  if (!v) {
    if (required) Fail(where + "." + name, "missing");
    return nullptr;
  }
  if (!v->is_array()) Fail(where + "." + name, std::string("expected an array, found ") + v->type_name());
  return v;
}

// Builds the path of one element: "rig", "bones" and 2 give "rig.bones[2]".
inline std::string At(const std::string& where, const char* name, size_t i) {
  return where + "." + name + "[" + std::to_string(i) + "]";
}

}  // namespace eng::animjson
