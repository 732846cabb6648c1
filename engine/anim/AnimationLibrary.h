#pragma once
// The animation content of a game: clips, controllers (graphs and overrides) and skeletons by
// name, loaded from JSON files (forms in AnimJson.h and Skeleton.h).
//
//   eng::AnimationLibrary lib;
//   lib.LoadDirectory(std::string(ENG_CONTENT_DIR) + "/anim");
//   animator.SetRuntimeAnimatorController(lib.Controller("Human"));
//
// Loading is all or nothing per call: a bad file throws std::runtime_error naming the file
// and the field ("anim/controllers/human.json: layers[0].states[2].clip: unknown clip 'Sit'")
// and leaves the library as it was. Names are unique per kind across files.
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/anim/AnimatorController.h"
#include "engine/anim/Skeleton.h"

namespace eng {

class AnimationLibrary {
 public:
  // A clip file holds {"clips": [clip, ...]} or one clip object.
  void LoadClipsFile(const std::string& path);
  void LoadControllerFile(const std::string& path);
  void LoadOverrideFile(const std::string& path);
  void LoadSkeletonFile(const std::string& path);
  // Loads dir/clips, dir/controllers, dir/overrides and dir/skeletons (every *.json in name
  // order, each folder optional), in that order.
  void LoadDirectory(const std::string& dir);

  // The same from parsed JSON; `where` names the source in errors.
  void AddClips(const nlohmann::json& j, const std::string& where);
  std::shared_ptr<AnimatorController> AddController(const nlohmann::json& j, const std::string& where);
  std::shared_ptr<AnimatorOverrideController> AddOverride(const nlohmann::json& j, const std::string& where);
  std::shared_ptr<const SkeletonDesc> AddSkeleton(const nlohmann::json& j, const std::string& where);
  // Generated content; throws std::invalid_argument on a name already taken.
  void AddClip(std::shared_ptr<const AnimationClip> clip);
  void AddController(std::shared_ptr<const RuntimeAnimatorController> controller);

  // Null when unknown.
  std::shared_ptr<const AnimationClip> Clip(std::string_view name) const;
  std::shared_ptr<const RuntimeAnimatorController> Controller(std::string_view name) const;
  std::shared_ptr<const SkeletonDesc> Skeleton(std::string_view name) const;
  std::vector<std::string> ClipNames() const;
  std::vector<std::string> ControllerNames() const;

 private:
  std::map<std::string, std::shared_ptr<const AnimationClip>, std::less<>> clips_;
  std::map<std::string, std::shared_ptr<const RuntimeAnimatorController>, std::less<>> controllers_;
  std::map<std::string, std::shared_ptr<const SkeletonDesc>, std::less<>> skeletons_;
};

// Reads and parses a JSON file; throws std::runtime_error naming the path on failure.
nlohmann::json ReadJsonFile(const std::string& path);

}  // namespace eng
