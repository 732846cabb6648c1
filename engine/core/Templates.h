#pragma once
// Object templates: builder functions registered by name that assemble an object's
// components (and children); their tunable values come from content.
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace eng {

class GameObject;

using TemplateBuilder = std::function<void(GameObject& root)>;

class TemplateRegistry {
 public:
  // Registers (or replaces) a template.
  void Register(std::string name, TemplateBuilder builder) { builders_[std::move(name)] = std::move(builder); }
  bool Has(std::string_view name) const { return builders_.find(name) != builders_.end(); }
  const TemplateBuilder* Find(std::string_view name) const {
    auto it = builders_.find(name);
    return it == builders_.end() ? nullptr : &it->second;
  }
  std::size_t Count() const { return builders_.size(); }
  // Every registered name, in name order.
  std::vector<std::string> Names() const {
    std::vector<std::string> out;
    out.reserve(builders_.size());
    for (const auto& [name, builder] : builders_) out.push_back(name);
    return out;
  }

 private:
  std::map<std::string, TemplateBuilder, std::less<>> builders_;
};

}  // namespace eng
