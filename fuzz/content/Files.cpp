// Fuzzes the content files the game reads at start: whatever a file holds, its loader either
// gives settings or refuses with its own error (a ContentError naming file and field; for the
// animation files a std::runtime_error naming the file), and never crashes or throws anything
// else.
//
// Input: one byte choosing the file, then the file's bytes.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "engine/anim/AnimationLibrary.h"
#include "engine/content/Content.h"
#include "engine/content/ContentError.h"
#include "engine/core/Log.h"
#include "engine/render/MeshContent.h"
#include "engine/render/QualitySettings.h"
#include "game/Entities/Human/CharacterSettings.h"
#include "game/Enviroment/City/CitySettings.h"
#include "game/Misc/WebEndpoints.h"

namespace {

std::filesystem::path& Root() {
  static std::filesystem::path root;
  return root;
}

void Write(const std::string& relative, std::string_view bytes) {
  const std::filesystem::path p = Root() / "content" / relative;
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The shipped clips, so that a fuzzed controller or override can name real ones.
const eng::AnimationLibrary& ShippedClips() {
  static const eng::AnimationLibrary lib = [] {
    eng::AnimationLibrary l;
    l.LoadClipsFile(std::string(ENG_CONTENT_DIR) + "/anim/clips/character.json");
    l.LoadControllerFile(std::string(ENG_CONTENT_DIR) + "/anim/controllers/character.json");
    return l;
  }();
  return lib;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  eng::Log::SetEcho(false);
  char dir[] = "/tmp/fuzz-content-XXXXXX";
  if (!::mkdtemp(dir)) std::abort();
  Root() = dir;
  std::atexit([] { std::filesystem::remove_all(Root()); });
  ShippedClips();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  const eng::Content content((Root() / "content").string());
  const std::string anim = (Root() / "content" / "anim.json").string();
  try {
    switch (data[0] % 10) {
      case 0:
        Write("city/city.json", bytes);
        game::LoadCitySettings(content, "city/city.json");
        break;
      case 1:
        Write("characters/character.json", bytes);
        game::LoadCharacterSettings(content.LoadJson("characters/character.json").Reader());
        break;
      case 2:
        Write("config/endpoints.json", bytes);
        game::LoadWebEndpoints(content, "config/endpoints.json");
        break;
      case 3:
        Write("render/QualityLevels.json", bytes);
        eng::LoadQualityLevels(content, "render/QualityLevels.json");
        break;
      case 4:
        eng::ParseMeshJson(bytes, "content/mesh.json");
        break;
      case 5:
        eng::ParseMeshObj(bytes, "content/mesh.obj");
        break;
      default: {
        Write("anim.json", bytes);
        eng::AnimationLibrary lib = ShippedClips();
        try {
          switch (data[0] % 10) {
            case 6: lib.LoadClipsFile(anim); break;
            case 7: lib.LoadControllerFile(anim); break;
            case 8: lib.LoadOverrideFile(anim); break;
            default: lib.LoadSkeletonFile(anim); break;
          }
        } catch (const eng::ContentError&) {
          throw;
        } catch (const std::runtime_error&) {
          // The animation loaders' own refusal, naming the file.
        }
        break;
      }
    }
  } catch (const eng::ContentError&) {
    // A refusal naming the file and field: what bad content gets.
  }
  return 0;
}
