// Wire layout of the pose record and the grid key.
#include <gtest/gtest.h>

#include <cstdint>
#include <unordered_set>
#include <vector>

#include "engine/net/Serialize.h"
#include "game/BASE/TransformSync.h"
#include "game/BASE/Vector2I.h"
#include "game/LightingSystem/RealtimeLighting.h"

namespace game {
namespace {

// Pins down the byte layout of a serialized pose, the equality and hashing of grid keys, and the
// mapping from world positions to lighting cells. The expected bytes are written out by hand, so a
// change of field order, width or endianness fails even if writer and reader still agree.
TEST(TransformSyncTest, SixteenLittleEndianBytesInFieldOrder) {
  const TransformSync pose({1.5f, -2.0f, 0.25f}, 270.0f);
  eng::ByteWriter w;
  eng::NetWrite(w, pose);
  const std::vector<std::uint8_t> expected{
      0x00, 0x00, 0xC0, 0x3F,  // x  1.5
      0x00, 0x00, 0x00, 0xC0,  // y -2
      0x00, 0x00, 0x80, 0x3E,  // z  0.25
      0x00, 0x00, 0x87, 0x43,  // rotation 270
  };
  ASSERT_EQ(w.Buffer(), expected);

  TransformSync back;
  eng::ByteReader r(w.Data());
  ASSERT_TRUE(eng::NetRead(r, back));
  EXPECT_EQ(back, pose);

  TransformSync cut;
  // One byte short: the rotation has only three of its four bytes, so the read must report
  // failure.
  eng::ByteReader shortReader(std::span<const std::uint8_t>(expected.data(), 15));
  EXPECT_FALSE(eng::NetRead(shortReader, cut));
}

TEST(Vector2ITest, SameComponentsAreTheSameGridKey) {
  std::unordered_set<Vector2I> keys{{1, -2}, {1, -2}, {-2, 1}, {0, 0}};
  EXPECT_EQ(keys.size(), 3u);
  EXPECT_TRUE(keys.count(Vector2I(1, -2)));
  EXPECT_NE(Vector2I(1, -2), Vector2I(-2, 1));
}

TEST(Vector2ITest, GridCellsCutTowardZero) {
  struct Case {
    float x, z;
    Vector2I cell;
  };
  // Cells are 50 units wide and y plays no part. -99.99 / 50 = -1.9998 becomes -1, where flooring
  // would give -2; cell 0 therefore reaches to both sides of the origin.
  for (const Case& c : {Case{49.99f, -49.99f, {0, 0}}, Case{50.0f, 99.99f, {1, 1}}, Case{-50.0f, -99.99f, {-1, -1}},
                        Case{-100.5f, 149.0f, {-2, 2}}})
    EXPECT_EQ(RealtimeLighting::CellOf({c.x, 7, c.z}), c.cell) << c.x << "," << c.z;
}

}  // namespace
}  // namespace game
