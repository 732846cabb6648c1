/*
 * Keeps the runtime's list of icons and tells listeners of changes; the component's life cycle
 * methods check the list first, so they do not enter an icon twice.
 */
#include "game/Minimap/MinimapIcon.h"

#include <algorithm>

namespace game {

bool MinimapIcon::IsRegistered(const MinimapIcon& icon) {
  const auto& list = Registry().icons;
  return std::any_of(list.begin(), list.end(), [&](const eng::Ref<MinimapIcon>& r) { return r.Get() == &icon; });
}

void MinimapIcon::AddIcon(MinimapIcon& icon) {
  Registry().icons.emplace_back(&icon);
  Registry().changed.Raise(false, &icon);
}

void MinimapIcon::RemoveIcon(MinimapIcon& icon) {
  auto& list = Registry().icons;
  // Dead entries go too: an icon freed without leaving would otherwise stay listed.
  std::erase_if(list, [&](const eng::Ref<MinimapIcon>& r) { return !r || r.Get() == &icon; });
  Registry().changed.Raise(true, &icon);
}

void MinimapIcon::Start() {
  if (!IsRegistered(*this)) AddIcon(*this);
  firstTime = false;
}

void MinimapIcon::OnEnable() {
  // The first enable is left to Start, so the fields can still be set before the icon joins.
  if (!firstTime && !IsRegistered(*this)) AddIcon(*this);
}

void MinimapIcon::OnDisable() {
  if (IsRegistered(*this)) RemoveIcon(*this);
}

void MinimapIcon::OnDestroy() {
  // After a disable the icon is already gone, and no second removal is raised.
  if (IsRegistered(*this)) RemoveIcon(*this);
}

}  // namespace game
