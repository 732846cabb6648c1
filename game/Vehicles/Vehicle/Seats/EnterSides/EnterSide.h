#pragma once
// An entry side of a seat as a boarding character sees it: where to walk to, and the call
// that asks the server for the seat.
#include <cstdint>

#include "engine/net/NetworkBehaviour.h"

namespace game {

class Seat;

class EnterSide : public eng::NetworkBehaviour {
 public:
  // Asks the server to seat the character whose network object id is `entity`.
  virtual void EnterSeatServerRpc(std::uint64_t entity) = 0;
  virtual Seat* GetParentSeat() const = 0;
};

}  // namespace game
