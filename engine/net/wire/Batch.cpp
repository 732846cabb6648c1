/*
 * Packs messages into length-prefixed batches of limited size and splits a batch back into views
 * that point into its bytes, so the input must outlive those views. The writer works out a
 * message's encoded size before it writes, and PackBatches closes the open batch when the next
 * message does not fit.
 */
#include "engine/net/wire/Batch.h"

#include "engine/net/wire/ByteReader.h"

namespace eng {

bool BatchWriter::TryAdd(std::span<const std::uint8_t> message) {
  if (!Fits(message.size())) return false;
  writer_.WriteByteString(message);
  ++count_;
  return true;
}

std::vector<std::uint8_t> BatchWriter::Take() {
  count_ = 0;
  return writer_.Take();
}

std::vector<std::vector<std::uint8_t>> PackBatches(
    std::span<const std::vector<std::uint8_t>> messages, std::size_t capacity) {
  std::vector<std::vector<std::uint8_t>> batches;
  BatchWriter batch(capacity);
  for (const auto& message : messages) {
    if (batch.TryAdd(message)) continue;
    if (!batch.Empty()) batches.push_back(batch.Take());
    // Second try, on a batch now empty. With capacity 10 a 9-byte message takes 1 + 9 bytes and
    // fits; a 10-byte one needs 11.
    if (batch.TryAdd(message)) continue;
    // Too big for any batch: alone, over capacity.
    BatchWriter alone(BatchedSize(message.size()));
    alone.TryAdd(message);
    batches.push_back(alone.Take());
  }
  if (!batch.Empty()) batches.push_back(batch.Take());
  return batches;
}

bool SplitBatch(std::span<const std::uint8_t> batch, std::vector<std::span<const std::uint8_t>>& out,
                std::size_t maxMessage, std::size_t maxCount) {
  out.clear();
  ByteReader reader(batch);
  while (!reader.AtEnd()) {
    if (out.size() >= maxCount) {
      out.clear();
      return false;
    }
    auto message = reader.ReadByteString(maxMessage);
    if (!reader.Ok()) {
      out.clear();
      return false;
    }
    out.push_back(message);
  }
  return true;
}

}  // namespace eng
