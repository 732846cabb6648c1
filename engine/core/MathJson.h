#pragma once
// JSON forms of the math value types, curves and gradients, for content files and saves:
//   Vec2 {"x","y"}   Vec3 {"x","y","z"}   Quat {"x","y","z","w"}   Rgba {"r","g","b","a"}
//   Curve {"keys":[{"time","value","inTangent","outTangent"}],"preWrap":"Clamp","postWrap":"Clamp"}
//   Gradient {"mode":"Blend","colorKeys":[{"color":{...},"time"}],"alphaKeys":[{"alpha","time"}]}
// nlohmann's get<T>() and assignment find these through argument-dependent lookup.
//
// Reading is strict: a missing, mistyped or non-finite field throws std::runtime_error whose
// message starts with the field's path ("Curve.keys[2].time: expected a finite number").
// Optional fields: Rgba "a" (1), key tangents (0), wrap modes (Clamp), gradient "mode"
// (Blend) and "alphaKeys" (none, alpha 1). Infinite tangents (stepped keys) are written as
// the strings "Infinity" / "-Infinity", since JSON numbers cannot hold them.
#include <nlohmann/json.hpp>
#include <string>

#include "engine/core/Curve.h"
#include "engine/core/Gradient.h"
#include "engine/core/Math.h"

namespace eng {

void to_json(nlohmann::json& j, const Vec2& v);
void to_json(nlohmann::json& j, const Vec3& v);
void to_json(nlohmann::json& j, const Quat& q);
void to_json(nlohmann::json& j, const Rgba& c);
void to_json(nlohmann::json& j, const Keyframe& k);
void to_json(nlohmann::json& j, const Curve& c);
void to_json(nlohmann::json& j, const Gradient& g);

void from_json(const nlohmann::json& j, Vec2& v);
void from_json(const nlohmann::json& j, Vec3& v);
void from_json(const nlohmann::json& j, Quat& q);
void from_json(const nlohmann::json& j, Rgba& c);
void from_json(const nlohmann::json& j, Keyframe& k);
void from_json(const nlohmann::json& j, Curve& c);
void from_json(const nlohmann::json& j, Gradient& g);

// The same readers with the caller's own path in error messages, for loaders of larger files
// (ReadVec3(j["spawn"], "vehicles[3].spawn") fails with "vehicles[3].spawn.y: missing").
Vec2 ReadVec2(const nlohmann::json& j, const std::string& where);
Vec3 ReadVec3(const nlohmann::json& j, const std::string& where);
Quat ReadQuat(const nlohmann::json& j, const std::string& where);
Rgba ReadRgba(const nlohmann::json& j, const std::string& where);
Curve ReadCurve(const nlohmann::json& j, const std::string& where);
Gradient ReadGradient(const nlohmann::json& j, const std::string& where);

}  // namespace eng
