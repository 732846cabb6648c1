#pragma once
// A content file that cannot be used: its message names the file, the JSON pointer of the
// field and what is wrong, e.g. "content/vehicles.json: /cars/2/mass: expected a number > 0".
#include <stdexcept>
#include <string>

namespace eng {

class ContentError : public std::runtime_error {
 public:
  ContentError(std::string file, std::string pointer, std::string problem)
      : std::runtime_error(Compose(file, pointer, problem)),
        file_(std::move(file)),
        pointer_(std::move(pointer)),
        problem_(std::move(problem)) {}

  const std::string& File() const { return file_; }       // "content/vehicles.json"
  const std::string& Pointer() const { return pointer_; }  // "/cars/2/mass"; empty for the file itself
  const std::string& Problem() const { return problem_; }  // "expected a number > 0"

 private:
  static std::string Compose(const std::string& file, const std::string& pointer, const std::string& problem) {
    std::string text = file;
    if (!pointer.empty()) text += ": " + pointer;
    return text + ": " + problem;
  }
  std::string file_, pointer_, problem_;
};

}  // namespace eng
