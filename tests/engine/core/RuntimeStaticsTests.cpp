// A runtime's statics are told apart by their type, also when two files each have a type of
// the same name in an unnamed namespace (once they shared one slot: each file read the
// other's object as its own).
#include <gtest/gtest.h>

#include <string>

#include "engine/core/Runtime.h"

namespace eng {
// Defined in RuntimeStaticsOtherFile.cpp, with its own unnamed-namespace `Slot`.
int& OtherFileSlot(Runtime& rt);

namespace {
struct Slot {
  std::string text = "this file";
};
}  // namespace

TEST(RuntimeStatics, SameNamedTypesOfTwoFilesKeepTheirOwnSlots) {
  Runtime rt;
  OtherFileSlot(rt) = 42;
  EXPECT_EQ(rt.Static<Slot>().text, "this file");
  rt.Static<Slot>().text = "changed";
  EXPECT_EQ(OtherFileSlot(rt), 42);
  EXPECT_EQ(rt.Static<Slot>().text, "changed");
}

}  // namespace eng
