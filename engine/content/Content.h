#pragma once
// The game's data files under content/ (catalogues, tunable values, animator controllers,
// the city). Paths are relative to the content root and must stay inside it.
//
// The root is, in order: the one given to the constructor or SetRoot, the ENG_CONTENT_DIR
// environment variable, the build's content folder.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/content/ContentError.h"
#include "engine/content/ContentReader.h"

namespace eng {

// One parsed file and the name its errors carry ("content/vehicles.json").
struct ContentDocument {
  std::string file;
  std::shared_ptr<const nlohmann::json> root;

  const nlohmann::json& Json() const { return *root; }
  ContentReader Reader() const { return ContentReader(root, file); }
};

class Content {
 public:
  Content();
  explicit Content(std::filesystem::path root);

  // $ENG_CONTENT_DIR when set, else the build's content folder.
  static std::filesystem::path DefaultRoot();
  const std::filesystem::path& Root() const { return root_; }
  void SetRoot(std::filesystem::path root) { root_ = std::move(root); }

  // The file's path on disk. Throws ContentError for an empty or absolute path, one with
  // "..", "." or empty parts or backslashes, or one that leaves the root through a link.
  std::filesystem::path Resolve(std::string_view relativePath) const;
  // Reads and parses a JSON file; throws ContentError when it is missing or malformed
  // (the message gives line and column).
  ContentDocument LoadJson(std::string_view relativePath) const;
  // The name errors in that file carry: "content/" + the relative path.
  static std::string DisplayName(std::string_view relativePath);

 private:
  std::filesystem::path root_;
};

}  // namespace eng
