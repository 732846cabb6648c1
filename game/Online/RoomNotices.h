#pragma once
// What a host tells every player of its room about the room itself (it is no longer listed,
// it is listed again, with the new lobby's join code so that its players join that lobby
// too). It rides on the world's spawn manager object, so every room has it. Only a notice's
// number and a code travel: each player shows its own text, ignores a number it does not
// know and checks the code before using it.
#include <cstdint>
#include <string>

#include "engine/net/FixedString.h"
#include "engine/net/NetworkBehaviour.h"
#include "engine/net/Rpc.h"
#include "game/Online/ServerInstanceManager.h"

namespace game {

class RoomNotices final : public eng::NetworkBehaviour {
 public:
  // The running room's notices on the current runtime, or none.
  static RoomNotices* Current();

  // Host: tells every client (`code`: the new lobby's join code for Listed).
  void Tell(RoomNotice notice, const std::string& code = {});

  eng::ClientRpc<eng::Packed<std::uint8_t>, eng::FixedString<32>> RoomNoticeClientRpc{this, &RoomNotices::OnNotice};

  void OnNetworkSpawn() override;
  void OnNetworkDespawn() override;
  void OnDestroy() override;

 private:
  void OnNotice(eng::Packed<std::uint8_t> notice, const eng::FixedString<32>& code);
};

}  // namespace game
