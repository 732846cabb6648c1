// A host fed crafted messages by a raw transport client: every bad message is dropped and
// counted, nothing changes, and a client that keeps sending garbage is disconnected.
#include <gtest/gtest.h>

#include "engine/net/replication/Protocol.h"
#include "engine/net/wire/ByteWriter.h"
#include "tests/engine/net/multipeer/replication/ReplicationFixture.h"

namespace eng::test {
namespace {

using replication::Msg;

// Writes the type byte followed by whatever the body adds. Nothing checks that the body fits the
// type, which is how the tests make messages that are truncated, too long or of an unknown kind.
// Without a body the message is the type byte alone.
std::vector<std::uint8_t> Message(Msg type, const std::function<void(ByteWriter&)>& body) {
  ByteWriter b;
  b.WriteU8(static_cast<std::uint8_t>(type));
  if (body) body(b);
  return b.Take();
}

// Wraps complete messages into one batch marked as the end of the tick, so the host can apply them
// on arrival. Batches whose framing itself is wrong are written out as bytes in the test instead.
std::vector<std::uint8_t> Tick(const std::vector<std::vector<std::uint8_t>>& messages) {
  ByteWriter w;
  w.WriteU8(replication::kBatchEndOfTick);
  for (auto& m : messages) w.WriteByteString(m);
  return w.Take();
}

// The host is a full runtime with a NetworkManager, while the client is a bare transport without
// one. None of the checks a normal client makes before sending apply, so any bytes can be put on
// the wire. The raw client becomes client 1 and owns an avatar, so that its field writes are
// judged on their content and not merely on lack of ownership.
class HostileInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Runtime::Options o;
    o.name = "host";
    host_ = std::make_unique<Runtime>(o);
    RegisterTestTemplates(*host_);
    net_ = &host_->AddSubsystem<NetworkManager>(*host_);
    net_->SetTransport(std::make_unique<MemoryTransport>(network_));
    ASSERT_TRUE(net_->StartHost());
    ASSERT_TRUE(raw_.StartClient());
    // Two ids are expected because the host counts as a client too: its own id 0 and the raw
    // client's 1.
    ASSERT_TRUE(StepUntil([&] { return net_->ConnectedClientIds().size() == 2; }));
    Runtime::Scope s(*host_);
    GameObject* go = host_->Instantiate("Avatar");
    object_ = go->GetComponent<NetworkObject>();
    ASSERT_TRUE(object_->SpawnWithOwnership(1));
    avatar_ = go->GetComponent<Avatar>();
    id_ = object_->NetworkObjectId();
  }
  // The condition is tested before each frame, so no frame runs if it already holds. It is
  // evaluated once more at the end, which makes the result right even when the limit is reached.
  // The default of 600 frames is 10 seconds of simulated time.
  bool StepUntil(const std::function<bool()>& done, int frames = 600) {
    for (int i = 0; i < frames && !done(); ++i) Step();
    return done();
  }
  // Moves the host and the raw client's clock forward together by 1/60 s. Everything the host
  // sends is taken off the transport and thrown away, except that a disconnect is remembered for
  // the tests.
  void Step() {
    time_ += 1.0 / 60;
    host_->Step(1.0f / 60);
    TransportEvent ev;
    while (raw_.Poll(time_, ev))
      if (ev.type == TransportEventType::Disconnected) rawDisconnected_ = true;
    raw_.Flush(time_);
  }
  void Send(const std::vector<std::uint8_t>& payload) {
    raw_.Send(kServerClientId, Channel::ReliableOrdered, payload);
    raw_.Flush(time_);
    // A few frames let the host receive and process the payload, so callers can read its counters
    // and fields straight after Send.
    for (int i = 0; i < 4; ++i) Step();
  }
  // Address of field/call `index` of behaviour `behaviour` of object `id`.
  std::function<void(ByteWriter&)> At(std::uint64_t id, std::uint64_t behaviour, std::uint64_t index,
                                      std::function<void(ByteWriter&)> rest = nullptr) {
    // Captures by value because the returned function runs later, inside Message, when the
    // arguments of this call are gone.
    return [=](ByteWriter& b) {
      b.WritePackedU64(id);
      b.WritePackedU64(behaviour);
      b.WritePackedU64(index);
      if (rest) rest(b);
    };
  }

  // A FieldChanges body: one group for object `id` (delta from 0) with this layout.
  struct Entry {
    // The length is written into the layout as given and is not compared with the bytes that
    // follow, so a test can announce more than it sends.
    std::uint64_t behaviour, field, length;
  };
  static std::function<void(ByteWriter&)> Run(std::uint64_t id, bool sameLayout, bool coded, std::vector<Entry> layout,
                                              std::function<void(ByteWriter&)> changes) {
    return [=](ByteWriter& b) {
      // The two lowest bits are flags and the id sits above them in zigzag form. For id 5 the
      // zigzag value is 10, shifted to 40; with sameLayout it becomes 42, and with coded as well
      // 43.
      b.WritePackedU64((ZigZagEncode(static_cast<std::int64_t>(id)) << 2) | (sameLayout ? 2u : 0u) | (coded ? 1u : 0u));
      // With the flag set the message refers to an earlier layout and carries none of its own, so
      // the layout argument is ignored.
      if (!sameLayout) {
        b.WritePackedU64(layout.size());
        for (const Entry& e : layout) {
          b.WritePackedU64(e.behaviour);
          b.WritePackedU64(e.field);
          b.WritePackedU64(e.length);
        }
      }
      if (changes) changes(b);
    };
  }

  // Declared before the host and the raw transport, which both use it: it is constructed first and
  // destroyed last.
  MemoryNetwork network_;
  std::unique_ptr<Runtime> host_;
  // This pointer, like object_ and avatar_ below, does not own its target, which belongs to the
  // host runtime. Once the host destroys the avatar, those two must no longer be used.
  NetworkManager* net_ = nullptr;
  MemoryTransport raw_{network_};
  double time_ = 0;
  bool rawDisconnected_ = false;
  NetworkObject* object_ = nullptr;
  Avatar* avatar_ = nullptr;
  std::uint64_t id_ = 0;
};

TEST_F(HostileInputTest, BadMessagesAreDroppedAndCountedWithoutEffect) {
  net_->MaxBadMessages = 1000;  // this test counts; the next one disconnects
  const auto f32 = [](float v) { return [v](ByteWriter& b) { b.WriteF32(v); }; };
  struct Case {
    const char* what;
    std::vector<std::uint8_t> payload;
    // The expected rise of each counter. Malformed covers bytes that cannot be read, addresses
    // that do not exist on the object and kinds that make no sense on a server, such as a welcome.
    // Refused means well formed but not permitted to a client, and stale means an object id the
    // host does not know.
    int malformed, refused, stale;
  };
  const std::uint64_t id = id_;
  const std::vector<Case> cases = {
      {"flags byte only, end of tick", {1}, 0, 0, 0},
      {"unknown batch flag", {0x80}, 1, 0, 0},
      {"framing past the end", {1, 9, 6}, 1, 0, 0},
      {"empty message", Tick({{}}), 1, 0, 0},
      {"unknown type", Tick({Message(static_cast<Msg>(99), nullptr)}), 1, 0, 0},
      {"spawn from a client", Tick({Message(Msg::Spawn, At(77, 0, 0))}), 0, 1, 0},
      {"despawn from a client", Tick({Message(Msg::Despawn, [=](ByteWriter& b) { b.WritePackedU64(id); b.WriteU8(1); })}), 0, 1, 0},
      {"ownership from a client", Tick({Message(Msg::Ownership, At(id, 1, 0))}), 0, 1, 0},
      {"parent from a client", Tick({Message(Msg::Parent, At(id, 0, 0))}), 0, 1, 0},
      {"welcome from a client", Tick({Message(Msg::Welcome, nullptr)}), 1, 0, 0},
      {"truncated address", Tick({Message(Msg::FieldChange, [](ByteWriter& b) { b.WriteU8(0x80); })}), 1, 0, 0},
      {"unknown object", Tick({Message(Msg::FieldChange, At(id + 50, 0, 0, f32(0.5f)))}), 0, 0, 1},
      {"behaviour out of range", Tick({Message(Msg::FieldChange, At(id, 9, 0, f32(0.5f)))}), 1, 0, 0},
      {"field out of range", Tick({Message(Msg::FieldChange, At(id, 0, 1000, f32(0.5f)))}), 1, 0, 0},
      {"server-only field", Tick({Message(Msg::FieldChange, At(id, 0, 1, [](ByteWriter& b) { b.WriteI32(5); }))}), 0, 1, 0},
      {"short float", Tick({Message(Msg::FieldChange, At(id, 0, 0, [](ByteWriter& b) { b.WriteU16(1); }))}), 1, 0, 0},
      {"long float", Tick({Message(Msg::FieldChange, At(id, 0, 0, [](ByteWriter& b) { b.WriteU64(1); }))}), 1, 0, 0},
      {"bad utf-8 text", Tick({Message(Msg::FieldChange, At(id, 0, 2, [](ByteWriter& b) { b.WriteU8(2); b.WriteU8(0xC3); b.WriteU8(0x28); }))}), 1, 0, 0},
      {"list index out of range", Tick({Message(Msg::FieldChange, At(id, 0, 6, [](ByteWriter& b) { b.WriteU8(3); b.WritePackedI64(4); }))}), 1, 0, 0},
      {"list kind unknown", Tick({Message(Msg::FieldChange, At(id, 0, 6, [](ByteWriter& b) { b.WriteU8(40); }))}), 1, 0, 0},
      {"call out of range", Tick({Message(Msg::Rpc, At(id, 0, 50))}), 1, 0, 0},
      {"client call sent to the server", Tick({Message(Msg::Rpc, At(id, 0, 2, [](ByteWriter& b) { b.WriteI32(1); }))}), 1, 0, 0},
      {"truncated call parameters", Tick({Message(Msg::Rpc, At(id, 0, 0, [](ByteWriter& b) { b.WriteU8(4); }))}), 1, 0, 0},
      {"reset from a client", Tick({Message(Msg::FieldReset, At(id, 0, 0, f32(0.5f)))}), 1, 0, 0},
      // Runs of field changes (one object's changes after a header and a layout).
      {"field run for object 0", Tick({Message(Msg::FieldChanges, Run(0, false, false, {{0, 0, 4}}, f32(0.5f)))}), 1, 0, 0},
      {"field run without a layout", Tick({Message(Msg::FieldChanges, Run(id, true, false, {}, f32(0.5f)))}), 1, 0, 0},
      {"field run layout too long", Tick({Message(Msg::FieldChanges, [=](ByteWriter& b) { b.WritePackedU64(ZigZagEncode(static_cast<std::int64_t>(id)) << 2); b.WritePackedU64(1000); })}), 1, 0, 0},
      {"field run cut short", Tick({Message(Msg::FieldChanges, Run(id, false, false, {{0, 0, 4}}, [](ByteWriter& b) { b.WriteU16(1); }))}), 1, 0, 0},
      {"field change coded against nothing", Tick({Message(Msg::FieldChanges, Run(id, false, true, {{0, 0, 4}}, [](ByteWriter& b) { b.WriteU8(1); b.WriteU8(0); }))}), 1, 0, 0},
      {"field run to a server-only field", Tick({Message(Msg::FieldChanges, Run(id, false, false, {{0, 1, 4}}, [](ByteWriter& b) { b.WriteI32(5); }))}), 0, 1, 0},
      {"field run to an unknown object", Tick({Message(Msg::FieldChanges, Run(id + 50, false, false, {{0, 0, 4}}, f32(0.5f)))}), 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The counters keep growing over the whole test, so each case looks at the difference. All
    // three are compared, which also catches a message counted under the wrong heading or under
    // two.
    const auto before = net_->GetStats();
    Send(c.payload);
    const auto after = net_->GetStats();
    EXPECT_EQ(after.malformed - before.malformed, static_cast<std::uint64_t>(c.malformed));
    EXPECT_EQ(after.refused - before.refused, static_cast<std::uint64_t>(c.refused));
    EXPECT_EQ(after.stale - before.stale, static_cast<std::uint64_t>(c.stale));
  }
  // The bad messages carried other values than these, such as 0.5 for health and 5 for the score,
  // so any that had been applied would show here.
  EXPECT_FLOAT_EQ(avatar_->NV_Health.Value(), 1.0f);
  EXPECT_EQ(avatar_->Score.Value(), 0);
  EXPECT_EQ(avatar_->Name.Value(), "Convidado");
  EXPECT_TRUE(avatar_->pings.empty());
  EXPECT_TRUE(object_->IsSpawned());
  // The client is still connected and a good write goes through, alone or in a run.
  Send(Tick({Message(Msg::FieldChange, At(id, 0, 0, f32(0.5f)))}));
  EXPECT_FLOAT_EQ(avatar_->NV_Health.Value(), 0.5f);
  // One run with two changes: field 0 takes 4 bytes and field 3 takes 1. The values follow in the
  // order of the layout, without addresses of their own. Health is set to 0.25 so that the result
  // differs from the 0.5 of the single write before it.
  Send(Tick({Message(Msg::FieldChanges, Run(id, false, false, {{0, 0, 4}, {0, 3, 1}}, [](ByteWriter& b) {
                       b.WriteF32(0.25f);
                       b.WriteU8(1);
                     }))}));
  EXPECT_FLOAT_EQ(avatar_->NV_Health.Value(), 0.25f);
  EXPECT_TRUE(avatar_->Flag.Value());
  EXPECT_FALSE(rawDisconnected_);
}

TEST_F(HostileInputTest, AClientThatKeepsSendingGarbageIsDisconnected) {
  // The host destroys the avatar when its owner is dropped, so object_ cannot be used for the
  // later check; this reference can report that its target is gone.
  Ref<NetworkObject> object(object_);
  int left = 0;
  net_->OnClientDisconnected.Add([&](ClientId c) { left += c == 1; });
  // MaxBadMessages keeps its default here. The loop ends at the first disconnect, and 30 is simply
  // the upper bound within which it has to come.
  for (int i = 0; i < 30 && left == 0; ++i) Send(Tick({Message(static_cast<Msg>(200), nullptr)}));
  EXPECT_EQ(left, 1);
  EXPECT_EQ(net_->GetStats().garbageDisconnects, 1u);
  EXPECT_EQ(net_->ConnectedClientIds(), (std::vector<ClientId>{0}));
  // Either outcome is accepted, destroyed or merely unspawned. Valid() comes first so that the
  // pointer is not followed once the object is gone.
  EXPECT_FALSE(object.Valid() && object->IsSpawned()) << "its objects went with it";
  // The raw client has to learn of the disconnect over the transport as well, which takes further
  // frames of polling in Step.
  EXPECT_TRUE(StepUntil([&] { return rawDisconnected_; }, 1200));
}

TEST_F(HostileInputTest, AForgedTickCannotGrowWithoutBound) {
  // The first byte is the batch's flag byte, and as it is 0 the host has to keep each part while
  // it waits for an end that does not come.
  std::vector<std::uint8_t> part(60000, 0);  // no end-of-tick flag, ever
  // At most 160 parts of 60000 bytes, 9.6 million bytes in all. The loop ends early if the host
  // cuts the connection.
  for (int i = 0; i < 160 && !rawDisconnected_; ++i) {
    // Sent directly and followed by a single Step, which also flushes, in place of the Send helper
    // with its four frames per payload.
    raw_.Send(kServerClientId, Channel::ReliableOrdered, part);
    Step();
  }
  // At least one part must have been rejected as malformed, which shows that the host stops
  // collecting at some limit.
  EXPECT_GE(net_->GetStats().malformed, 1u);
}

}  // namespace
}  // namespace eng::test
