// A scraping part across peers: the owner's wear reaches everyone as a byte (texture
// offset, revealed parts, the grinding sound), and a new owner carries on from the wear
// so far instead of starting from new.
#include <gtest/gtest.h>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Transform.h"
#include "engine/net/NetworkObject.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "game/Vehicles/Effects/ScrapeSystem.h"
#include "tests/game/support/RoomFixture.h"

namespace game::test {
namespace {

class ScrapeTest : public RoomTest {
 protected:
  ScrapeTest() {
    onPeerCreated = [](Peer& p) {
      eng::Runtime::Scope scope(*p.rt);
      if (!eng::PhysicsWorld::Of(*p.rt)) p.rt->AddSubsystem<eng::PhysicsWorld>();
      eng::RegisterNetworkTemplate(p.rt->Templates(), "ScrapePart", [](eng::GameObject& root) {
        auto& sphere = root.AddComponent<eng::SphereCollider>();
        sphere.SetCenter({0, 0.2f, 0});
        eng::GameObject& look = root.GetRuntime().CreateObject("Look", &root.GetTransform());
        auto& r = look.AddComponent<eng::MeshRenderer>(eng::Mesh::CreatePrimitive(eng::PrimitiveType::Cube),
                                                        eng::Material::Create("Lit", "Peca"));
        eng::GameObject& inner = root.GetRuntime().CreateObject("Inner", &root.GetTransform());
        inner.SetActive(false);
        auto& source = root.AddComponent<eng::AudioSource>();
        ScrapeSystem& s = root.AddComponent<ScrapeSystem>();
        s.sphereCollider = &sphere;
        s.endColliderOffset = {0, 0.6f, 0};
        s.maxScrapeOffset = 0.5f;
        s.meshRenderers.emplace_back(&r);
        s.ObjsToDisable.push_back({&inner, 0.2f});
        s.audioSource = &source;
        s.scrapingSound = eng::AudioClip::Noise("Raspando", 0.5f);
      });
    };
  }
  static void Grind(Peer& p, ScrapeSystem& s, float speed, int steps) {
    On(p, [&] {
      for (int i = 0; i < steps; ++i) s.Scrape(speed, 0.02f);
    });
  }
};

TEST_F(ScrapeTest, WearReachesEveryoneAndSurvivesAnOwnershipHandover) {
  StartRoom(2);
  const std::uint64_t id = Spawn("ScrapePart", Client(1).Id());
  Settle();
  ScrapeSystem* mine = Client(1).Find<ScrapeSystem>(id);
  ScrapeSystem* seen = Client(2).Find<ScrapeSystem>(id);
  ASSERT_TRUE(mine && seen);
  // 20 s at 20 m/s: half worn.
  Grind(Client(1), *mine, 20, 1000);
  Settle();
  EXPECT_EQ(seen->NV_ScrapeProgress.Value(), 127);
  EXPECT_TRUE(seen->NV_Scraping.Value());
  EXPECT_TRUE(seen->audioSource->IsPlaying());
  EXPECT_NEAR(seen->meshRenderers[0]->GetMaterial()->MainTextureOffset().y, 127 / 255.0f * 0.5f, 1e-5f);
  EXPECT_TRUE(seen->ObjsToDisable[0].obj->ActiveSelf());  // 0.249 > 0.2: revealed
  EXPECT_NEAR(mine->sphereCollider->Center().y, 0.4f, 0.01f);
  // Slow: no sound, the wear still grows a little.
  Grind(Client(1), *mine, 0.5f, 1);
  Settle();
  EXPECT_FALSE(seen->NV_Scraping.Value());
  EXPECT_FALSE(seen->audioSource->IsPlaying());

  // The part changes hands: the new owner grinds on from the wear so far.
  On(Host(), [&] { Host().net->GetSpawnedObject(id)->ChangeOwnership(Client(2).Id()); });
  ASSERT_TRUE(StepUntil([&] { return seen->IsOwner(); }));
  EXPECT_NEAR(seen->scrapeProgress, 127 / 255.0f, 1e-4f);
  EXPECT_NEAR(seen->sphereCollider->Center().y, 0.4f, 0.01f);
  Grind(Client(2), *seen, 20, 10);
  Settle();
  EXPECT_GE(mine->NV_ScrapeProgress.Value(), 127);
  EXPECT_GE(Host().Find<ScrapeSystem>(id)->NV_ScrapeProgress.Value(), 127);
  // Worn out: it stops at full.
  Grind(Client(2), *seen, 50, 2000);
  Settle();
  EXPECT_EQ(mine->NV_ScrapeProgress.Value(), 255);
  EXPECT_FLOAT_EQ(seen->scrapeProgress, 1.0f);
}

}  // namespace
}  // namespace game::test
