#pragma once
// The boot scene's consent dialog and loading bar.
//
// While the stored "npa" is -1 (never answered) the dialog asks once for consent to
// personalised ads, with game time paused. The menu starts loading LoadingStartDelay game
// seconds after start, and never while the dialog is open: an answer first, then one load.
// During the load the two logo images form the bar: logo1's fill is 1 - progress, logo2's
// is progress.
//
// "npa": -1 not yet asked, 0 personalised ads accepted, 1 declined. Only this dialog reads
// it; advertising passes its own fixed consent flags.
#include <memory>
#include <string_view>

#include "engine/core/AsyncOperation.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/ui/Graphic.h"

namespace game {

inline constexpr std::string_view kConsentSetting = "npa";
inline constexpr int kConsentNotAsked = -1;
inline constexpr int kConsentAccepted = 0;
inline constexpr int kConsentDeclined = 1;

class GDPRLOADING final : public eng::Component {
 public:
  // Game seconds from start to the menu load (they do not pass while the dialog is open).
  float LoadingStartDelay = 1.0f;
  eng::Ref<eng::GameObject> GDPR_Popup;
  eng::Ref<eng::Image> logo1;
  eng::Ref<eng::Image> logo2;

  // The dialog's buttons.
  void OnUserClickAccept();
  void OnUserClickCancel();
  void OnUserClickPrivacyPolicy();

  bool DialogOpen() const { return dialogOpen_; }
  // The menu load this screen started, once it has.
  const std::shared_ptr<eng::AsyncOperation>& Load() const { return load_; }

  void Awake() override;
  void Start() override;
  void OnDestroy() override;

 private:
  eng::Routine Loading();
  void Answer(int value);
  void SetBar(float progress);

  std::shared_ptr<eng::AsyncOperation> load_;
  bool dialogOpen_ = false;
};

}  // namespace game
