// Emotes across a room: the chosen emote plays on every peer (and for a late joiner) with its
// prop in the right hand, and each way an emote ends ends it everywhere.
#include <gtest/gtest.h>

#include "engine/anim/Animator.h"
#include "engine/content/Content.h"
#include "engine/core/Transform.h"
#include "engine/net/NetworkObject.h"
#include "game/Entities/EntityController.h"
#include "game/Entities/Human/CharacterTemplate.h"
#include "game/Entities/Human/EmoteSystem/EmoteController.h"
#include "game/Entities/Human/EmoteSystem/EmoteHolder.h"
#include "game/Entities/Rig/AnimatorController.h"
#include "game/Entities/Rig/RiggingController.h"
#include "game/StateMachine/EntityStateMachine/HumanStateMachine/HumanStateMachine.h"
#include "tests/game/support/CharacterRoom.h"

namespace game::test {
namespace {

class EmoteRoom : public CharacterRoom {
 protected:
  void SetUp() override {
    CharacterRoom::SetUp();
    auto prepare = onPeerCreated;
    onPeerCreated = [prepare](Peer& p) {
      prepare(p);
      eng::Runtime& rt = *p.rt;
      eng::Runtime::Scope scope(rt);
      BuildEmoteHolder(rt);
      eng::RegisterNetworkTemplate(rt.Templates(), "Emoting", [](eng::GameObject& root) {
        const CharacterContent* c = CharacterContent::Of(root.GetRuntime());
        BuildCharacter(root, *c->Find("Character"), *c->animation);
        root.AddComponent<EmoteController>();
      });
      eng::RegisterNetworkTemplate(rt.Templates(), "EmotingArmed", [](eng::GameObject& root) {
        root.AddComponent<TestCombat>();
        const CharacterContent* c = CharacterContent::Of(root.GetRuntime());
        BuildCharacter(root, *c->Find("Character"), *c->animation);
        root.AddComponent<EmoteController>();
      });
    };
  }

  static int Id(std::string_view name) {
    static const EmoteCatalogue catalogue =
        LoadEmoteCatalogue(eng::Content(), *SharedCharacterContent()->animation, "Character");
    for (const Emote& e : catalogue.emotes)
      if (e.emoteName == name) return e.id;
    ADD_FAILURE() << "no emote " << name;
    return -1;
  }
  static EmoteController* Em(Peer& p, std::uint64_t id) { return p.Find<EmoteController>(id); }
  static float EmoteWeight(Peer& p, std::uint64_t id) {
    eng::Animator* a = Anim(p, id);
    return a ? a->GetLayerWeight(Em(p, id)->EmoteLayer) : -1;
  }
  static std::string PlayingClip(Peer& p, std::uint64_t id) {
    AnimatorController* layers = Layers(p, id);
    if (!layers || !layers->animatorOverrideController) return "";
    auto clip = layers->animatorOverrideController->GetOverride(kEmoteBaseClip);
    return clip ? clip->name : "";
  }
  static bool HoldsProp(Peer& p, std::uint64_t id) {
    RiggingController* rig = Rig(p, id);
    EmoteController* em = Em(p, id);
    return rig && em && em->prop && em->prop->GetTransform().Parent() == rig->RightHand.Get();
  }
  std::uint64_t Ready(eng::ClientId owner, const std::string& templ = "Emoting") {
    const std::uint64_t id = SpawnWalker(owner, {static_cast<float>(owner) * 3, 0, 0}, templ);
    EXPECT_TRUE(WaitReady(id));
    return id;
  }
  void Select(eng::ClientId owner, std::uint64_t id, int emote) {
    On(PeerOf(owner), [&] { Em(PeerOf(owner), id)->SelectEmote(emote); });
  }
};

TEST_F(EmoteRoom, AnEmotePlaysOnEveryPeerWithItsPropAndForALateJoiner) {
  StartRoom(1);
  const std::uint64_t id = Ready(1);
  const int eat = Id("Comer");
  Select(1, id, eat);
  StepSeconds(0.5f);
  for (auto& p : peers_) {
    SCOPED_TRACE(p->rt->Name());
    EXPECT_EQ(Em(*p, id)->SelectedEmote(), eat);
    EXPECT_EQ(PlayingClip(*p, id), "EmoteComer");
    EXPECT_NEAR(EmoteWeight(*p, id), 1, 1e-3f);
    EXPECT_TRUE(HoldsProp(*p, id));
  }
  Peer& late = Join();
  Settle();
  EXPECT_EQ(Em(late, id)->SelectedEmote(), eat);
  EXPECT_EQ(PlayingClip(late, id), "EmoteComer");
  EXPECT_TRUE(HoldsProp(late, id));
}

TEST_F(EmoteRoom, TheServerTakesOnlyEmotesOfTheCatalogue) {
  StartRoom(1);
  const std::uint64_t id = Ready(1);
  On(Client(1), [&] { Em(Client(1), id)->NV_SelectedEmote = 55; });
  Settle();
  EXPECT_EQ(Em(Host(), id)->SelectedEmote(), -1);
  EXPECT_EQ(Em(Client(1), id)->SelectedEmote(), -1) << "put right again";
  // Its own call refuses it before it is sent.
  Select(1, id, 55);
  Select(1, id, -7);
  Settle();
  EXPECT_EQ(Em(Host(), id)->SelectedEmote(), -1);
}

TEST_F(EmoteRoom, ChoosingItAgainWithAWeaponOrOffTheStreetDoesNothing) {
  StartRoom(1);
  const std::uint64_t id = Ready(1, "EmotingArmed");
  const int dance = Id("Dançar");
  Select(1, id, dance);
  Settle();
  ASSERT_EQ(Em(Host(), id)->SelectedEmote(), dance);
  // Choosing the emote that plays is a no-op for the controller (the menu sends -1 instead).
  EXPECT_FALSE(Em(Client(1), id)->CanSelect(dance));
  Select(1, id, -1);
  Settle();
  EXPECT_EQ(Em(Host(), id)->SelectedEmote(), -1);
  // With a weapon in the hand.
  Client(1).Find<TestCombat>(id)->weapon = 2;
  Select(1, id, dance);
  Settle();
  EXPECT_EQ(Em(Host(), id)->SelectedEmote(), -1);
}

// Every way an emote ends, seen on every peer: its value back to -1, the emote layer faded
// out and the prop gone.
TEST_F(EmoteRoom, EndedByAStateChangeByItsOwnEndByWalkingOffAndByTheNextOne) {
  StartRoom(2);
  const std::uint64_t id = Ready(1);
  auto ended = [&](const char* what) {
    SCOPED_TRACE(what);
    for (auto& p : peers_) {
      EXPECT_EQ(Em(*p, id)->SelectedEmote(), -1) << p->rt->Name();
      EXPECT_NEAR(EmoteWeight(*p, id), 0, 1e-3f) << p->rt->Name();
      EXPECT_FALSE(Em(*p, id)->prop) << p->rt->Name();
    }
  };

  // A human state change (the character falls over).
  Select(1, id, Id("Beber"));
  StepSeconds(0.5f);
  ASSERT_TRUE(HoldsProp(Host(), id));
  Request(Client(1), id, HumanStates::Ragdolling);
  StepSeconds(0.5f);
  ended("state change");
  ASSERT_TRUE(StepUntil([&] { return State(Client(1), id) == HumanStates::Default; }, 900));
  Settle();

  // An emote that ends by itself, once its clip has played.
  Select(1, id, Id("Acenar"));
  StepSeconds(1.0f);
  EXPECT_NE(Em(Client(2), id)->SelectedEmote(), -1);
  StepSeconds(2.0f);
  ended("its own end");

  // Walking ends one that poses the legs, not one of the arms alone.
  Select(1, id, Id("Palmas"));
  StepSeconds(0.5f);
  Steer(Client(1), id, {0, 1});
  StepSeconds(0.5f);
  EXPECT_EQ(Em(Host(), id)->SelectedEmote(), Id("Palmas")) << "clapping while walking";
  Steer(Client(1), id, {0, 0});
  Select(1, id, -1);
  StepSeconds(0.5f);
  Select(1, id, Id("Sentar"));
  StepSeconds(0.5f);
  Steer(Client(1), id, {0, 1});
  StepSeconds(0.5f);
  Steer(Client(1), id, {0, 0});
  ended("walking off");

  // One emote to the next: the body blends back for 0.3 s, then the new clip plays.
  Select(1, id, Id("Dançar"));
  StepSeconds(0.5f);
  Select(1, id, Id("Palmas"));
  StepSeconds(0.15f);
  for (auto& p : peers_) {
    EXPECT_LT(EmoteWeight(*p, id), 0.9f) << p->rt->Name();
    EXPECT_EQ(PlayingClip(*p, id), "EmoteDancar") << p->rt->Name() << ": not yet the new clip";
  }
  StepSeconds(0.6f);
  for (auto& p : peers_) {
    EXPECT_EQ(PlayingClip(*p, id), "EmotePalmas") << p->rt->Name();
    EXPECT_NEAR(EmoteWeight(*p, id), 1, 1e-3f) << p->rt->Name();
  }
  // Stopped in the middle of such a blend, it stays stopped (the blend does not carry on).
  Select(1, id, Id("Dançar"));
  StepSeconds(0.1f);
  Select(1, id, -1);
  StepSeconds(1.0f);
  ended("stopped mid-blend");
  for (auto& p : peers_) EXPECT_EQ(PlayingClip(*p, id), "EmotePalmas") << "the blend never installed the dance";
}

}  // namespace
}  // namespace game::test
