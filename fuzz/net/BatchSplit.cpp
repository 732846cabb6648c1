// Fuzzes the batch splitter and the byte reader with arbitrary input.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "engine/net/wire/Batch.h"
#include "engine/net/wire/ByteReader.h"
#include "engine/net/wire/ByteWriter.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// Reads the input as a program: each byte picks the next read, the rest is its operand.
void ReadAsProgram(std::span<const std::uint8_t> input) {
  eng::ByteReader ops(input);
  eng::ByteReader r(input.subspan(input.size() / 2));
  std::string text;
  std::vector<std::uint8_t> bytes;
  while (!ops.AtEnd() && r.Ok()) {
    const std::size_t before = r.Remaining();
    switch (ops.ReadU8() % 12) {
      case 0: r.ReadU8(); break;
      case 1: r.ReadU16(); break;
      case 2: r.ReadU32(); break;
      case 3: r.ReadU64(); break;
      case 4: r.ReadF32(); break;
      case 5: r.ReadBool(); break;
      case 6: r.ReadPackedU64(); break;
      case 7: r.ReadPackedI32(); break;
      case 8: r.ReadString(text, 64); Check(text.size() <= 64); break;
      case 9: r.ReadByteString(bytes, 300); Check(bytes.size() <= 300); break;
      case 10: r.ReadSpan(ops.ReadU8()); break;
      case 11: r.ReadPackedU16(); break;
    }
    Check(r.Remaining() <= before);
  }
  if (!r.Ok()) Check(r.ReadU64() == 0 && r.Remaining() == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);
  std::vector<std::span<const std::uint8_t>> parts;
  if (eng::SplitBatch(input, parts, 512, 256)) {
    // Lengths are canonical, so a batch that splits packs back to the very same bytes.
    eng::ByteWriter again;
    std::size_t total = 0;
    for (auto part : parts) {
      Check(part.size() <= 512);
      Check(part.data() >= data && part.data() + part.size() <= data + size);
      again.WriteByteString(part);
      total += part.size();
    }
    Check(parts.size() <= 256 && total <= size);
    Check(std::vector<std::uint8_t>(input.begin(), input.end()) == again.Buffer());
  } else {
    Check(parts.empty());
  }
  ReadAsProgram(input);
  return 0;
}
