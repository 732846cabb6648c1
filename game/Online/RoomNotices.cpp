/*
 * Carries room notices from the host to its clients: Tell sends a number and a code by client RPC,
 * and OnNotice checks the number before ServerInstanceManager shows it. Spawning puts the object
 * in a per-runtime slot that Current reads.
 */
#include "game/Online/RoomNotices.h"

#include "engine/core/Runtime.h"

namespace game {

namespace {
struct NoticesSlot {
  eng::Ref<RoomNotices> current;
};
}  // namespace

RoomNotices* RoomNotices::Current() {
  if (!eng::Runtime::CurrentOrNull()) return nullptr;
  return eng::PerRuntime<NoticesSlot>().current.Get();
}

// The component's own runtime: network spawns may run while no runtime is current.
void RoomNotices::OnNetworkSpawn() { GetRuntime().Static<NoticesSlot>().current = this; }

void RoomNotices::OnNetworkDespawn() {
  auto& slot = GetRuntime().Static<NoticesSlot>();
  // Clears the slot only while it still holds this object, so a late despawn cannot drop a newer
  // one.
  if (slot.current.Get() == this) slot.current.Reset();
}

// Covers destruction without a despawn; after one, the check there makes this harmless.
void RoomNotices::OnDestroy() { OnNetworkDespawn(); }

void RoomNotices::Tell(RoomNotice notice, const std::string& code) {
  if (!IsServer()) return;
  RoomNoticeClientRpc(eng::Packed<std::uint8_t>(static_cast<std::uint8_t>(notice)), eng::FixedString<32>(code));
}

void RoomNotices::OnNotice(eng::Packed<std::uint8_t> notice, const eng::FixedString<32>& code) {
  if (IsServer()) return;  // the host has its own offer on screen
  const auto value = static_cast<std::uint8_t>(notice);
  if (value != static_cast<std::uint8_t>(RoomNotice::Unlisted) && value != static_cast<std::uint8_t>(RoomNotice::Listed))
    return;
  if (ServerInstanceManager* m = ServerInstanceManager::Instance())
    m->ShowRoomNotice(static_cast<RoomNotice>(value), code.ToString());
}

}  // namespace game
