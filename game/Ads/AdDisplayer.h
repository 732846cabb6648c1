#pragma once
// What a screen or button asks of advertising: show a full-screen advert and hear whether
// it went well. The advertising system implements it on the phone (loading, waiting,
// muting, the loading and failure panels); on a desktop there are no adverts and every
// request succeeds at once (DesktopAdDisplayer).
//
// One request per displayer at a time; OnAdSucessful or OnAdFailed is raised once per
// request, possibly before the call returns.
#include "engine/core/Event.h"
#include "engine/core/Object.h"

namespace game {

class AdDisplayer : public eng::Component {
 public:
  eng::Event<> OnAdSucessful;
  eng::Event<> OnAdFailed;
  // The local player's character cannot be hurt while the request runs.
  bool WillMakeInvincible = false;
  // Offline and without this, the advert is skipped and counts as shown.
  bool NeedInternetConnection = true;
  // Wait for an advert to load instead of failing at once.
  bool WillWaitForAdToLoad = true;

  virtual void ShowRewardedAd() = 0;
  virtual void ShowInterstitialAd() = 0;
};

// No adverts on this platform: every request succeeds at once.
class DesktopAdDisplayer final : public AdDisplayer {
 public:
  void ShowRewardedAd() override { OnAdSucessful.Raise(); }
  void ShowInterstitialAd() override { OnAdSucessful.Raise(); }
};

}  // namespace game
