// The room's chat with a host and clients in one process, with the world's spawn manager (its
// culling and its list of the room's players): a line reaches every history with the
// speaker's name, also a listener 100 m away who no longer has the speaker's character; the
// bubble floats over the speaker where the speaker is seen; the host drops lines in another
// player's name, cleans them, limits each sender and keeps the history short.
#include <gtest/gtest.h>

#include <memory>

#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/device/Device.h"
#include "engine/net/NetworkManager.h"
#include "engine/net/NetworkObject.h"
#include "engine/net/transport/MemoryNetwork.h"
#include "engine/net/transport/MemoryTransport.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/UiWorld.h"
#include "game/Entities/EntityController.h"
#include "game/Entities/Human/Player/Player.h"
#include "game/SpawnManager/SpawnManager.h"
#include "game/TextChat/ChatTemplates.h"
#include "game/TextChat/PopupMessage.h"
#include "game/TextChat/TextChatController.h"
#include "tests/game/support/CharacterRoom.h"
#include "tests/game/support/RoomFixture.h"

namespace game::test {
namespace {

// Builds several complete runtimes in one process, each with its own network manager, spawn
// manager and chat, joined by one in-memory network. StartRoom comes first in each test that needs
// a room, because the other helpers find a player's character through the host's spawn manager. A
// test then acts on one peer inside that peer's runtime scope, steps all peers frame by frame so
// that calls and replicated values travel, and compares what each peer holds. Only after such
// steps can a result be read on another peer.
constexpr eng::Vec3 kSpawnPoint{0, 0, 0};

// The raw pointers refer to objects that live inside rt, so they are valid only as long as rt is.
struct ChatPeer {
  std::unique_ptr<eng::Runtime> rt;
  eng::NetworkManager* net = nullptr;
  SpawnManager* sm = nullptr;
  TextChatController* chat = nullptr;
  eng::GameObject* lines = nullptr;
  eng::ClientId Id() const { return net->LocalClientId(); }
  // Flattens each line to "name: message", or "* message" for a notice. Comparing the whole vector
  // therefore checks order, speaker and text, and also that no extra line or notice slipped in.
  std::vector<std::string> History() const {
    std::vector<std::string> out;
    for (const ChatLine& l : chat->History()) out.push_back(l.notice ? "* " + l.message : l.name + ": " + l.message);
    return out;
  }
};

// Peers are kept in the order they were added, host first, and every helper relies on that order.
class TextChatRoom : public ::testing::Test {
 protected:
  // The scope has to be open before anything is built, and the templates registered before
  // "SpawnManager" is instantiated by name. The returned reference survives later calls because
  // the vector holds pointers, not the peers themselves.
  ChatPeer& AddPeer(const std::string& name) {
    auto p = std::make_unique<ChatPeer>();
    p->rt = std::make_unique<eng::Runtime>(eng::Runtime::Options{name, 7, 0.02f});
    eng::Runtime& rt = *p->rt;
    eng::Runtime::Scope scope(rt);
    RegisterTestTemplates(rt);
    RegisterSpawnManagerTemplate(rt);
    RegisterChatTemplates(rt);
    eng::Device::Options deviceOptions;
    deviceOptions.inMemorySettings = true;
    rt.AddSubsystem<eng::Device>(deviceOptions);
    p->net = &rt.AddSubsystem<eng::NetworkManager>(rt);
    p->net->SetTransport(std::make_unique<eng::MemoryTransport>(network_));
    eng::GameObject& spawn = rt.CreateObject("SpawnPoint 0");
    spawn.GetTransform().SetPosition(kSpawnPoint);
    p->sm = rt.Instantiate("SpawnManager")->GetComponent<SpawnManager>();
    p->sm->Spawn = &spawn.GetTransform();
    p->sm->players = {"TestCharacter"};
    p->chat = &BuildTextChat(rt);
    p->lines = &rt.CreateObject("Historico");
    // The chat puts its history rows under this object, which is why tests count its children to
    // see what the player would see.
    p->chat->chatContent = p->lines;
    rt.Build("Camera", [](eng::GameObject& go) { go.AddComponent<TestCamera>(); });
    peers_.push_back(std::move(p));
    // p is empty after the move, so the peer is reached through the vector.
    return *peers_.back();
  }
  ChatPeer& Host() { return *peers_[0]; }
  // Index 0 is the host, so Client(1) is the first client.
  ChatPeer& Client(int i) { return *peers_[static_cast<std::size_t>(i)]; }
  // Clients join one at a time, each connected before the next starts.
  void StartRoom(int clients) {
    AddPeer("host");
    for (int i = 0; i < clients; ++i) AddPeer("client" + std::to_string(i + 1));
    ASSERT_TRUE(Host().net->StartHost());
    for (int i = 1; i <= clients; ++i) {
      ASSERT_TRUE(Client(i).net->StartClient());
      ASSERT_TRUE(StepUntil([&] { return Client(i).net->IsConnectedClient(); }));
    }
    // Being connected is not enough: CharacterId gives 0 until the host has a character for that
    // player.
    ASSERT_TRUE(StepUntil([&] {
      for (auto& p : peers_)
        if (!Host().sm->CharacterOf(p->Id())) return false;
      return true;
    }));
    // The wait above looks at the host alone; these frames let the characters reach the clients
    // too.
    Settle();
  }
  // Every peer advances one frame before any peer advances a second, so their clocks stay level.
  void Step(int frames = 1) {
    for (int f = 0; f < frames; ++f)
      for (auto& p : peers_) p->rt->Step(1.0f / 60);
  }
  // Adding a half rounds to the nearest frame, so a product just under a whole number does not
  // lose one: 0.5 s gives 30 frames.
  void StepSeconds(float s) { Step(static_cast<int>(s * 60 + 0.5f)); }
  // Twelve frames are 0.2 s, which tests with time limits must count in.
  void Settle() { Step(12); }
  // Tests the condition before stepping, so one that already holds costs no frame. The default
  // limit is 600 frames, or 10 s, and the last call covers the final step.
  bool StepUntil(const std::function<bool()>& done, int maxFrames = 600) {
    for (int f = 0; f < maxFrames; ++f) {
      if (done()) return true;
      Step();
    }
    return done();
  }
  // Makes p's runtime the current one only while fn runs.
  static void On(ChatPeer& p, const std::function<void()>& fn) {
    eng::Runtime::Scope scope(*p.rt);
    fn();
  }
  // The id is read on the host but names the same object on every peer, so it can be looked up
  // anywhere.
  std::uint64_t CharacterId(eng::ClientId c) {
    eng::GameObject* go = Host().sm->CharacterOf(c);
    return go ? go->GetComponent<eng::NetworkObject>()->NetworkObjectId() : 0;
  }
  // Written on the peer's own copy of its character; frames must pass before the others know the
  // name.
  void Name(ChatPeer& p, const char* name) {
    On(p, [&] { p.net->GetSpawnedObject(CharacterId(p.Id()))->GetComponent<EntityController>()->Name = eng::FixedString32(name); });
  }
  void Move(ChatPeer& p, eng::Vec3 to) {
    On(p, [&] { p.net->GetSpawnedObject(CharacterId(p.Id()))->GetTransform().SetPosition(to); });
    Settle();
  }
  // Expects the sender's own chat to accept the text. That says nothing about the host, which may
  // still refuse the line, as the flood test shows.
  void Say(ChatPeer& p, std::string_view text) {
    On(p, [&] { EXPECT_TRUE(p.chat->Say(text)); });
  }
  // Null covers both cases: no entry for the speaker, and an entry whose bubble is already gone.
  static PopupMessage* BubbleOf(ChatPeer& p, std::uint64_t speaker) {
    auto it = p.chat->popups.find(speaker);
    return it == p.chat->popups.end() ? nullptr : it->second.Get();
  }

  // Declared before the peers so that it is destroyed after them: their transports are built on
  // it.
  eng::MemoryNetwork network_;
  std::vector<std::unique_ptr<ChatPeer>> peers_;
};

TEST_F(TextChatRoom, ALineReachesEveryHistoryAlsoFarAwayAndTheBubbleFloatsOverTheSpeaker) {
  StartRoom(2);
  Name(Host(), "Host");
  Name(Client(1), "Ana");
  Name(Client(2), "Bia");
  // Bia is 100 m off: her device no longer has Ana's character.
  Move(Client(2), {100, 0, 0});
  // Gives culling time to take Ana's character away from Bia's device. The assertion below makes
  // sure it did, since otherwise the name could have come from the character.
  StepSeconds(0.5f);
  const std::uint64_t ana = CharacterId(Client(1).Id());
  ASSERT_EQ(Client(2).net->GetSpawnedObject(ana), nullptr);
  Say(Client(1), "Bora dar um rolê na praia?");
  Settle();
  for (auto& p : peers_) EXPECT_EQ(p->History(), std::vector<std::string>{"Ana: Bora dar um rolê na praia?"}) << p->rt->Name();
  // A history line with the name and the message, on each peer's list.
  for (auto& p : peers_) {
    ASSERT_EQ(p->lines->GetTransform().ChildCount(), 1) << p->rt->Name();
    std::vector<eng::Text*> texts = p->lines->GetTransform().GetChild(0)->GetGameObject().GetComponentsInChildren<eng::Text>(true);
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts[0]->GetText(), "Ana");
    EXPECT_EQ(texts[1]->GetText(), "Bora dar um rolê na praia?");
  }
  // The bubble where the speaker is seen, 2.3 m over its feet; none where it is not.
  for (ChatPeer* p : {&Host(), &Client(1)}) {
    PopupMessage* bubble = BubbleOf(*p, ana);
    ASSERT_NE(bubble, nullptr) << p->rt->Name();
    const eng::Vec3 feet = p->net->GetSpawnedObject(ana)->GetTransform().Position();
    EXPECT_LT(eng::Vec3::Distance(bubble->GetTransform().Position(), feet + eng::Vec3(0, 2.3f, 0)), 1e-3f);
  }
  EXPECT_EQ(BubbleOf(Client(2), ana), nullptr);
  // Bia answers from afar: the others get her line too.
  Say(Client(2), "Tô longe, mas vou!");
  Settle();
  EXPECT_EQ(Client(1).History().back(), "Bia: Tô longe, mas vou!");
  EXPECT_EQ(Host().History().back(), "Bia: Tô longe, mas vou!");
}

TEST_F(TextChatRoom, TheBubbleLastsLongerForLongerLinesAndANewLineReplacesIt) {
  struct Case {
    std::string text;
    float seconds;
  };
  // The values fit 10 s per 64 characters, held between 6 and 20 s: 125 gives 19.53125, 10 would
  // give about 1.6 and is raised to 6, 200 would give 31.25 and is cut to 20.
  const Case cases[] = {{std::string(64, 'a'), 10}, {std::string(10, 'a'), 6}, {std::string(125, 'a'), 19.53125f},
                        {std::string(200, 'a'), 20}, {"", 6}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(TextChatController::BubbleSeconds(c.text), c.seconds) << c.text.size();
  // Characters, not bytes: 64 letters of two bytes each last 10 s.
  std::string accents;
  for (int i = 0; i < 64; ++i) accents += "é";
  EXPECT_FLOAT_EQ(TextChatController::BubbleSeconds(accents), 10);

  StartRoom(1);
  const std::uint64_t ana = CharacterId(Client(1).Id());
  Say(Client(1), "primeira");
  Settle();
  PopupMessage* first = BubbleOf(Host(), ana);
  ASSERT_NE(first, nullptr);
  // A Ref turns false once its object is destroyed, while the raw pointer could no longer be
  // tested.
  eng::Ref<PopupMessage> firstRef(first);
  Say(Client(1), "segunda");
  Settle();
  PopupMessage* second = BubbleOf(Host(), ana);
  ASSERT_NE(second, nullptr);
  EXPECT_FALSE(firstRef) << "one bubble per speaker: the first went";
  EXPECT_EQ(second->message, "segunda");
  int bubbles = 0;
  // Searches the whole runtime instead of the popups map, so a replaced bubble left behind in the
  // world would be counted.
  On(Host(), [&] { bubbles = static_cast<int>(Host().rt->FindObjectsOfType<PopupMessage>().size()); });
  EXPECT_EQ(bubbles, 1);
  // 6 s of real time for a short line.
  StepSeconds(5.5f);
  EXPECT_TRUE(BubbleOf(Host(), ana));
  StepSeconds(1.0f);
  EXPECT_FALSE(BubbleOf(Host(), ana));
}

TEST_F(TextChatRoom, TheHostDropsLinesInAnotherNameAndCleansTheRest) {
  StartRoom(2);
  Name(Client(1), "Ana");
  Name(Client(2), "Bia");
  Settle();
  const std::uint64_t bia = CharacterId(Client(2).Id());
  const std::uint64_t spawnManager = Host().sm->GetComponent<eng::NetworkObject>()->NetworkObjectId();
  // Calls the server RPC directly, past Say, to choose the speaker id freely. The ids are another
  // player's character, a network object that is no character, and an arbitrary number; the last
  // two calls use Ana's own. Five calls fit in the burst of five, so the sender limit cannot
  // explain a missing line.
  On(Client(1), [&] {
    Client(1).chat->SendMessageServerRpc(ChatMessage{"sou a Bia"}, bia);
    Client(1).chat->SendMessageServerRpc(ChatMessage{"sou o gerente"}, spawnManager);
    Client(1).chat->SendMessageServerRpc(ChatMessage{"ninguém"}, 987654);
    Client(1).chat->SendMessageServerRpc(ChatMessage{"   \t  "}, CharacterId(Client(1).Id()));
    Client(1).chat->SendMessageServerRpc(ChatMessage{"linha\nquebrada\t "}, CharacterId(Client(1).Id()));
  });
  Settle();
  // Blank text leaves nothing to show; in the last call the line break becomes a space and the
  // trailing tab and space go.
  for (auto& p : peers_) EXPECT_EQ(p->History(), std::vector<std::string>{"Ana: linha quebrada"}) << p->rt->Name();
}

TEST_F(TextChatRoom, LinesKeepToTheirLengthAndToUtf8) {
  StartRoom(1);
  Name(Client(1), "Ana");
  Settle();
  // 62 letters of two bytes and one of one: 125 bytes, all of it arrives.
  std::string longest;
  for (int i = 0; i < 62; ++i) longest += "ã";
  longest += "!";
  ASSERT_EQ(longest.size(), ChatMessage::kMaxBytes);
  Say(Client(1), longest);
  Settle();
  ASSERT_EQ(Host().History().size(), 1u);
  EXPECT_EQ(Host().chat->History().back().message, longest);
  // Longer, the game's own sending cuts it at a letter's edge.
  Say(Client(1), longest + "ção");
  Settle();
  EXPECT_EQ(Host().chat->History().back().message, longest);
  // A forged call that carries more, or bytes that are not UTF-8, is malformed: dropped.
  eng::LogCapture log;
  On(Client(1), [&] {
    // One byte over the limit.
    Client(1).chat->SendMessageServerRpc(ChatMessage{std::string(126, 'x')}, CharacterId(Client(1).Id()));
    // The final byte opens a two-byte letter that never gets its second byte.
    Client(1).chat->SendMessageServerRpc(ChatMessage{"ol\xC3"}, CharacterId(Client(1).Id()));
  });
  Settle();
  // Two are the lines sent through Say. As their texts are equal, this count is also what proves
  // that the shortened one arrived.
  EXPECT_EQ(Host().History().size(), 2u);
}

TEST_F(TextChatRoom, EachSenderIsLimitedAndToldWhileTheOthersGoOn) {
  StartRoom(2);
  Name(Client(1), "Ana");
  Name(Client(2), "Bia");
  Settle();
  // All eight go out without a step between them, so no time passes in which the allowance could
  // recover: 0 to 4 get through, 5 to 7 do not.
  for (int i = 0; i < 8; ++i) Say(Client(1), "spam " + std::to_string(i));
  Say(Client(2), "oi");
  Settle();
  std::vector<std::string> expected;
  for (int i = 0; i < 5; ++i) expected.push_back("Ana: spam " + std::to_string(i));
  expected.push_back("Bia: oi");
  EXPECT_EQ(Host().History(), expected);
  EXPECT_EQ(Client(2).History(), expected);
  // Ana alone hears why the rest went nowhere.
  const std::vector<std::string> ana = Client(1).History();
  // Eight sent less five accepted leaves three notices, one for each refused line.
  EXPECT_EQ(std::count(ana.begin(), ana.end(), "* " + std::string(chat_text::kTooFast)), 3);
  // Two seconds later she may speak once more.
  StepSeconds(2.1f);
  Say(Client(1), "desculpa");
  Settle();
  EXPECT_EQ(Host().History().back(), "Ana: desculpa");
}

TEST_F(TextChatRoom, TheHistoryKeepsTheLatestLines) {
  StartRoom(0);
  Name(Host(), "Host");
  Settle();
  // Lifts the sender limit on the host, which would otherwise stop this flood after five lines.
  On(Host(), [&] { Host().chat->SenderBurst = 1000; });
  for (std::size_t i = 0; i < TextChatController::kMaxHistory + 5; ++i) Say(Host(), "linha " + std::to_string(i));
  Settle();
  ASSERT_EQ(Host().chat->History().size(), TextChatController::kMaxHistory);
  // Five lines too many push out 0 to 4, so the oldest one left is 5.
  EXPECT_EQ(Host().chat->History().front().message, "linha 5");
  // The rows on screen must be trimmed together with the stored lines.
  EXPECT_EQ(Host().lines->GetTransform().ChildCount(), static_cast<int>(TextChatController::kMaxHistory));
}

}  // namespace
}  // namespace game::test
