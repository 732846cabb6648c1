#pragma once
// Records kept as JSON texts (in stored settings), whose member names are the record's
// field names. Declare the fields once, at namespace scope in the record's own namespace:
//
//   struct OwnedVehicle { int vehicleId = 0; std::string personalId; float fuel = 1; };
//   ENG_JSON_RECORD(OwnedVehicle, vehicleId, personalId, fuel)
//
//   std::string text = eng::ToJsonText(vehicle);
//   std::string error;
//   if (!eng::TryParseRecord(text, vehicle, &error)) { ... vehicle is unchanged ... }
//
// Reading rules: a missing member keeps the field's default (older saves lack newer fields);
// unknown members are ignored; a member of the wrong type, an integer out of its field's
// range, a fraction for an integer field or a text that is not an object is an error naming
// the member ("/wheels/2/size: expected a number"). A float field reads null as NaN (that
// is how a NaN is written) and the texts "Infinity" and "-Infinity" as infinities. Supported field types: bool, integers, enums (as integers),
// float, double, std::string, std::vector and std::optional of these, other records, and
// anything with nlohmann to_json/from_json (Vec3, Rgba, ... from MathJson.h).
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

// The math types' JSON forms (a colour is {"r","g","b","a"}), so records can hold them.
#include "engine/core/MathJson.h"

namespace eng {

// A record text that does not fit the record. `Path()` is the JSON pointer of the member.
class RecordError : public std::runtime_error {
 public:
  RecordError(std::string path, std::string problem)
      : std::runtime_error(path.empty() ? problem : path + ": " + problem),
        path_(std::move(path)),
        problem_(std::move(problem)) {}
  const std::string& Path() const { return path_; }
  const std::string& Problem() const { return problem_; }

 private:
  std::string path_, problem_;
};

namespace json_record {

template <typename T>
struct IsVector : std::false_type {};
template <typename U, typename A>
struct IsVector<std::vector<U, A>> : std::true_type {};
template <typename T>
struct IsOptional : std::false_type {};
template <typename U>
struct IsOptional<std::optional<U>> : std::true_type {};

inline std::string EscapePointerToken(std::string_view name) {
  std::string out;
  for (char c : name) {
    if (c == '~') {
      out += "~0";
    } else if (c == '/') {
      out += "~1";
    } else {
      out += c;
    }
  }
  return out;
}

inline void RequireObject(const nlohmann::json& j) {
  if (!j.is_object()) throw RecordError("", "expected an object");
}

template <typename T>
void ReadValue(const nlohmann::json& j, T& out);

template <typename T>
void ReadInteger(const nlohmann::json& j, T& out) {
  using Limits = std::numeric_limits<T>;
  if (j.is_number_unsigned()) {
    const auto v = j.get<std::uint64_t>();
    if (v > static_cast<std::uint64_t>(Limits::max())) throw RecordError("", "integer out of range");
    out = static_cast<T>(v);
  } else if (j.is_number_integer()) {
    const auto v = j.get<std::int64_t>();
    if constexpr (std::is_unsigned_v<T>) {
      if (v < 0) throw RecordError("", "integer out of range");
      if (static_cast<std::uint64_t>(v) > static_cast<std::uint64_t>(Limits::max()))
        throw RecordError("", "integer out of range");
    } else {
      if (v < static_cast<std::int64_t>(Limits::min()) || v > static_cast<std::int64_t>(Limits::max()))
        throw RecordError("", "integer out of range");
    }
    out = static_cast<T>(v);
  } else if (j.is_number_float()) {
    const double v = j.get<double>();
    if (v != std::floor(v)) throw RecordError("", "expected an integer");
    // 2^digits is exact in a double, unlike the type's maximum for 64-bit types.
    const double upper = std::ldexp(1.0, Limits::digits);
    const double lower = std::is_signed_v<T> ? -upper : 0.0;
    if (!(v >= lower && v < upper)) throw RecordError("", "integer out of range");
    out = static_cast<T>(v);
  } else {
    throw RecordError("", "expected an integer");
  }
}

template <typename T>
void ReadValue(const nlohmann::json& j, T& out) {
  if constexpr (std::is_same_v<T, bool>) {
    if (!j.is_boolean()) throw RecordError("", "expected true or false");
    out = j.get<bool>();
  } else if constexpr (std::is_enum_v<T>) {
    std::underlying_type_t<T> raw{};
    ReadInteger(j, raw);
    out = static_cast<T>(raw);
  } else if constexpr (std::is_integral_v<T>) {
    ReadInteger(j, out);
  } else if constexpr (std::is_floating_point_v<T>) {
    if (j.is_null()) {
      out = std::numeric_limits<T>::quiet_NaN();
      return;
    }
    if (j.is_string()) {
      const auto& text = j.get_ref<const std::string&>();
      if (text == "Infinity" || text == "-Infinity") {
        out = text.front() == '-' ? -std::numeric_limits<T>::infinity() : std::numeric_limits<T>::infinity();
        return;
      }
    }
    if (!j.is_number()) throw RecordError("", "expected a number");
    const double v = j.get<double>();
    if (std::isfinite(v) && std::fabs(v) > static_cast<double>(std::numeric_limits<T>::max()))
      throw RecordError("", "number out of range");
    out = static_cast<T>(v);
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (!j.is_string()) throw RecordError("", "expected a text");
    out = j.get<std::string>();
  } else if constexpr (IsVector<T>::value) {
    if (!j.is_array()) throw RecordError("", "expected an array");
    T items;
    items.reserve(j.size());
    for (std::size_t i = 0; i < j.size(); ++i) {
      try {
        typename T::value_type item{};
        ReadValue(j[i], item);
        items.push_back(std::move(item));
      } catch (const RecordError& e) {
        throw RecordError("/" + std::to_string(i) + e.Path(), e.Problem());
      }
    }
    out = std::move(items);
  } else if constexpr (IsOptional<T>::value) {
    if (j.is_null()) {
      out.reset();
    } else {
      typename T::value_type inner{};
      ReadValue(j, inner);
      out = std::move(inner);
    }
  } else {
    // Records (their from_json throws RecordError) and other types with a JSON form.
    try {
      T value{};
      j.get_to(value);
      out = std::move(value);
    } catch (const RecordError&) {
      throw;
    } catch (const std::exception& e) {
      // nlohmann's type errors and the math types' readers (std::runtime_error).
      throw RecordError("", e.what());
    }
  }
}

template <typename T>
void WriteValue(nlohmann::json& j, const T& value) {
  if constexpr (IsOptional<T>::value) {
    if (value) {
      WriteValue(j, *value);
    } else {
      j = nullptr;
    }
  } else if constexpr (std::is_floating_point_v<T>) {
    // JSON numbers hold neither: NaN is written as null, infinities as texts.
    if (std::isinf(value)) {
      j = value > 0 ? "Infinity" : "-Infinity";
    } else if (std::isnan(value)) {
      j = nullptr;
    } else {
      j = value;
    }
  } else if constexpr (IsVector<T>::value) {
    j = nlohmann::json::array();
    for (const auto& item : value) {
      nlohmann::json element;
      WriteValue(element, item);
      j.push_back(std::move(element));
    }
  } else {
    j = value;
  }
}

template <typename T>
void ReadField(const nlohmann::json& j, const char* name, T& field) {
  const auto it = j.find(name);
  if (it == j.end()) return;
  try {
    ReadValue(*it, field);
  } catch (const RecordError& e) {
    throw RecordError("/" + EscapePointerToken(name) + e.Path(), e.Problem());
  }
}

}  // namespace json_record

// The record as compact JSON (UTF-8 kept as is; invalid UTF-8 in texts is replaced).
template <typename T>
std::string ToJsonText(const T& record) {
  const nlohmann::json j = record;
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Parses `text` into `out`. Never throws; on failure `out` is left unchanged and `error`
// (when given) says what is wrong and where.
template <typename T>
bool TryParseRecord(std::string_view text, T& out, std::string* error = nullptr) {
  try {
    const nlohmann::json j = nlohmann::json::parse(text.begin(), text.end());
    T parsed{};
    json_record::ReadValue(j, parsed);
    out = std::move(parsed);
    return true;
  } catch (const RecordError& e) {
    if (error) *error = e.what();
  } catch (const nlohmann::json::exception& e) {
    if (error) *error = std::string("not valid JSON: ") + e.what();
  } catch (const std::exception& e) {
    if (error) *error = e.what();
  }
  return false;
}

}  // namespace eng

#define ENG_JSON_RECORD_TO_(field) \
  ::eng::json_record::WriteValue(nlohmann_json_j[#field], nlohmann_json_t.field);
#define ENG_JSON_RECORD_FROM_(field) \
  ::eng::json_record::ReadField(nlohmann_json_j, #field, nlohmann_json_t.field);

// Declares to_json/from_json for `Type` with the listed fields (at most 63).
#define ENG_JSON_RECORD(Type, ...)                                                      \
  inline void to_json(nlohmann::json& nlohmann_json_j, const Type& nlohmann_json_t) {   \
    nlohmann_json_j = nlohmann::json::object();                                         \
    NLOHMANN_JSON_EXPAND(NLOHMANN_JSON_PASTE(ENG_JSON_RECORD_TO_, __VA_ARGS__))         \
  }                                                                                     \
  inline void from_json(const nlohmann::json& nlohmann_json_j, Type& nlohmann_json_t) { \
    ::eng::json_record::RequireObject(nlohmann_json_j);                                 \
    NLOHMANN_JSON_EXPAND(NLOHMANN_JSON_PASTE(ENG_JSON_RECORD_FROM_, __VA_ARGS__))       \
  }
