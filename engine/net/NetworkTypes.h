#pragma once
// Small shared vocabulary of the replication layer.
#include <cstdint>
#include <vector>

#include "engine/net/Transport.h"

namespace eng {

class NetworkManager;
class NetworkObject;
class NetworkBehaviour;

// Who receives a replicated field's value: every peer that sees the object, or only its
// owner (and the server, which holds every value).
enum class NetworkReadPermission : std::uint8_t { Everyone, Owner };
// Who may write it: the server only, or the owner of the object only (on the host the
// host's own client counts as owner of server-owned objects).
enum class NetworkWritePermission : std::uint8_t { Server, Owner };

// How writes of one variable within one network tick are sent.
//  EveryWrite (default): every real change is sent, in write order with the other changes,
//    calls and spawns of the tick; receivers see every intermediate value (a bool flipped
//    true and back within a tick reaches everyone as two changes).
//  LatestPerTick: only the value at the tick's end is sent, after the tick's other messages;
//    for state written every physics step (poses, blend values) where only the newest counts.
enum class NetworkSendMode : std::uint8_t { EveryWrite, LatestPerTick };

// What a call handler may learn about the call.
struct RpcParams {
  ClientId SenderClientId = kServerClientId;
};

struct RpcOptions {
  // Server calls only: only the object's owner may send it. Refused (with a log line) on the
  // sending side, and refused again by the server.
  bool RequireOwnership = false;
  // Server calls only: how often one client may make this call, as a sustained rate per
  // second and a burst it may spend at once (a token bucket per client and call, shared by
  // every object that has the call). 0 takes the layer's default budget for calls
  // (NetworkManager::DefaultCallRate / DefaultCallBurst). Calls over budget are dropped and
  // counted; a client that keeps flooding is disconnected. Every server call whose honest use
  // can go past the default declares its own budget here, and one that a player makes only
  // now and then (spawning a vehicle) declares a tighter one.
  float RatePerSecond = 0;
  float Burst = 0;
};

}  // namespace eng
