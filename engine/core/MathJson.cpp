/*
 * Converts vectors, rotations, colours, keyframes, curves and gradients to and from nlohmann JSON.
 * Writing goes through to_json, where Tidy shortens finite floats and nested keys and colours use
 * their own overloads. Reading goes from from_json into the Read functions, which pass a growing
 * path string down to the field readers, so an error deep inside a curve names the exact field.
 * Bad input ends in Fail, which throws, so the code after a check can rely on it.
 */
#include "engine/core/MathJson.h"

#include <charconv>
#include <cmath>
#include <stdexcept>
#include <utility>
#include <vector>

namespace eng {

using nlohmann::json;

namespace {

// Marked noreturn because callers dereference a pointer right after testing it for null, with no
// return following the call.
[[noreturn]] void Fail(const std::string& where, const std::string& problem) {
  throw std::runtime_error(where + ": " + problem);
}

const char* TypeName(const json& j) { return j.type_name(); }

void RequireObject(const json& j, const std::string& where) {
  if (!j.is_object()) Fail(where, std::string("expected an object, found ") + TypeName(j));
}

// The member `name` of object j, or null when it is absent.
const json* Find(const json& j, const char* name) {
  // The result points into j, so it holds only while j is alive and unmodified.
  const auto it = j.find(name);
  return it == j.end() ? nullptr : &*it;
}

float ToFinite(const json& v, const std::string& where) {
  if (!v.is_number()) Fail(where, std::string("expected a finite number, found ") + TypeName(v));
  const double d = v.get<double>();
  const float f = static_cast<float>(d);
  // The float is tested as well as the double: 1e39 is a finite double but exceeds the float
  // maximum of about 3.4e38.
  if (!std::isfinite(d) || !std::isfinite(f)) Fail(where, "expected a finite number, found one out of range");
  return f;
}

float RequiredFloat(const json& j, const char* name, const std::string& where) {
  const json* v = Find(j, name);
  if (v == nullptr) Fail(where + "." + name, "missing");
  return ToFinite(*v, where + "." + name);
}

// The fallback covers only an absent member. One that is present but null or a string still fails.
float OptionalFloat(const json& j, const char* name, const std::string& where, float fallback) {
  const json* v = Find(j, name);
  return v == nullptr ? fallback : ToFinite(*v, where + "." + name);
}

// Returns a reference into j rather than a copy. An empty array is accepted.
const json& RequiredArray(const json& j, const char* name, const std::string& where) {
  const json* v = Find(j, name);
  if (v == nullptr) Fail(where + "." + name, "missing");
  if (!v->is_array()) Fail(where + "." + name, std::string("expected an array, found ") + TypeName(*v));
  return *v;
}

// Builds an element's path with a zero-based index, such as "Curve.keys[2]" for the third key.
std::string Index(const std::string& where, const char* name, size_t i) {
  return where + "." + name + "[" + std::to_string(i) + "]";
}

// The double whose shortest decimal form is the float's own shortest form, so that 0.1f is
// written as 0.1 rather than 0.10000000149011612; it reads back as the same float.
double Tidy(float f) {
  if (!std::isfinite(f)) return f;
  char buf[32];
  const auto written = std::to_chars(buf, buf + sizeof(buf), f);
  double d = 0;
  // from_chars, unlike strtod, ignores the process locale's decimal separator.
  const auto read = std::from_chars(buf, written.ptr, d);
  // If either conversion fails, or the double does not narrow back to the same float, the plain
  // widened value is used, which keeps the round trip exact.
  if (written.ec != std::errc() || read.ec != std::errc() || static_cast<float>(d) != f) return f;
  return d;
}

// Tangents may be infinite (stepped keys); JSON carries those as strings.
json TangentToJson(float t) {
  // Finite tangents become JSON numbers and the others strings; TangentFromJson accepts both
  // forms.
  if (std::isfinite(t)) return Tidy(t);
  return t < 0 ? "-Infinity" : "Infinity";  // NaN also evaluates as a step, so it is kept as one
}

// Does not use ToFinite, since infinity is a legal tangent here. An absent member means a flat
// tangent of 0.
float TangentFromJson(const json& j, const char* name, const std::string& where) {
  const json* v = Find(j, name);
  if (v == nullptr) return 0.0f;
  if (v->is_string()) {
    const std::string& s = v->get_ref<const std::string&>();
    if (s == "Infinity") return kInfinity;
    if (s == "-Infinity") return -kInfinity;
    Fail(where + "." + name, "expected a number, \"Infinity\" or \"-Infinity\", found \"" + s + "\"");
  }
  if (!v->is_number()) Fail(where + "." + name, std::string("expected a number, found ") + TypeName(*v));
  return static_cast<float>(v->get<double>());  // out of range simply becomes a step
}

Keyframe ReadKeyframe(const json& j, const std::string& where) {
  RequireObject(j, where);
  Keyframe k;
  k.time = RequiredFloat(j, "time", where);
  k.value = RequiredFloat(j, "value", where);
  k.inTangent = TangentFromJson(j, "inTangent", where);
  k.outTangent = TangentFromJson(j, "outTangent", where);
  return k;
}

WrapMode ReadWrap(const json& j, const char* name, const std::string& where) {
  const json* v = Find(j, name);
  if (v == nullptr) return WrapMode::Clamp;
  WrapMode mode = WrapMode::Clamp;
  // The is_string test must come first: get_ref throws nlohmann's own type error on a non-string,
  // and the message would lose the field path.
  if (!v->is_string() || !ParseWrapMode(v->get_ref<const std::string&>().c_str(), mode)) {
    Fail(where + "." + name, "expected \"Clamp\", \"Loop\" or \"PingPong\", found " + v->dump());
  }
  return mode;
}

float ReadKeyTime(const json& j, const std::string& where) {
  const float t = RequiredFloat(j, "time", where);
  // Both ends are allowed. Only gradient keys pass through here; curve key times may be any finite
  // number.
  if (t < 0.0f || t > 1.0f) Fail(where + ".time", "must lie within 0..1");
  return t;
}

}  // namespace

// ---- Writing --------------------------------------------------------------------------

void to_json(json& j, const Vec2& v) { j = json{{"x", Tidy(v.x)}, {"y", Tidy(v.y)}}; }
void to_json(json& j, const Vec3& v) { j = json{{"x", Tidy(v.x)}, {"y", Tidy(v.y)}, {"z", Tidy(v.z)}}; }
void to_json(json& j, const Quat& q) {
  j = json{{"x", Tidy(q.x)}, {"y", Tidy(q.y)}, {"z", Tidy(q.z)}, {"w", Tidy(q.w)}};
}
void to_json(json& j, const Rgba& c) {
  j = json{{"r", Tidy(c.r)}, {"g", Tidy(c.g)}, {"b", Tidy(c.b)}, {"a", Tidy(c.a)}};
}

void to_json(json& j, const Keyframe& k) {
  // All four members are written, although the reader treats the tangents as optional.
  j = json{{"time", Tidy(k.time)},
           {"value", Tidy(k.value)},
           {"inTangent", TangentToJson(k.inTangent)},
           {"outTangent", TangentToJson(k.outTangent)}};
}

void to_json(json& j, const Curve& c) {
  json keys = json::array();
  // push_back converts k through the Keyframe overload above.
  for (const Keyframe& k : c.Keys()) keys.push_back(k);
  j = json{{"keys", std::move(keys)}, {"preWrap", WrapModeName(c.PreWrap())}, {"postWrap", WrapModeName(c.PostWrap())}};
}

void to_json(json& j, const Gradient& g) {
  json colorKeys = json::array();
  for (const GradientColorKey& k : g.ColorKeys()) colorKeys.push_back(json{{"color", k.color}, {"time", Tidy(k.time)}});
  json alphaKeys = json::array();
  for (const GradientAlphaKey& k : g.AlphaKeys())
    alphaKeys.push_back(json{{"alpha", Tidy(k.alpha)}, {"time", Tidy(k.time)}});
  j = json{
      {"mode", GradientModeName(g.Mode())}, {"colorKeys", std::move(colorKeys)}, {"alphaKeys", std::move(alphaKeys)}};
}

// ---- Reading --------------------------------------------------------------------------

Vec2 ReadVec2(const json& j, const std::string& where) {
  RequireObject(j, where);
  // Braced initialisers are evaluated left to right, so when several members are bad the error
  // names the first one in this order.
  return {RequiredFloat(j, "x", where), RequiredFloat(j, "y", where)};
}

Vec3 ReadVec3(const json& j, const std::string& where) {
  RequireObject(j, where);
  return {RequiredFloat(j, "x", where), RequiredFloat(j, "y", where), RequiredFloat(j, "z", where)};
}

Quat ReadQuat(const json& j, const std::string& where) {
  RequireObject(j, where);
  const Quat q{RequiredFloat(j, "x", where), RequiredFloat(j, "y", where), RequiredFloat(j, "z", where),
               RequiredFloat(j, "w", where)};
  // For {0.7071, 0, 0, 0.7071} this is about 0.99998, some 1.9e-5 short of one and so outside the
  // 1e-5 tolerance below: it is renormalised.
  const float sqr = Quat::Dot(q, q);
  // The limit applies to the squared length, so it means a length of 1e-6. Without this check
  // Normalize would turn a zero quaternion into identity and the bad data would go unnoticed.
  if (!(sqr > 1e-12f)) Fail(where, "a rotation cannot have zero length");
  // Hand-written values like 0.7071 are renormalised; saved unit values load bit for bit.
  return std::fabs(sqr - 1.0f) > 1e-5f ? Quat::Normalize(q) : q;
}

// Channels need only be finite; values outside 0..1 are kept as they are.
Rgba ReadRgba(const json& j, const std::string& where) {
  RequireObject(j, where);
  return {RequiredFloat(j, "r", where), RequiredFloat(j, "g", where), RequiredFloat(j, "b", where),
          OptionalFloat(j, "a", where, 1.0f)};
}

Curve ReadCurve(const json& j, const std::string& where) {
  RequireObject(j, where);
  // The member must exist but may be empty, in which case the curve is built from an empty key
  // list.
  const json& keys = RequiredArray(j, "keys", where);
  std::vector<Keyframe> parsed;
  parsed.reserve(keys.size());
  for (size_t i = 0; i < keys.size(); ++i) parsed.push_back(ReadKeyframe(keys[i], Index(where, "keys", i)));
  Curve curve(std::move(parsed));  // times are finite here, so this only sorts
  curve.SetPreWrap(ReadWrap(j, "preWrap", where));
  curve.SetPostWrap(ReadWrap(j, "postWrap", where));
  return curve;
}

Gradient ReadGradient(const json& j, const std::string& where) {
  RequireObject(j, where);
  // Stays in force when "mode" is absent; a mode that is present must parse.
  GradientMode mode = GradientMode::Blend;
  if (const json* m = Find(j, "mode")) {
    if (!m->is_string() || !ParseGradientMode(m->get_ref<const std::string&>().c_str(), mode)) {
      Fail(where + ".mode", "expected \"Blend\" or \"Fixed\", found " + m->dump());
    }
  }
  const json& colorJson = RequiredArray(j, "colorKeys", where);
  std::vector<GradientColorKey> colorKeys;
  for (size_t i = 0; i < colorJson.size(); ++i) {
    const std::string at = Index(where, "colorKeys", i);
    RequireObject(colorJson[i], at);
    const json* color = Find(colorJson[i], "color");
    if (color == nullptr) Fail(at + ".color", "missing");
    // The colour is read before the time, and its path nests, as in
    // "Gradient.colorKeys[1].color.r".
    colorKeys.push_back({ReadRgba(*color, at + ".color"), ReadKeyTime(colorJson[i], at)});
  }
  std::vector<GradientAlphaKey> alphaKeys;
  // Presence is tested first because RequiredArray throws on a missing member. An absent
  // "alphaKeys" and an empty one both leave the list empty, while null or another type fails.
  if (Find(j, "alphaKeys") != nullptr) {
    const json& alphaJson = RequiredArray(j, "alphaKeys", where);
    for (size_t i = 0; i < alphaJson.size(); ++i) {
      const std::string at = Index(where, "alphaKeys", i);
      RequireObject(alphaJson[i], at);
      alphaKeys.push_back({RequiredFloat(alphaJson[i], "alpha", at), ReadKeyTime(alphaJson[i], at)});
    }
  }
  return Gradient(std::move(colorKeys), std::move(alphaKeys), mode);
}

// The type name serves as the root of the error path, as in "Vec2.y: missing". The reader finishes
// before the assignment, so v keeps its old value when it throws.
void from_json(const json& j, Vec2& v) { v = ReadVec2(j, "Vec2"); }
void from_json(const json& j, Vec3& v) { v = ReadVec3(j, "Vec3"); }
void from_json(const json& j, Quat& q) { q = ReadQuat(j, "Quat"); }
void from_json(const json& j, Rgba& c) { c = ReadRgba(j, "Rgba"); }
void from_json(const json& j, Keyframe& k) { k = ReadKeyframe(j, "Keyframe"); }
void from_json(const json& j, Curve& c) { c = ReadCurve(j, "Curve"); }
void from_json(const json& j, Gradient& g) { g = ReadGradient(j, "Gradient"); }

}  // namespace eng
