// Replicated variables and lists: permissions, change events, ordering within a tick.
#include <limits>

#include "ReplicationFixture.h"

namespace eng::test {
namespace {

// Three peers share one avatar owned by client 1: peer 1 writes owner fields, peer 0 is the server
// and writes server fields, and peer 2 may write neither. Each avatar logs its changes as text, so
// the tests can compare the exact events, and their order, on every peer.
class VariableTest : public ReplicationTest {
 protected:
  void SetUp() override {
    StartRoom(2);
    id_ = SpawnAvatar(1)->NetworkObjectId();  // owned by client 1
    Settle();
    // The spawn and start entries are dropped so that tests can compare the complete log with the
    // changes they make themselves.
    for (int i = 0; i < 3; ++i) AvatarOf(Client(i), id_)->events.clear();
  }
  Avatar& At(int peer) { return *AvatarOf(Client(peer), id_); }
  std::uint64_t id_ = 0;
};

TEST_F(VariableTest, OwnerWriteFiresAtOnceOnWriterAndOnEveryReceiver) {
  {
    Runtime::Scope s(*Client(1).rt);
    At(1).NV_Health = 0.5f;
    EXPECT_EQ(At(1).events, (std::vector<std::string>{"health 1->0.5"})) << "synchronous on the writer";
  }
  // No step has run yet, so the other peers cannot know of the write; it travels with a later
  // tick.
  EXPECT_TRUE(At(0).events.empty());
  Settle();
  for (int i = 0; i < 3; ++i) {
    // The writer is in the loop as well. Its log must still hold one entry, so the change does not
    // fire again on client 1 after the server has handled it.
    EXPECT_EQ(At(i).events, (std::vector<std::string>{"health 1->0.5"})) << i;
    EXPECT_FLOAT_EQ(At(i).NV_Health.Value(), 0.5f);
  }
}

// Here the writing peer lacks the right to write, so the write is stopped on that very peer. The
// next test covers the other kind, where the owner may write but the value breaks the field's
// rule.
TEST_F(VariableTest, RefusedWritesChangeNothingAndAreLogged) {
  struct Case {
    // The peer that attempts the write. Its own copy is used, so the refusal has to come from that
    // peer's local check.
    int peer;
    const char* what;
    std::function<void(Avatar&)> write;
  };
  const std::vector<Case> cases = {
      {2, "non-owner client, owner field", [](Avatar& a) { a.NV_Health = 0.1f; }},
      {0, "server, owner field of a client's object", [](Avatar& a) { a.Flag = true; }},
      {1, "owner client, server field", [](Avatar& a) { a.Score = 4; }},
      {2, "non-owner, list", [](Avatar& a) { a.NL_Items.Add(1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Runtime::Scope s(*Client(c.peer).rt);
    LogCapture log;
    c.write(At(c.peer));
    EXPECT_EQ(log.Count(LogKind::Error, "refused"), 1);
  }
  // Run after all the cases, so that any write that slipped out would have time to arrive before
  // the copies are checked.
  Settle();
  for (int i = 0; i < 3; ++i) {
    // Even the peer that tried has an empty log, so a refused write does not change the value and
    // then take it back.
    EXPECT_TRUE(At(i).events.empty()) << i;
    EXPECT_FLOAT_EQ(At(i).NV_Health.Value(), 1.0f);
    EXPECT_EQ(At(i).Score.Value(), 0);
    EXPECT_EQ(At(i).NL_Items.Count(), 0);
  }
}

TEST_F(VariableTest, WritesOutsideTheirRuleAreRefusedOnTheServerAndTheWriterCorrected) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    std::function<void(Avatar&)> write;
  };
  const std::vector<Case> cases = {
      {"NaN fraction", [=](Avatar& a) { a.NV_Health = nan; }},
      {"+infinity fraction", [=](Avatar& a) { a.NV_Health = inf; }},
      {"-infinity fraction", [=](Avatar& a) { a.NV_Health = -inf; }},
      {"fraction above 1", [](Avatar& a) { a.NV_Health = 1.5f; }},
      {"NaN position", [=](Avatar& a) { a.Pose = PoseRecord{{nan, 0, 0}, 0}; }},
      {"1e30 position", [](Avatar& a) { a.Pose = PoseRecord{{1e30f, 0, 0}, 0}; }},
      {"infinite angle", [=](Avatar& a) { a.Pose = PoseRecord{{1, 2, 3}, inf}; }},
      {"index past the list", [](Avatar& a) { a.NL_Items.Add(1000); }},
      {"negative index", [](Avatar& a) { a.NL_Items.Add(-1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Client(0) is the host, and the count is taken there because the rule is enforced on arrival
    // at the server, not on the owner.
    const std::uint64_t refusedBefore = Client(0).net->GetStats().refusedWrites;
    {
      Runtime::Scope s(*Client(1).rt);
      c.write(At(1));  // the owner's own copy takes it at once
    }
    Settle();
    // Exactly one refusal per case: a bad write must not be sent again after the correction.
    EXPECT_EQ(Client(0).net->GetStats().refusedWrites, refusedBefore + 1);
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      EXPECT_FLOAT_EQ(At(i).NV_Health.Value(), 1.0f) << "the writer is put back, nobody else sees it";
      EXPECT_EQ(At(i).Pose.Value(), PoseRecord{});
      // For the two list cases this means that the element the owner had already added locally is
      // taken out again.
      EXPECT_EQ(At(i).NL_Items.Count(), 0);
    }
  }
  // A value inside the rule still goes through after the refusals.
  {
    Runtime::Scope s(*Client(1).rt);
    At(1).NV_Health = 0.25f;
    // The rule accepts 99, while the cases above had 1000 and -1 refused. The count of 1 below
    // also shows that no refused element was left behind.
    At(1).NL_Items.Add(99);
  }
  Settle();
  for (int i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(At(i).NV_Health.Value(), 0.25f) << i;
    EXPECT_EQ(At(i).NL_Items.Count(), 1) << i;
  }
}

// A forgotten rule does not go unnoticed: the server says so when it spawns the object (once
// per template and field), and FieldsWithoutRule names it for the tests that check templates.
TEST_F(VariableTest, AnOwnerWritableValueWithoutARuleIsReported) {
  Runtime::Scope s(*Host().rt);
  {
    GameObject* avatar = Host().rt->Instantiate("Avatar", {}, {});
    // The two regular templates serve as the counterpart: an empty result means that each
    // owner-writable field in them has a rule.
    EXPECT_TRUE(FieldsWithoutRule(*avatar).empty());
    GameObject* animated = Host().rt->Instantiate("Animated", {}, {});
    EXPECT_TRUE(FieldsWithoutRule(*animated).empty());
  }
  LogCapture log;
  // Two objects of the same template are spawned, yet the log check below expects a single line,
  // since the report is made once per template and field.
  for (int i = 0; i < 2; ++i) {
    GameObject* go = Host().rt->Instantiate("Forgetful", {}, {});
    EXPECT_EQ(FieldsWithoutRule(*go), (std::vector<std::string>{"eng::test::Forgetful field 0"}));
    ASSERT_TRUE(go->GetComponent<NetworkObject>()->SpawnWithOwnership(1));
  }
  EXPECT_EQ(log.Count(LogKind::Error, "'Forgetful' has an owner-writable value without a rule (eng::test::Forgetful field 0)"),
            1);
}

TEST_F(VariableTest, OnlyRealChangesAreReportedAndSent) {
  // Both writes below repeat the values the avatar already has, so neither an event nor a message
  // may come of them. The counter is the host's, so a message from either client would show.
  const auto before = Host().net->GetStats().messagesReceived;
  {
    Runtime::Scope s(*Client(1).rt);
    At(1).NV_Health = 1.0f;  // same value
    At(1).Name = FixedString32("Convidado");
  }
  Settle();
  EXPECT_TRUE(At(1).events.empty());
  EXPECT_EQ(Host().net->GetStats().messagesReceived, before);
}

TEST_F(VariableTest, EveryWriteOfATickArrivesInWriteOrder) {
  {
    Runtime::Scope s(*Client(1).rt);
    At(1).Flag = true;  // a flip used as an event: both edges must arrive
    // Two fields are written alternately on purpose. Grouping the changes by field would keep the
    // order within each but lose the order across them, which the expected list would reveal.
    At(1).NV_Health = 0.5f;
    At(1).Flag = false;
    At(1).NV_Health = 0.25f;
  }
  {
    Runtime::Scope s(*Host().rt);
    At(0).Score = 1;
    At(0).Score = 2;
  }
  Settle();
  const std::vector<std::string> fromOwner = {"flag false->true", "health 1->0.5", "flag true->false",
                                              "health 0.5->0.25"};
  // The host's own writes fired at once; the owner's arrived later, in their order.
  std::vector<std::string> onHost = {"score 0->1", "score 1->2"};
  onHost.insert(onHost.end(), fromOwner.begin(), fromOwner.end());
  EXPECT_EQ(At(0).events, onHost);
  auto& c2 = At(2).events;
  // Client 2 gets the owner's changes (forwarded by the host) and the host's own, each in order.
  std::vector<std::string> ownerPart, hostPart;
  // Nothing fixes how the owner's changes and the host's interleave on client 2. The log is
  // therefore split by the "score" prefix, which marks the host's writes, and each part is
  // compared on its own.
  for (auto& e : c2) (e.rfind("score", 0) == 0 ? hostPart : ownerPart).push_back(e);
  EXPECT_EQ(ownerPart, fromOwner);
  EXPECT_EQ(hostPart, (std::vector<std::string>{"score 0->1", "score 1->2"}));
  EXPECT_FALSE(At(2).Flag.Value());
}

TEST_F(VariableTest, LatestPerTickSendsOnlyTheTicksLastValue) {
  std::vector<PoseRecord> seen;
  At(2).Pose.OnValueChanged.Add([&](const PoseRecord&, const PoseRecord& c) { seen.push_back(c); });
  {
    Runtime::Scope s(*Client(1).rt);
    // Five writes within one tick. The last, with i = 5, gives position (5, 0, 0) and angle 50,
    // and it is the one value that peer 2 may see.
    for (int i = 1; i <= 5; ++i) At(1).Pose = PoseRecord{{float(i), 0, 0}, 10.0f * i};
  }
  Settle();
  // One event and not five: this field keeps its latest value per tick, unlike the fields in the
  // test above, where every write arrives.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], (PoseRecord{{5, 0, 0}, 50}));
  EXPECT_EQ(At(0).Pose.Value(), seen[0]);
}

TEST_F(VariableTest, ListOperationsReplicateWithTheirKind) {
  {
    Runtime::Scope s(*Client(1).rt);
    auto& l = At(1).NL_Items;
    // The list goes [10], [10, 20], [5, 10, 20], [5, 11, 20], then [5, 11] once 20 is removed,
    // [11] once index 0 is removed, and [11, 30] at the end.
    l.Add(10);
    l.Add(20);
    l.Insert(0, 5);
    l.Set(1, 11);
    EXPECT_TRUE(l.Remove(20));
    // Removing a missing value, or an index past the end as below, returns false and must leave no
    // entry in the expected events.
    EXPECT_FALSE(l.Remove(99));
    l.RemoveAt(0);
    l.Add(30);
    EXPECT_TRUE(l.Contains(30));
    EXPECT_FALSE(l.RemoveAt(7));
  }
  Settle();
  // Each entry reads kind, index, value. Removing by value (kind 2) still reports the index where
  // the value was found, here 2, and removing by index (kind 3) reports the value that was there,
  // here 5.
  const std::vector<std::string> expected = {"list 0 0 10", "list 0 1 20", "list 1 0 5",  "list 4 1 11",
                                             "list 2 2 20", "list 3 0 5",  "list 0 1 30"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(At(i).events, expected) << i;
    EXPECT_EQ(At(i).NL_Items.Items(), (std::vector<int>{11, 30}));
  }
  {
    Runtime::Scope s(*Client(1).rt);
    At(1).NL_Items.Clear();
  }
  Settle();
  ASSERT_FALSE(At(2).events.empty());
  // Clearing concerns no single element, so it is reported with index -1 and value 0.
  EXPECT_EQ(At(2).events.back(), "list 5 -1 0");
  EXPECT_EQ(At(2).NL_Items.Count(), 0);
}

TEST_F(VariableTest, OwnerOnlyFieldReachesOnlyTheOwner) {
  {
    Runtime::Scope s(*Client(1).rt);
    At(1).Secret = 7;
  }
  Settle();
  // The server holds the value although it is not the owner, but it must not forward it to client
  // 2, whose copy keeps the default 0.
  EXPECT_EQ(At(0).Secret.Value(), 7);
  EXPECT_EQ(At(2).Secret.Value(), 0);
}

TEST_F(VariableTest, TextIsCutOnACodePointBoundary) {
  Runtime::Scope s(*Client(1).rt);
  // 28 ASCII bytes and then "é" (2 bytes): 30 bytes, over the 29 of a 32-byte text.
  const std::string text = std::string(28, 'a') + "é";
  At(1).Name = FixedString32(text);
  // Cutting at byte 29 would leave the first half of "é", which is not valid UTF-8, so the whole
  // character is dropped and 28 bytes remain. No step is needed, as the text is cut on the writer.
  EXPECT_EQ(At(1).Name.Value().View(), std::string(28, 'a'));
}

}  // namespace
}  // namespace eng::test
