#pragma once
// Remote calls, declared as members of a NetworkBehaviour with their parameter types:
//
//   class Seat : public NetworkBehaviour {
//     void OnEnterSeat(std::uint64_t objId, RpcParams p);  // RpcParams last, or left out
//    public:
//     ServerRpc<Packed<std::uint64_t>> EnterSeatServerRpc{this, &Seat::OnEnterSeat};
//     ServerRpc<bool> LockSeatServerRpc{this, &Seat::OnLock, {.RequireOwnership = true}};
//     ClientRpc<Vec3, Quat> SetPositionAndRotationClientRpc{this, &Seat::OnPlace};
//   };
//   EnterSeatServerRpc(id);                               // client -> server
//   SetPositionAndRotationClientRpc(pos, rot);            // server -> every client that sees it
//   SetPositionAndRotationClientRpc.Send({sender}, pos, rot);   // server -> chosen clients
//
// Parameters are written with the same serialise rules as records (Serialize.h); Packed<T>
// gives the packed integer encoding. Calls travel on the reliable channel, in order with the
// object's spawn and variable changes. A server call made on the server (the host) runs at
// once with sender 0; a client call that targets the host's own client runs at once on the
// host. Handlers run on the main thread; an exception they throw is logged.
//
// A server call is a request from an untrusted peer: its handler checks who sent it (the
// sender's ownership of what it names, RequireOwnership where only the owner may ask) and
// every value and index it carries. Each client has a budget per call (RpcOptions::
// RatePerSecond and Burst, or the layer's default of 10 a second with a burst of 20): a call
// whose honest use goes past the default declares its own, one a player makes only now and
// then declares a tighter one. Over-budget calls are dropped and counted, and a client that
// keeps flooding is disconnected (NetworkManager.h).
#include <concepts>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <tuple>
#include <type_traits>
#include <vector>

#include "engine/core/Log.h"
#include "engine/net/FixedString.h"
#include "engine/net/NetworkTypes.h"
#include "engine/net/Serialize.h"

namespace eng {

class RpcBase {
 public:
  enum class Kind : std::uint8_t { Server, Client };
  RpcBase(NetworkBehaviour* owner, Kind kind, RpcOptions options);
  virtual ~RpcBase() = default;
  RpcBase(const RpcBase&) = delete;
  RpcBase& operator=(const RpcBase&) = delete;

  Kind GetKind() const { return kind_; }
  const RpcOptions& Options() const { return options_; }
  std::uint32_t Index() const { return index_; }
  NetworkBehaviour& Behaviour() const { return *owner_; }

  // Decodes the parameters and runs the handler; false (nothing run) when malformed.
  virtual bool Invoke(ByteReader& args, const RpcParams& params) = 0;

 protected:
  // Server calls: checks and routes; true when the handler should run locally now.
  bool SendServer(std::span<const std::uint8_t> args);
  // Client calls: routes to `targets` (null: every client that sees the object); true when
  // the host's own client is among them and the handler should run locally now.
  bool SendClient(std::span<const std::uint8_t> args, std::span<const ClientId> targets, bool all);
  ClientId LocalClientId() const;
  static ByteWriter& Scratch();
  static void ReportHandlerError(const RpcBase& rpc, const char* what);

 private:
  NetworkBehaviour* owner_;
  Kind kind_;
  RpcOptions options_;
  std::uint32_t index_ = 0;
};

namespace detail {

template <typename... Args>
class TypedRpc : public RpcBase {
 public:
  using Handler = std::function<void(const RpcParams&, const std::decay_t<Args>&...)>;

  template <typename D, typename... P>
    requires std::derived_from<D, NetworkBehaviour>
  TypedRpc(D* owner, Kind kind, void (D::*fn)(P...), RpcOptions options)
      : RpcBase(owner, kind, options) {
    static_assert(sizeof...(P) == sizeof...(Args) || sizeof...(P) == sizeof...(Args) + 1,
                  "a call handler takes the call's parameters, optionally followed by RpcParams");
    handler_ = [owner, fn](const RpcParams& p, const std::decay_t<Args>&... a) {
      if constexpr (sizeof...(P) == sizeof...(Args) + 1)
        (owner->*fn)(a..., p);
      else
        (owner->*fn)(a...);
    };
  }
  template <typename F>
    requires(std::invocable<F&, const std::decay_t<Args>&...> ||
             std::invocable<F&, const std::decay_t<Args>&..., const RpcParams&>)
  TypedRpc(NetworkBehaviour* owner, Kind kind, F fn, RpcOptions options) : RpcBase(owner, kind, options) {
    handler_ = [fn = std::move(fn)](const RpcParams& p, const std::decay_t<Args>&... a) mutable {
      if constexpr (std::invocable<F&, const std::decay_t<Args>&..., const RpcParams&>)
        fn(a..., p);
      else
        fn(a...);
    };
  }

  bool Invoke(ByteReader& in, const RpcParams& params) override {
    std::tuple<std::decay_t<Args>...> args;
    NetReader r(in);
    std::apply([&](auto&... a) { (r(a), ...); }, args);
    if (!in.Finish()) return false;
    std::apply([&](const auto&... a) { Run(params, a...); }, args);
    return true;
  }

 protected:
  std::span<const std::uint8_t> Encode(const std::decay_t<Args>&... a) {
    ByteWriter& w = Scratch();
    w.Clear();
    NetWriter nw(w);
    (nw(a), ...);
    return w.Data();
  }
  void Run(const RpcParams& p, const std::decay_t<Args>&... a) {
    try {
      handler_(p, a...);
    } catch (const std::exception& e) {
      ReportHandlerError(*this, e.what());
    } catch (...) {
      ReportHandlerError(*this, "unknown exception");
    }
  }

 private:
  Handler handler_;
};

}  // namespace detail

template <NetSerializable... Args>
class ServerRpc final : public detail::TypedRpc<Args...> {
  using Base = detail::TypedRpc<Args...>;

 public:
  template <typename D, typename... P>
    requires std::derived_from<D, NetworkBehaviour>
  ServerRpc(D* owner, void (D::*fn)(P...), RpcOptions options = {})
      : Base(owner, RpcBase::Kind::Server, fn, options) {}
  template <typename F>
    requires(!std::is_member_function_pointer_v<F>)
  ServerRpc(NetworkBehaviour* owner, F fn, RpcOptions options = {})
      : Base(owner, RpcBase::Kind::Server, std::move(fn), options) {}

  void operator()(const std::decay_t<Args>&... args) {
    if (this->SendServer(this->Encode(args...))) this->Run(RpcParams{this->LocalClientId()}, args...);
  }
};

template <NetSerializable... Args>
class ClientRpc final : public detail::TypedRpc<Args...> {
  using Base = detail::TypedRpc<Args...>;

 public:
  template <typename D, typename... P>
    requires std::derived_from<D, NetworkBehaviour>
  ClientRpc(D* owner, void (D::*fn)(P...), RpcOptions options = {})
      : Base(owner, RpcBase::Kind::Client, fn, options) {}
  template <typename F>
    requires(!std::is_member_function_pointer_v<F>)
  ClientRpc(NetworkBehaviour* owner, F fn, RpcOptions options = {})
      : Base(owner, RpcBase::Kind::Client, std::move(fn), options) {}

  // To every client that sees the object.
  void operator()(const std::decay_t<Args>&... args) {
    if (this->SendClient(this->Encode(args...), {}, true)) this->Run(RpcParams{kServerClientId}, args...);
  }
  // To the chosen clients (those that do not see the object are skipped with a log line).
  void Send(std::span<const ClientId> targets, const std::decay_t<Args>&... args) {
    if (this->SendClient(this->Encode(args...), targets, false)) this->Run(RpcParams{kServerClientId}, args...);
  }
  void Send(std::initializer_list<ClientId> targets, const std::decay_t<Args>&... args) {
    Send(std::span<const ClientId>(targets.begin(), targets.size()), args...);
  }
};

}  // namespace eng
