#pragma once
// Dresses an NPC's body in its own colours (skin, shirt, trousers) until clothing brings real
// clothes. The colours are the passenger's own, or drawn from the pedestrian palettes by the
// network id, so every peer dresses the same pedestrian alike without sending anything.
// Materials are shared by every NPC of a runtime that wears the same colour.
#include <optional>

#include "engine/core/Object.h"
#include "game/Entities/Human/NPC/NPCSettings.h"

namespace game {

class NPCLook final : public eng::Component {
 public:
  std::optional<NPCColors> colors;  // fixed colours (passengers); none: from the palettes
  const PedestrianSettings* palettes = nullptr;

  // The colours it wears now.
  const NPCColors& Worn() const { return worn_; }

  void Awake() override;
  void Start() override;

 private:
  NPCColors worn_;
};

}  // namespace game
