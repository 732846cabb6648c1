// What the host decides about its lobby's members from who is in its room.
#include <gtest/gtest.h>

#include "game/Online/RoomMembers.h"

using namespace game;

namespace {
std::vector<eng::services::RelayConnectionInfo> Holding(std::vector<std::pair<std::uint16_t, std::string>> held) {
  std::vector<eng::services::RelayConnectionInfo> out;
  for (auto& [c, p] : held) out.push_back({c, p, true});
  return out;
}
}  // namespace

TEST(RoomMembers, MembersWhoNeverArriveGoAfterTheGraceAndLeaversGoAtOnce) {
  RoomMembers m("host", 20);
  m.SetLobbyMembers({"host", "a", "b"}, 0);
  EXPECT_TRUE(m.Due(0).empty());
  m.PeerConnected(1, 1);
  EXPECT_TRUE(m.NeedsConnections());
  m.SetConnections(Holding({{1, "a"}, {2, "b"}}));  // b holds a seat but never connected
  EXPECT_FALSE(m.NeedsConnections());
  EXPECT_TRUE(m.Due(19).empty());
  EXPECT_EQ(m.Due(20), std::vector<std::string>{"b"});
  EXPECT_TRUE(m.Due(21).empty());  // once
  m.SetLobbyMembers({"host", "a"}, 22);  // the removal went through

  m.PeerDisconnected(1);
  EXPECT_EQ(m.Due(23), std::vector<std::string>{"a"});  // was in the room: no grace
  m.SetLobbyMembers({"host"}, 24);
  EXPECT_TRUE(m.Due(100).empty());
  EXPECT_TRUE(m.ConnectedPlayers().empty());
}

TEST(RoomMembers, AnUnmatchedPeerHoldsBackRemovalsItMightBe) {
  RoomMembers m("host", 20);
  m.SetLobbyMembers({"host", "a"}, 0);
  m.PeerConnected(1, 1);  // the relay has not said who this is yet
  EXPECT_TRUE(m.Due(25).empty());
  m.SetConnections(Holding({{1, "a"}}));
  EXPECT_TRUE(m.Due(26).empty());
  EXPECT_EQ(m.ConnectedPlayers(), std::set<std::string>{"a"});
  // A peer the relay cannot place (not a relay room) never blocks for ever.
  RoomMembers n("host", 20);
  n.SetLobbyMembers({"host", "x"}, 0);
  n.PeerConnected(1, 9);
  n.SetConnections(Holding({}));
  EXPECT_TRUE(n.Due(59).empty());
  EXPECT_EQ(n.Due(60), std::vector<std::string>{"x"});
}

TEST(RoomMembers, ARemovalTheLobbyStillShowsLongAfterIsAskedForAgain) {
  RoomMembers m("host", 20);
  m.SetLobbyMembers({"host", "s"}, 0);
  EXPECT_EQ(m.Due(20), std::vector<std::string>{"s"});
  m.SetLobbyMembers({"host", "s"}, 26);  // the call failed
  EXPECT_TRUE(m.Due(40).empty());
  m.SetLobbyMembers({"host", "s"}, 52);  // 30 s after: watched again from the start
  EXPECT_TRUE(m.Due(60).empty());
  EXPECT_EQ(m.Due(72), std::vector<std::string>{"s"});
}
