/*
 * Turns contact of a wear sphere into a growing value that every peer displays. On the owner,
 * OnCollisionStay feeds Scrape, which updates scrapeProgress, the sphere and the two network
 * variables; the listeners added in OnNetworkSpawn then drive the sound and ApplyProgress. Awake
 * has to read the sphere's starting centre before wear moves it, because later positions are
 * blended from there.
 */
#include "game/Vehicles/Effects/ScrapeSystem.h"

#include <algorithm>

#include "engine/audio/AudioSource.h"
#include "engine/core/Runtime.h"
#include "engine/net/Validation.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"

namespace game {

void ScrapeSystem::Awake() {
  NV_Scraping.Validate(eng::net::AnyValue<bool>());
  NV_ScrapeProgress.Validate(eng::net::AnyValue<std::uint8_t>());  // every byte is a wear
  if (!rb) rb = GetComponent<eng::Rigidbody>();
  if (eng::SphereCollider* s = sphereCollider.Get()) initialColliderOffset = s->Center();
  if (eng::AudioSource* a = audioSource.Get()) {
    a->SetClip(scrapingSound);
    a->SetLoop(true);
  }
}

void ScrapeSystem::OnNetworkSpawn() {
  if (!scraping_) {
    scraping_ = NV_Scraping.OnValueChanged.Add([this](const bool&, const bool& on) {
      if (eng::AudioSource* a = audioSource.Get()) on ? a->Play() : a->Stop();
    });
    progress_ = NV_ScrapeProgress.OnValueChanged.Add([this](const std::uint8_t&, const std::uint8_t& v) { ApplyProgress(v); });
  }
  // Listeners hear changes, so the value already there is applied by hand, which a peer joining
  // late depends on.
  ApplyProgress(NV_ScrapeProgress.Value());
  if (IsOwner()) OnGainedOwnership();
}

void ScrapeSystem::OnGainedOwnership() {
  // The wear so far goes on from where the last owner left it, not from new.
  scrapeProgress = std::max(scrapeProgress, NV_ScrapeProgress.Value() / 255.0f);
  if (eng::SphereCollider* s = sphereCollider.Get())
    s->SetCenter(eng::Vec3::Lerp(initialColliderOffset, endColliderOffset, scrapeProgress));
}

void ScrapeSystem::OnDestroy() {
  NV_Scraping.OnValueChanged.Remove(scraping_);
  NV_ScrapeProgress.OnValueChanged.Remove(progress_);
}

void ScrapeSystem::Scrape(float speed, float step) {
  if (!IsOwner()) return;
  NV_Scraping = speed > 1;
  const float duration = timeToScrapeAll > 0 ? timeToScrapeAll : 1;
  // At 10 m/s, with a 0.02 s step and 40 s, this adds 0.02 / 40 * 10 / 20 = 0.00025. The float
  // keeps such small steps, though the byte moves only about every 16 of them (1 / 255 = 0.0039).
  scrapeProgress = std::min(scrapeProgress + step / duration * speed / 20.0f, 1.0f);
  NV_ScrapeProgress = static_cast<std::uint8_t>(scrapeProgress * 255);
  if (eng::SphereCollider* s = sphereCollider.Get())
    s->SetCenter(eng::Vec3::Lerp(initialColliderOffset, endColliderOffset, scrapeProgress));
}

void ScrapeSystem::OnCollisionStay(const eng::Collision& c) {
  if (!IsSpawned() || !IsOwner()) return;
  const eng::Collider* sphere = sphereCollider.Get();
  if (!sphere) return;
  const bool touching = std::any_of(c.Contacts.begin(), c.Contacts.end(), [sphere](const eng::ContactPoint& p) {
    return p.ThisCollider == sphere || p.OtherCollider == sphere;
  });
  if (!touching) return;
  const float speed = rb ? rb->Velocity().Magnitude() : 0.0f;
  Scrape(speed, GetRuntime().Time().FixedDeltaTime());
}

void ScrapeSystem::OnCollisionExit(const eng::Collision&) {
  // Scrape is no longer called once contact ends, so the flag is cleared here or the sound would
  // loop on.
  if (IsSpawned() && IsOwner()) NV_Scraping = false;
}

void ScrapeSystem::ApplyProgress(std::uint8_t value) {
  const float offset = value / 255.0f * maxScrapeOffset;
  for (const auto& ref : meshRenderers)
    if (eng::MeshRenderer* r = ref.Get())
      if (eng::Material* m = r->GetMaterial()) m->SetMainTextureOffset({0, offset});
  // Despite the name, these are switched on past their point: with maxScrapeOffset 1 and disableAt
  // 0.5, byte 127 (0.498) leaves one off and 128 (0.502) turns it on.
  for (const ObjectToDisable& o : ObjsToDisable)
    if (eng::GameObject* go = o.obj.Get()) go->SetActive(offset > o.disableAt);
}

}  // namespace game
