/*
 * Reads animation content from JSON or ready-made objects and keeps it in one map per kind, keyed
 * by name. The file loaders parse a file and pass it to the matching Add method, with the path as
 * the prefix for errors. Graphs find their clips, and overrides their base and clips, through
 * lookups into this same library, so the things they name have to be added first. The Add methods
 * change a map after their checks have passed, which leaves the library untouched when they throw.
 */
#include "engine/anim/AnimationLibrary.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "engine/anim/AnimJson.h"

namespace eng {

nlohmann::json ReadJsonFile(const std::string& path) {
  // Binary mode hands the parser the file's bytes without line-end translation.
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error(path + ": cannot be opened");
  std::stringstream text;
  text << in.rdbuf();
  try {
    return nlohmann::json::parse(text.str());
  } catch (const nlohmann::json::exception& e) {  // out_of_range for numbers too large, too
    throw std::runtime_error(path + ": not valid JSON (" + e.what() + ")");
  }
}

namespace {

template <typename Fn>
void WithPath(const std::string& path, Fn&& fn) {
  // The path is passed on as well, so errors about a field start with the file they came from.
  const nlohmann::json j = ReadJsonFile(path);
  fn(j, path);
}

}  // namespace

void AnimationLibrary::AddClips(const nlohmann::json& j, const std::string& where) {
  // Clips are collected here first and stored at the end, so a bad clip late in the list cannot
  // leave the earlier ones in the library.
  std::vector<std::shared_ptr<AnimationClip>> read;
  // The presence of a "clips" key decides the form; without it the whole value is read as one
  // clip.
  if (j.is_object() && j.contains("clips")) {
    if (j.size() != 1) throw std::runtime_error(where + ": a clip file holds only \"clips\"");
    const auto& list = j["clips"];
    if (!list.is_array()) throw std::runtime_error(where + ".clips: expected an array");
    for (size_t i = 0; i < list.size(); ++i)
      read.push_back(ReadAnimationClip(list[i], where + ".clips[" + std::to_string(i) + "]"));
  } else {
    read.push_back(ReadAnimationClip(j, where));
  }
  for (size_t i = 0; i < read.size(); ++i) {
    if (clips_.count(read[i]->name)) throw std::runtime_error(where + ": clip '" + read[i]->name + "' already exists");
    // Two clips of the same name within one file are not in clips_ yet, so they are compared with
    // each other. Without this the emplace below would silently drop the second.
    for (size_t k = 0; k < i; ++k)
      if (read[k]->name == read[i]->name)
        throw std::runtime_error(where + ": clip '" + read[i]->name + "' appears twice");
  }
  for (auto& c : read) clips_.emplace(c->name, std::move(c));
}

std::shared_ptr<AnimatorController> AnimationLibrary::AddController(const nlohmann::json& j, const std::string& where) {
  // Clip names in the graph are resolved while it is being read, so clips added later do not help
  // a controller that names them.
  auto c = ReadAnimatorController(j, [this](std::string_view n) { return Clip(n); }, where);
  if (controllers_.count(c->name)) throw std::runtime_error(where + ": controller '" + c->name + "' already exists");
  controllers_.emplace(c->name, c);
  return c;
}

std::shared_ptr<AnimatorOverrideController> AnimationLibrary::AddOverride(const nlohmann::json& j,
                                                                          const std::string& where) {
  auto o = ReadAnimatorOverrideController(
      j, [this](std::string_view n) { return Controller(n); }, [this](std::string_view n) { return Clip(n); }, where);
  // Overrides share the map and the names of plain controllers, so an override cannot be called
  // the same as its base.
  if (controllers_.count(o->Name())) throw std::runtime_error(where + ": controller '" + o->Name() + "' already exists");
  controllers_.emplace(o->Name(), o);
  return o;
}

std::shared_ptr<const SkeletonDesc> AnimationLibrary::AddSkeleton(const nlohmann::json& j, const std::string& where) {
  auto s = std::make_shared<const SkeletonDesc>(ReadSkeleton(j, where));
  if (skeletons_.count(s->name)) throw std::runtime_error(where + ": skeleton '" + s->name + "' already exists");
  skeletons_.emplace(s->name, s);
  return s;
}

void AnimationLibrary::AddClip(std::shared_ptr<const AnimationClip> clip) {
  if (!clip) throw std::invalid_argument("AddClip: null clip");
  // emplace leaves an existing entry alone and reports it through second, so a clash never
  // replaces a clip already handed out.
  if (!clips_.emplace(clip->name, clip).second) throw std::invalid_argument("clip '" + clip->name + "' already exists");
}

void AnimationLibrary::AddController(std::shared_ptr<const RuntimeAnimatorController> controller) {
  if (!controller) throw std::invalid_argument("AddController: null controller");
  // The name is copied because the error message needs it after the controller has been moved
  // from.
  const std::string name = controller->Name();
  if (!controllers_.emplace(name, std::move(controller)).second)
    throw std::invalid_argument("controller '" + name + "' already exists");
}

void AnimationLibrary::LoadClipsFile(const std::string& path) {
  WithPath(path, [this](const nlohmann::json& j, const std::string& p) { AddClips(j, p); });
}
void AnimationLibrary::LoadControllerFile(const std::string& path) {
  WithPath(path, [this](const nlohmann::json& j, const std::string& p) { AddController(j, p); });
}
void AnimationLibrary::LoadOverrideFile(const std::string& path) {
  WithPath(path, [this](const nlohmann::json& j, const std::string& p) { AddOverride(j, p); });
}
void AnimationLibrary::LoadSkeletonFile(const std::string& path) {
  WithPath(path, [this](const nlohmann::json& j, const std::string& p) { AddSkeleton(j, p); });
}

void AnimationLibrary::LoadDirectory(const std::string& dir) {
  namespace fs = std::filesystem;
  if (!fs::is_directory(dir)) throw std::runtime_error(dir + ": not a folder");
  auto files = [&](const char* sub) {
    std::vector<std::string> out;
    const fs::path folder = fs::path(dir) / sub;
    // A missing subfolder counts as empty and is not an error.
    if (!fs::is_directory(folder)) return out;
    for (const auto& e : fs::directory_iterator(folder))
      if (e.is_regular_file() && e.path().extension() == ".json") out.push_back(e.path().string());
    // Directory iteration has no fixed order; sorting makes the load order, and with it the first
    // error reported, the same on every run.
    std::sort(out.begin(), out.end());
    return out;
  };
  // All or nothing: work on a copy and keep it only when every file loaded.
  AnimationLibrary next = *this;
  // Clips go first because reading a controller looks them up. The copy shares the loaded objects
  // through their pointers, so it duplicates the maps but not the content.
  for (const std::string& f : files("clips")) next.LoadClipsFile(f);
  // Controllers may be listed in any order of files; overrides come after all graphs.
  for (const std::string& f : files("controllers")) next.LoadControllerFile(f);
  for (const std::string& f : files("overrides")) next.LoadOverrideFile(f);
  for (const std::string& f : files("skeletons")) next.LoadSkeletonFile(f);
  *this = std::move(next);
}

std::shared_ptr<const AnimationClip> AnimationLibrary::Clip(std::string_view name) const {
  // The map's std::less<> comparator allows a search by string_view without building a
  // std::string.
  auto it = clips_.find(name);
  return it == clips_.end() ? nullptr : it->second;
}

std::shared_ptr<const RuntimeAnimatorController> AnimationLibrary::Controller(std::string_view name) const {
  auto it = controllers_.find(name);
  return it == controllers_.end() ? nullptr : it->second;
}

std::shared_ptr<const SkeletonDesc> AnimationLibrary::Skeleton(std::string_view name) const {
  auto it = skeletons_.find(name);
  return it == skeletons_.end() ? nullptr : it->second;
}

std::vector<std::string> AnimationLibrary::ClipNames() const {
  // Names come out sorted, since they follow the order of the map.
  std::vector<std::string> out;
  for (const auto& [n, c] : clips_) out.push_back(n);
  return out;
}

std::vector<std::string> AnimationLibrary::ControllerNames() const {
  std::vector<std::string> out;
  for (const auto& [n, c] : controllers_) out.push_back(n);
  return out;
}

}  // namespace eng
