// What one client may send: token buckets for its messages and for each server call, the
// flood count that ends a client who keeps going past them, and the check that every
// owner-writable field declares its rule.
#include <cxxabi.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/net/NetworkBehaviour.h"
#include "engine/net/NetworkManager.h"
#include "engine/net/NetworkObject.h"
#include "engine/net/NetworkVariable.h"
#include "engine/net/Rpc.h"
#include "engine/net/Validation.h"

namespace eng {

namespace {

// __cxa_demangle returns a malloc'd buffer, hence free as the deleter; if demangling fails, the
// raw type name is returned.
std::string Demangled(const std::type_info& type) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
  return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

void CollectBehaviours(GameObject& go, std::vector<NetworkBehaviour*>& out) {
  for (auto& c : go.Components())
    if (auto* b = dynamic_cast<NetworkBehaviour*>(c.get())) out.push_back(b);
  Transform& t = go.GetTransform();
  for (int i = 0; i < t.ChildCount(); ++i) CollectBehaviours(t.GetChild(i)->GetGameObject(), out);
}

std::vector<std::string> Missing(const std::vector<NetworkBehaviour*>& behaviours) {
  std::vector<std::string> out;
  for (const NetworkBehaviour* b : behaviours) {
    if (!b) continue;
    const auto& fields = b->NetworkFields();
    for (std::size_t i = 0; i < fields.size(); ++i)
      if (fields[i]->WritePermission() == NetworkWritePermission::Owner && !fields[i]->HasRule())
        out.push_back(fmt::format("{} field {}", Demangled(typeid(*b)), i));
  }
  return out;
}

}  // namespace

std::vector<std::string> FieldsWithoutRule(GameObject& root) {
  std::vector<NetworkBehaviour*> behaviours;
  CollectBehaviours(root, behaviours);
  return Missing(behaviours);
}

// With no current manager, the box reaches 50000 from the origin on each axis, bounds included.
bool net::IsInsideWorld(const Vec3& p) {
  if (const NetworkManager* m = NetworkManager::Current()) return m->InsideWorld(p);
  return IsFinite(p) && std::fabs(p.x) <= 50000 && std::fabs(p.y) <= 50000 && std::fabs(p.z) <= 50000;
}

bool NetworkManager::InsideWorld(const Vec3& p) const {
  // The finite tests matter if a bound is infinite, since an infinite coordinate could then pass
  // the comparisons.
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z) && p.x >= WorldMin.x && p.x <= WorldMax.x &&
         p.y >= WorldMin.y && p.y <= WorldMax.y && p.z >= WorldMin.z && p.z <= WorldMax.z;
}

void NetworkManager::ReportMissingRules(const NetworkObject& obj) {
  const std::string& name = obj.IsSceneObject() ? obj.SceneKey() : obj.TemplateName();
  // insert succeeds once per name and field, so another object of the same template logs nothing
  // new.
  for (const std::string& field : Missing(obj.behaviours_))
    if (reportedMissingRules_.insert(name + "/" + field).second)
      Log::Error("network: '{}' has an owner-writable value without a rule ({}): the server stores and forwards "
                 "whatever its owner writes there",
                 name, field);
}

// Refills the bucket for the time since its last use, then pays one token or refuses. With rate 10
// and burst 20, 0.5 tokens become 1.5 after 0.1 s, and 0.5 remain once paid.
bool NetworkManager::Take(Peer::Bucket& bucket, double rate, double burst) {
  const double now = runtime_.Time().RealTime();
  // A burst below 1 would cap the bucket short of a whole token and refuse everything.
  burst = std::max(burst, 1.0);
  // Negative marks a bucket that starts full; paying never takes the count below zero.
  if (bucket.tokens < 0) {
    bucket.tokens = burst;
  } else {
    bucket.tokens = std::min(burst, bucket.tokens + std::max(0.0, now - bucket.at) * std::max(rate, 0.0));
  }
  // Stamped on refusal too, or the same elapsed time would be credited again.
  bucket.at = now;
  if (bucket.tokens < 1) return false;
  bucket.tokens -= 1;
  return true;
}

bool NetworkManager::SpendMessage(Peer& peer) {
  if (Take(peer.messages, MessageRate, MessageBurst)) return true;
  ++stats_.droppedMessages;
  if (!peer.loggedMessages) {
    peer.loggedMessages = true;
    Log::Error("network: client {} sends more than {} messages a second; dropping what is over", peer.id,
               MessageRate);
  }
  // May disconnect the peer, so ApplyFieldChanges looks its sender up again before each change.
  Flooded(peer);
  return false;
}

bool NetworkManager::SpendCall(Peer& peer, const RpcBase& rpc, const NetworkObject& obj) {
  // One budget per call declaration: the same call on many objects shares it.
  const NetworkBehaviour& owner = rpc.Behaviour();
  // typeid gives the dynamic class, so two classes derived from one base have separate budgets for
  // an inherited call.
  const std::type_info& type = typeid(owner);
  const auto key = std::make_pair(static_cast<const void*>(&type), rpc.Index());
  const RpcOptions& o = rpc.Options();
  const double rate = o.RatePerSecond > 0 ? o.RatePerSecond : DefaultCallRate;
  // A declared rate without a burst allows one second's worth, at least 1: rate 5 gives 5, rate
  // 0.5 gives 1. Without a declared rate both defaults apply and Burst is ignored.
  const double burst = o.RatePerSecond > 0 ? (o.Burst > 0 ? o.Burst : std::max(1.0, rate)) : DefaultCallBurst;
  if (Take(peer.calls[key], rate, burst)) return true;
  ++stats_.droppedCalls;
  if (peer.loggedCalls.insert(key).second)
    Log::Error("network: client {} calls {} (call {} of '{}') more often than {} a second; dropping what is over",
               peer.id, Demangled(type), rpc.Index(), obj.GetGameObject().Name(), rate);
  Flooded(peer);
  return false;
}

// A leaking count of refusals: it drains by FloodDrain per second, then gains 1. If FloodDrain
// were 10, a count of 30 would become 26 half a second later, so short bursts fade while sustained
// excess passes FloodLimit.
void NetworkManager::Flooded(Peer& peer) {
  const double now = runtime_.Time().RealTime();
  peer.flood = std::max(0.0, peer.flood - std::max(0.0, now - peer.floodAt) * FloodDrain) + 1;
  peer.floodAt = now;
  if (peer.flood <= FloodLimit) return;
  const ClientId id = peer.id;
  ++stats_.floodDisconnects;
  Log::Error("network: client {} keeps sending past its budget; disconnecting it", id);
  if (transport_) transport_->DisconnectPeer(id);
  OnPeerDisconnected(id);
}

}  // namespace eng
