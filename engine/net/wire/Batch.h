#pragma once
// Batching of small messages into one payload: each message is written as a packed length
// followed by its bytes, back to back. Used to put a tick's messages to one peer into as few
// datagrams as possible, and by the transports for their own framing.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/net/wire/ByteWriter.h"

namespace eng {

// Bytes a message of `length` bytes takes inside a batch.
constexpr std::size_t BatchedSize(std::size_t length) { return PackedSize(length) + length; }

// Builds one batch no larger than `capacity` bytes.
class BatchWriter {
 public:
  explicit BatchWriter(std::size_t capacity) : capacity_(capacity) {}

  // Appends the message if it still fits; false (and nothing written) otherwise.
  bool TryAdd(std::span<const std::uint8_t> message);
  bool Fits(std::size_t length) const { return writer_.Size() + BatchedSize(length) <= capacity_; }

  std::size_t Size() const { return writer_.Size(); }
  std::size_t Count() const { return count_; }
  bool Empty() const { return count_ == 0; }
  std::size_t Capacity() const { return capacity_; }
  std::span<const std::uint8_t> Data() const { return writer_.Data(); }
  // Returns the batch and starts a new, empty one.
  std::vector<std::uint8_t> Take();

 private:
  std::size_t capacity_;
  std::size_t count_ = 0;
  ByteWriter writer_;
};

// Packs messages, in order, into as few batches of at most `capacity` bytes as a greedy fill
// allows. A message too big for any batch goes alone into a batch of its own (over capacity),
// so nothing is ever lost; the caller sends that one as a large reliable message.
std::vector<std::vector<std::uint8_t>> PackBatches(
    std::span<const std::vector<std::uint8_t>> messages, std::size_t capacity);

// Splits a batch back into views of its messages. Rejects the whole batch (false, `out`
// empty) if a length runs past the end, a message is over `maxMessage`, there are more than
// `maxCount` messages, or a length is not a canonical packed integer. An empty payload is an
// empty batch.
bool SplitBatch(std::span<const std::uint8_t> batch, std::vector<std::span<const std::uint8_t>>& out,
                std::size_t maxMessage, std::size_t maxCount = 4096);

}  // namespace eng
