#include "game/Menu/GDPR/GDPRLOADING.h"

#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/device/Device.h"
#include "game/Menu/LoadingScreen/BootServices.h"
#include "game/Menu/LoadingScreen/MenuLoad.h"
#include "game/Misc/LinkPanel.h"
#include "game/Misc/WebEndpoints.h"

namespace game {

void GDPRLOADING::Awake() {
  StartOnlineServices();
  // Registered while waking, before any Start, so the version holder waits for this screen.
  MenuLoad::SetStarter(this);
}

void GDPRLOADING::Start() {
  eng::Device* device = GetRuntime().GetSubsystem<eng::Device>();
  const int consent = device ? device->Settings().GetInt(kConsentSetting, kConsentNotAsked) : kConsentNotAsked;
  dialogOpen_ = consent == kConsentNotAsked;
  if (GDPR_Popup) GDPR_Popup->SetActive(dialogOpen_);
  if (dialogOpen_) GetRuntime().Time().SetTimeScale(0);
  SetBar(0);
  StartRoutine(Loading());
}

void GDPRLOADING::OnDestroy() {
  // Never leave the game paused behind a dialog that is gone.
  if (dialogOpen_) GetRuntime().Time().SetTimeScale(1);
  dialogOpen_ = false;
}

eng::Routine GDPRLOADING::Loading() {
  co_await eng::WaitForSeconds(LoadingStartDelay);
  // Game time is paused while the dialog is open, but the answer is what lets the load
  // begin: nothing else may resume time under the dialog and start it.
  co_await eng::WaitWhile([this] { return dialogOpen_; });
  load_ = MenuLoad::Request();
  if (!load_) co_return;
  while (!load_->IsDone()) {
    SetBar(load_->Progress());
    co_await eng::EndOfFrame();
  }
  SetBar(1);
}

void GDPRLOADING::SetBar(float progress) {
  if (logo1) logo1->SetFillAmount(1 - progress);
  if (logo2) logo2->SetFillAmount(progress);
}

void GDPRLOADING::Answer(int value) {
  if (eng::Device* device = GetRuntime().GetSubsystem<eng::Device>())
    device->Settings().SetInt(kConsentSetting, value);
  else
    eng::Log::Error("consent: this runtime has no device; the answer is not stored");
  if (GDPR_Popup) GDPR_Popup->SetActive(false);
  GetRuntime().Time().SetTimeScale(1);
  dialogOpen_ = false;
}

void GDPRLOADING::OnUserClickAccept() { Answer(kConsentAccepted); }
void GDPRLOADING::OnUserClickCancel() { Answer(kConsentDeclined); }

void GDPRLOADING::OnUserClickPrivacyPolicy() {
  // The dialog stays; without a browser the page's address is shown to copy.
  OpenLinkForPlayer(GetRuntime(), CurrentWebEndpoints().PrivacyPolicyPage);
}

}  // namespace game
