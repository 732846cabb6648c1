#pragma once
// One movement of money: the other party's display name (the payer of an income, the payee
// of a payment) and the amount, positive.
#include <string>

namespace game {

struct Pix {
  std::string sender;
  float value = 0;
};

}  // namespace game
