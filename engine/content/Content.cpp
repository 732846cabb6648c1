/*
 * Turns relative content paths into paths on disk and loads JSON files from there. Each path goes
 * through Resolve(), which first checks the text part by part and then compares the real
 * locations, so that links are followed too. LoadJson() builds on it and reports its failures as
 * ContentError, under the name DisplayName() gives. The root is the object's only state.
 */
#include "engine/content/Content.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

#include <fmt/format.h>

namespace eng {
namespace {

#ifndef ENG_CONTENT_DIR
// Used when the build defines no folder; being relative, it depends on the working directory.
#define ENG_CONTENT_DIR "content"
#endif

// Keeps error messages on one line whatever the caller passed as a path.
std::string Printable(std::string_view text) {
  // Cuts at 200 bytes. The unsigned cast below keeps UTF-8 bytes, which would be negative as
  // signed chars and be taken for control characters.
  std::string out(text.substr(0, 200));
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  return out;
}

// Compares folder by folder, not as text: "/data/content2" starts with the text "/data/content"
// but is not inside it.
bool IsInside(const std::filesystem::path& root, const std::filesystem::path& path) {
  auto r = root.begin();
  auto p = path.begin();
  for (; r != root.end(); ++r, ++p) {
    if (r->empty()) continue;  // a trailing separator
    if (p == path.end() || *r != *p) return false;
  }
  return true;
}

// nlohmann's message after its "[json.exception.parse_error.101] " tag.
std::string ParseProblem(const nlohmann::json::exception& e) {
  std::string text = e.what();
  if (!text.empty() && text.front() == '[') {
    const std::size_t close = text.find("] ");
    if (close != std::string::npos) text.erase(0, close + 2);
  }
  return text;
}

}  // namespace

Content::Content() : root_(DefaultRoot()) {}

Content::Content(std::filesystem::path root) : root_(std::move(root)) {}

std::filesystem::path Content::DefaultRoot() {
  // An empty variable counts as not set.
  if (const char* env = std::getenv("ENG_CONTENT_DIR"); env && *env) return env;
  return ENG_CONTENT_DIR;
}

std::string Content::DisplayName(std::string_view relativePath) {
  return "content/" + Printable(relativePath);
}

std::filesystem::path Content::Resolve(std::string_view relativePath) const {
  const std::string name = DisplayName(relativePath);
  // Only builds the error; each caller below has to throw it.
  auto refuse = [&](const char* why) { return ContentError(name, "", std::string("invalid content path: ") + why); };
  if (relativePath.empty()) throw refuse("empty");
  if (relativePath.front() == '/') throw refuse("absolute paths are not allowed");
  if (relativePath.find('\\') != std::string_view::npos) throw refuse("use '/' between folders");
  if (relativePath.find('\0') != std::string_view::npos) throw refuse("contains a NUL byte");
  std::size_t start = 0;
  // The <= lets a trailing slash be seen: for "a/" start becomes 2, equal to the size, and the
  // last part is empty and refused.
  while (start <= relativePath.size()) {
    const std::size_t slash = relativePath.find('/', start);
    const std::string_view part =
        relativePath.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (part.empty()) throw refuse("empty folder name");
    if (part == "..") throw refuse("\"..\" is not allowed");
    if (part == ".") throw refuse("\".\" is not allowed");
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  const std::filesystem::path path = root_ / std::filesystem::path(std::string(relativePath));
  // Links inside content/ may not lead out of it.
  std::error_code ec;
  // The weak form accepts a path whose last parts do not exist, so a missing file gets its error
  // from the code that opens it.
  const auto realRoot = std::filesystem::weakly_canonical(root_, ec);
  if (ec) return path;
  const auto realPath = std::filesystem::weakly_canonical(path, ec);
  if (!ec && !IsInside(realRoot, realPath)) throw refuse("leads outside the content folder");
  return path;
}

ContentDocument Content::LoadJson(std::string_view relativePath) const {
  const std::filesystem::path path = Resolve(relativePath);
  ContentDocument doc;
  doc.file = DisplayName(relativePath);
  std::error_code ec;
  // Asked for separately because on some systems a folder can be opened as a stream.
  if (std::filesystem::is_directory(path, ec)) throw ContentError(doc.file, "", "is a folder, not a file");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ContentError(doc.file, "", fmt::format("cannot open the file ({})", std::strerror(errno)));
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) throw ContentError(doc.file, "", "cannot read the file");
  try {
    // An empty file fails here too, as empty text is not valid JSON. The document is shared so
    // that readers made from it can keep it alive.
    doc.root = std::make_shared<const nlohmann::json>(nlohmann::json::parse(text.str()));
  } catch (const nlohmann::json::exception& e) {
    // A syntax error, and also a number too large for a double ("1e999"): the parser throws
    // out_of_range for that one, which is no less a bad file.
    throw ContentError(doc.file, "", ParseProblem(e));
  }
  return doc;
}

}  // namespace eng
