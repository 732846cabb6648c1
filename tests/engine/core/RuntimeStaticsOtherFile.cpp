// The second file of RuntimeStaticsTests: a static of its own unnamed-namespace type.
#include "engine/core/Runtime.h"

namespace eng {
namespace {
struct Slot {
  int number = 7;
};
}  // namespace

int& OtherFileSlot(Runtime& rt) { return rt.Static<Slot>().number; }

}  // namespace eng
