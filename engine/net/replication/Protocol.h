#pragma once
// The replication layer's own messages. A transport message is one byte of batch flags
// followed by a batch (wire/Batch.h: packed length + bytes, repeated) of messages; each
// message is a type byte and its body. All ids and indexes are packed integers.
//
//   Welcome      s->c  protocol u16, client id, tick rate
//   Spawn        s->c  object id, flags u8, owner, template name or scene key (string),
//                      parent ref, world position Vec3, world rotation Quat,
//                      behaviour count, per behaviour: field count, per field: present u8
//                      and, when present, a byte string with the field's whole state
//   Despawn      s->c  object id, destroy u8
//   Ownership    s->c  object id, new owner
//   Parent       s->c  object id, parent ref, worldPositionStays u8
//   FieldChange  both  object id, behaviour index, field index, the field's change
//   FieldReset   s->c  object id, behaviour index, field index, the field's whole state
//   Rpc          both  object id, behaviour index, call index, parameters
//   FieldChanges both  a run of consecutive FieldChange messages, re-coded (FieldRuns.cpp):
//                      groups of one object's changes, each a packed header (zig-zag
//                      object id delta << 2 | same layout as the last group << 1 | any
//                      change coded against the last one), the layout when new (packed
//                      count, then behaviour index, field index and byte length each), the
//                      delta flags when more than one change, then the changes
//
// A parent ref is the parent's object id (0: none) and, when not 0, a packed count (at most
// kMaxParentPath) of child indexes leading from that object's root to the transform.
#include <cstddef>
#include <cstdint>

namespace eng::replication {

inline constexpr std::uint16_t kProtocolVersion = 1;

enum class Msg : std::uint8_t {
  Welcome = 1,
  Spawn = 2,
  Despawn = 3,
  Ownership = 4,
  Parent = 5,
  FieldChange = 6,
  FieldReset = 7,
  Rpc = 8,
  FieldChanges = 9,
};

// Batch flags (first byte of a transport message).
inline constexpr std::uint8_t kBatchEndOfTick = 1;
inline constexpr std::uint8_t kBatchKnownFlags = kBatchEndOfTick;

// Spawn flags.
inline constexpr std::uint8_t kSpawnPlayerObject = 1;
inline constexpr std::uint8_t kSpawnDontDestroyWithOwner = 2;
inline constexpr std::uint8_t kSpawnDestroyWithScene = 4;
inline constexpr std::uint8_t kSpawnSceneObject = 8;
inline constexpr std::uint8_t kSpawnKnownFlags = 15;

inline constexpr std::size_t kMaxNameBytes = 128;
inline constexpr std::size_t kMaxParentPath = 16;
inline constexpr std::size_t kMaxBehaviours = 1024;
inline constexpr std::size_t kMaxFields = 1024;
// A tick still being assembled may not grow past this (a forged stream cannot eat memory).
inline constexpr std::size_t kMaxTickBytes = 8u << 20;
// Messages in one tick from one peer (every message takes at least two bytes).
inline constexpr std::size_t kMaxMessagesPerTick = kMaxTickBytes / 2;
// What a server takes in one tick of a client (an honest one sends a few dozen); a longer tick
// is malformed as a whole. The message and call budgets meter what is below it.
inline constexpr std::size_t kMaxClientMessagesPerTick = 16384;

}  // namespace eng::replication
