#pragma once
// Content forms of clips, controllers and override controllers. Reading is strict: a
// missing, mistyped or unknown field, a name that resolves to nothing, or a graph that does
// not hold together throws std::runtime_error whose message starts with the field's path
// ("controllers/human.json: layers[0].states[3].transitions[0].to: unknown state 'Sit'").
//
// Clip:
//   {"name": "Walk", "length": 1.0, "loop": true,
//    "rootVelocity": {"x":0,"y":0,"z":1.5}, "rootAngularVelocity": {"x":0,"y":0,"z":0},
//    "bones": [{"bone": "LeftUpLeg", "euler": {"x": <curve>, "y": <curve>, "z": <curve>},
//               "position": {"x": <curve>, ...}}],        // or "rotation": {"x","y","z","w"}
//    "events": [{"normalizedTime": 0.5, "function": "FootStep", "arg": "left"}]}
//   Curves use the engine's curve form; key times are clip seconds. A missing axis is 0.
// Controller:
//   {"name": "Human",
//    "parameters": [{"name": "XVelocity", "type": "Float", "default": 0}, {"name": "Hit", "type": "Trigger"}],
//    "layers": [{"name": "Base", "weight": 1, "blending": "Override", "ikPass": true,
//                "mask": {"bones": ["spine01"], "recursive": true, "root": false},
//                "defaultState": "Locomotion",
//                "states": [{"name": "Locomotion", "tag": "Movement", "speed": 1, "speedParameter": "MoveSpeed",
//                            "loop": true, "behaviours": ["KeepOnEndAnimation"],
//                            "blendTree": {"type": "FreeformDirectional2D", "parameterX": "XVelocity",
//                                          "parameterY": "YVelocity",
//                                          "children": [{"clip": "Idle", "position": {"x":0,"y":0}}, ...]},
//                            "transitions": [{"to": "Jump", "conditions": [{"parameter": "Hit", "mode": "If"}],
//                                             "exitTime": 0.9, "duration": 0.25, "fixedDuration": true,
//                                             "offset": 0}]}],
//                "anyState": [{"to": "Dead", "conditions": [...], "canTransitionToSelf": false}]}]}
//   A state has "clip", "blendTree" or neither (an empty state). 1D trees use "parameter" and
//   children's "threshold". Condition modes: If, IfNot, Greater, Less, Equals, NotEqual.
// Override controller:
//   {"name": "Pistol", "base": "Human", "overrides": {"Rendido": "Dance01", "Idle": "PistolIdle"}}
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/anim/AnimatorController.h"

namespace eng {

using ClipLookup = std::function<std::shared_ptr<const AnimationClip>(std::string_view name)>;
using ControllerLookup = std::function<std::shared_ptr<const RuntimeAnimatorController>(std::string_view name)>;

std::shared_ptr<AnimationClip> ReadAnimationClip(const nlohmann::json& j, const std::string& where);
std::shared_ptr<AnimatorController> ReadAnimatorController(const nlohmann::json& j, const ClipLookup& clips,
                                                           const std::string& where);
std::shared_ptr<AnimatorOverrideController> ReadAnimatorOverrideController(const nlohmann::json& j,
                                                                           const ControllerLookup& controllers,
                                                                           const ClipLookup& clips,
                                                                           const std::string& where);

}  // namespace eng
