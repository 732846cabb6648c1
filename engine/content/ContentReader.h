#pragma once
// Reads a content JSON value field by field into a template's plain settings struct,
// checking each field; every problem is a ContentError naming the file and the field's JSON
// pointer. A loader looks like:
//
//   CharacterSettings LoadCharacterSettings(const ContentReader& r) {
//     CharacterSettings s;                          // the struct's defaults
//     r.Read("walkSpeed", s.walkSpeed, NumberRange::Positive());       // required
//     r.Optional("runSpeed", s.runSpeed, NumberRange::Positive());     // default kept if absent
//     r.ReadOneOf("gait", s.gait, {"walk", "limp"});
//     for (const ContentReader& e : r.Array("emotes", 1)) s.emotes.push_back(e.AsString());
//     r.RejectUnknownFields();                      // catches typos such as "walkSped"
//     return s;
//   }
#include <cstddef>
#include <initializer_list>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/content/ContentError.h"

namespace eng {

// Allowed values of a number field; Describe() reads "> 0", ">= 0", "<= 5", "in [0, 1]".
struct NumberRange {
  double min = -std::numeric_limits<double>::infinity();
  double max = std::numeric_limits<double>::infinity();
  bool minExclusive = false;
  bool maxExclusive = false;

  static NumberRange Any() { return {}; }
  static NumberRange Positive() { return {0, std::numeric_limits<double>::infinity(), true, false}; }
  static NumberRange NonNegative() { return AtLeast(0); }
  static NumberRange AtLeast(double v) { return {v, std::numeric_limits<double>::infinity(), false, false}; }
  static NumberRange Above(double v) { return {v, std::numeric_limits<double>::infinity(), true, false}; }
  static NumberRange AtMost(double v) { return {-std::numeric_limits<double>::infinity(), v, false, false}; }
  static NumberRange Between(double lo, double hi) { return {lo, hi, false, false}; }
  static NumberRange Fraction() { return Between(0, 1); }

  bool Contains(double v) const;
  bool IsAny() const;
  std::string Describe() const;
};

class ContentReader {
 public:
  // A reader of the whole document `root` of `file`.
  ContentReader(std::shared_ptr<const nlohmann::json> root, std::string file);

  const std::string& File() const { return file_; }
  const std::string& Pointer() const { return pointer_; }
  const nlohmann::json& Json() const { return *node_; }

  // Throws the ContentError of this value, or of its member `key`.
  [[noreturn]] void Fail(std::string_view problem) const;
  [[noreturn]] void FailAt(std::string_view key, std::string_view problem) const;

  bool IsObject() const { return node_->is_object(); }
  bool IsArray() const { return node_->is_array(); }
  bool Has(std::string_view key) const;

  // Required members: a missing member is "missing required field".
  void Read(std::string_view key, float& out, NumberRange range = {}) const;
  void Read(std::string_view key, double& out, NumberRange range = {}) const;
  void Read(std::string_view key, int& out, NumberRange range = {}) const;
  void Read(std::string_view key, bool& out) const;
  void Read(std::string_view key, std::string& out) const;
  void ReadOneOf(std::string_view key, std::string& out, std::initializer_list<std::string_view> allowed) const;

  // Optional members: when absent `out` keeps its value and the result is false.
  bool Optional(std::string_view key, float& out, NumberRange range = {}) const;
  bool Optional(std::string_view key, double& out, NumberRange range = {}) const;
  bool Optional(std::string_view key, int& out, NumberRange range = {}) const;
  bool Optional(std::string_view key, bool& out) const;
  bool Optional(std::string_view key, std::string& out) const;
  bool OptionalOneOf(std::string_view key, std::string& out, std::initializer_list<std::string_view> allowed) const;

  // A text member mapped to an enum value by name ({"Car", VehicleKind::Car}, ...).
  template <typename E>
  void ReadEnum(std::string_view key, E& out, std::initializer_list<std::pair<std::string_view, E>> names,
                bool required = true) const {
    std::string name;
    if (required) {
      Read(key, name);
    } else if (!Optional(key, name)) {
      return;
    }
    for (const auto& [n, value] : names)
      if (n == name) {
        out = value;
        return;
      }
    std::vector<std::string_view> allowed;
    for (const auto& entry : names) allowed.push_back(entry.first);
    FailAt(key, OneOfProblem(allowed, name));
  }

  // Nested objects and arrays.
  ContentReader Object(std::string_view key) const;
  std::optional<ContentReader> OptionalObject(std::string_view key) const;
  std::vector<ContentReader> Array(std::string_view key, std::size_t minCount = 0,
                                   std::size_t maxCount = std::numeric_limits<std::size_t>::max()) const;
  std::optional<std::vector<ContentReader>> OptionalArray(
      std::string_view key, std::size_t minCount = 0,
      std::size_t maxCount = std::numeric_limits<std::size_t>::max()) const;
  // Arrays of numbers, e.g. gear ratios.
  void ReadList(std::string_view key, std::vector<float>& out, NumberRange range = {}, std::size_t minCount = 0,
                std::size_t maxCount = std::numeric_limits<std::size_t>::max()) const;
  bool OptionalList(std::string_view key, std::vector<float>& out, NumberRange range = {},
                    std::size_t minCount = 0, std::size_t maxCount = std::numeric_limits<std::size_t>::max()) const;

  // Any type with a JSON form (Vec3, Rgba from MathJson.h, ...); its errors are reported at
  // the member.
  template <typename T>
  void ReadJson(std::string_view key, T& out, bool required = true) const {
    std::optional<ContentReader> member = Member(key, required);
    if (!member) return;
    try {
      T value{};
      member->Json().get_to(value);
      out = std::move(value);
    } catch (const ContentError&) {
      throw;
    } catch (const std::exception& e) {
      member->Fail(WithoutTag(e.what()));
    }
  }

  // This value itself (array elements, or a member taken with Object/Array).
  float AsFloat(NumberRange range = {}) const;
  double AsDouble(NumberRange range = {}) const;
  int AsInt(NumberRange range = {}) const;
  bool AsBool() const;
  std::string AsString() const;
  std::string AsOneOf(std::initializer_list<std::string_view> allowed) const;
  // Requires this value to be an object (Read and friends do this on their own).
  void RequireObject() const;

  // Fails at the first member of this object that no Read, Optional, Object, Array or
  // ReadJson has asked for; call it at the end of a loader to catch misspelt fields.
  void RejectUnknownFields() const;

 private:
  ContentReader(std::shared_ptr<const nlohmann::json> root, const nlohmann::json* node, std::string file,
                std::string pointer);
  // The member as a reader; nullopt if absent and optional; marks it as read.
  std::optional<ContentReader> Member(std::string_view key, bool required) const;
  static std::string OneOfProblem(const std::vector<std::string_view>& allowed, std::string_view got);
  static std::string WithoutTag(std::string text);

  std::shared_ptr<const nlohmann::json> root_;  // keeps the document alive
  const nlohmann::json* node_;
  std::string file_;
  std::string pointer_;
  mutable std::vector<std::string> seen_;
};

}  // namespace eng
