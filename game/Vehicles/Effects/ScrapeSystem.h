#pragma once
// A part that wears down while it grinds on the ground (a footrest, a skid plate): while its
// contact sphere touches something the owner grows the wear with the speed (all of it in
// `timeToScrapeAll` seconds at 20 m/s), moves the sphere in and replicates the wear as a
// byte; every peer scrolls the part's texture, shows the parts revealed past their point,
// and plays the grinding while it is faster than 1 m/s. The wear carries over to a new
// owner (it is seeded from the replicated byte when ownership is gained).
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/Math.h"
#include "engine/net/NetworkBehaviour.h"
#include "engine/net/NetworkVariable.h"
#include "engine/physics/PhysicsTypes.h"

namespace eng {
class AudioClip;
class AudioSource;
class MeshRenderer;
class Rigidbody;
class SphereCollider;
}  // namespace eng

namespace game {

struct ObjectToDisable {
  eng::Ref<eng::GameObject> obj;
  float disableAt = 0;  // compared with the texture offset
};

class ScrapeSystem : public eng::NetworkBehaviour, public eng::CollisionListener {
 public:
  eng::NetworkVariable<bool> NV_Scraping{this, false, eng::NetworkReadPermission::Everyone,
                                         eng::NetworkWritePermission::Owner};
  eng::NetworkVariable<std::uint8_t> NV_ScrapeProgress{this, 0, eng::NetworkReadPermission::Everyone,
                                                       eng::NetworkWritePermission::Owner};

  float maxScrapeOffset = 1;
  float timeToScrapeAll = 40;
  eng::Vec3 endColliderOffset;
  std::vector<ObjectToDisable> ObjsToDisable;
  std::shared_ptr<eng::AudioClip> scrapingSound;
  eng::Ref<eng::AudioSource> audioSource;
  std::vector<eng::Ref<eng::MeshRenderer>> meshRenderers;
  eng::Ref<eng::SphereCollider> sphereCollider;
  float scrapeProgress = 0;  // the owner's running wear, 0..1
  eng::Vec3 initialColliderOffset;
  eng::Ref<eng::Rigidbody> rb;

  // One physics step of grinding at `speed` (what a contact of the sphere does).
  void Scrape(float speed, float step);
  void ApplyProgress(std::uint8_t value);

  void Awake() override;
  void OnNetworkSpawn() override;
  void OnGainedOwnership() override;
  void OnDestroy() override;
  void OnCollisionStay(const eng::Collision& collision) override;
  void OnCollisionExit(const eng::Collision& collision) override;

 private:
  eng::ListenerId scraping_ = 0, progress_ = 0;
};

}  // namespace game
