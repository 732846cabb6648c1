// The HUD's small parts on one runtime, driven through the input and UI models as the front
// end feeds them: the screen registry and its three complaints, buttons that mirror keys,
// the hold button's single routine, the volume fader, the self-disabling object, the
// first-start notice, the spinner, the link button, the toggled object and the chat console.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/audio/AudioSource.h"
#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/device/Device.h"
#include "engine/input/Input.h"
#include "engine/ui/UiFactory.h"
#include "engine/ui/UiWorld.h"
#include "game/Canvas/Buttons/ClickButton.h"
#include "game/Canvas/Buttons/RepeatButton.h"
#include "game/Canvas/Buttons/ToggleBtn.h"
#include "game/Canvas/CanvasController.h"
#include "game/Misc/AudioSourceController.h"
#include "game/Misc/DisableAfterTime.h"
#include "game/Misc/OpenLink.h"
#include "game/Misc/RotateFixedAmount.h"
#include "game/Misc/TimedCloseBtn.h"
#include "game/Misc/ToggleObject.h"
#include "game/TextChat/ConsoleController.h"

namespace game {
namespace {

// Drives small HUD components through one runtime. Each test builds its parts, feeds mouse, key or
// text input into the shared input model, and steps frames so the components react. Input is
// queued first and takes effect in the frame stepped after it, which is why Press and Release each
// end with a frame. Buttons sit on one 1000 x 500 canvas, so tests aim the pointer by pixel.
// Settings live in memory, so a value stored by one test does not carry over to another.
class HudParts : public ::testing::Test {
 protected:
  HudParts() : scope_(rt_) {
    eng::Device::Options o;
    o.inMemorySettings = true;
    device_ = &rt_.AddSubsystem<eng::Device>(o);
    eng::InstallUi(rt_);
    eng::UiWorld::Of(rt_).SetScreenSize({1000, 500});
    canvas_ = &eng::ui::CreateCanvas(rt_, "HUD").GetGameObject();
    Frame();
  }
  // Runs while the runtime and its scope are still alive, so the canvas and its children go before
  // the members are destroyed.
  void TearDown() override { rt_.Destroy(canvas_); }

  // One frame is 0.02 s, so 50 frames make a second; the frame counts in the timing tests rest on
  // this step.
  void Frame(int n = 1) {
    for (int i = 0; i < n; ++i) rt_.Step(1.0f / 50);
  }
  eng::Input& In() { return eng::Input::Of(rt_); }
  // A button of 100 x 100 whose centre is at `at` (screen pixels, y up).
  eng::Button& ButtonAt(const char* name, eng::Vec2 at) {
    eng::Button& b = eng::ui::CreateButton(*canvas_, name, name);
    // Anchored to the lower left corner with a central pivot, so `at` is the centre: a button at
    // (200, 200) covers 150 to 250 on both axes.
    eng::RectOf(b.GetGameObject()).Place({0, 0}, {0.5f, 0.5f}, at, {100, 100});
    return b;
  }
  // Leaves the mouse button down, so a test can look at the held state before it calls Release,
  // which lets go at the same spot.
  void Press(eng::Vec2 at) {
    In().MoveMouse(at);
    In().PressMouseButton(eng::MouseButton::Left);
    Frame();
  }
  void Release() {
    In().ReleaseMouseButton(eng::MouseButton::Left);
    Frame();
  }

  // Declared before scope_, because members are built in declaration order and the scope needs a
  // finished runtime; it is also destroyed after the scope.
  eng::Runtime rt_;
  eng::Runtime::Scope scope_;
  eng::Device* device_ = nullptr;
  eng::GameObject* canvas_ = nullptr;
};

TEST_F(HudParts, TheRegistryShowsOneScreenByNameAndSaysWhatWasMisused) {
  CanvasController& hud = canvas_->AddComponent<CanvasController>();
  eng::GameObject& onFoot = rt_.CreateObject("PlayerMovement", &canvas_->GetTransform());
  eng::GameObject& car = rt_.CreateObject("DrivingCar", &canvas_->GetTransform());
  EXPECT_TRUE(hud.AddCanvas("PlayerMovement", &onFoot));
  EXPECT_TRUE(hud.AddCanvas("DrivingCar", &car));
  EXPECT_EQ(CanvasController::Instance(), &hud);
  hud.ActivateCanvas("PlayerMovement");
  EXPECT_TRUE(onFoot.ActiveSelf());
  EXPECT_FALSE(car.ActiveSelf());
  hud.ActivateCanvas("DrivingCar");
  EXPECT_FALSE(onFoot.ActiveSelf()) << "the car's screen switches the on-foot one off";
  EXPECT_TRUE(car.ActiveSelf());
  EXPECT_EQ(hud.Shown(), "DrivingCar");

  eng::LogCapture log;
  EXPECT_FALSE(hud.AddCanvas("DrivingCar", &onFoot));
  EXPECT_TRUE(log.Contains("DrivingCar already exists, you should try another name."));
  EXPECT_FALSE(hud.RemoveCanvas("RidingVehicle"));
  EXPECT_TRUE(log.Contains("RidingVehicle don't exist, you should try another name."));
  // An unknown name still hides the screen that was up, so the registry ends with nothing shown
  // instead of keeping the old one.
  hud.ActivateCanvas("DrivingMotorcycle");
  EXPECT_TRUE(log.Contains("Unable to find canvas: DrivingMotorcycle"));
  EXPECT_FALSE(car.ActiveSelf()) << "no control screen stays over a state it does not belong to";
  EXPECT_EQ(hud.Shown(), "");
  EXPECT_TRUE(hud.RemoveCanvas("DrivingCar"));
  // Shown again first, so that the check below proves the effect of DeactivateAllCanvases and not
  // a leftover state.
  hud.ActivateCanvas("PlayerMovement");
  hud.DeactivateAllCanvases();
  EXPECT_FALSE(onFoot.ActiveSelf());
}

TEST_F(HudParts, AClickButtonIsHeldByThePointerOrItsKeyAndTheKeyClicksIt) {
  eng::Button& b = ButtonAt("Entrar", {200, 200});
  ClickButton& click = b.GetGameObject().AddComponent<ClickButton>();
  click.key = eng::Key::F;
  click.b = &b;
  int clicks = 0;
  b.OnClick.Add([&] { ++clicks; });
  Press({200, 200});
  EXPECT_EQ(click.pressed, 1);
  Release();
  EXPECT_EQ(click.pressed, 0);
  EXPECT_EQ(clicks, 1);
  // The key clicks on the way down: the count is already 2 while F is still held.
  In().PressKey(eng::Key::F);
  Frame();
  EXPECT_EQ(click.pressed, 1);
  EXPECT_EQ(clicks, 2);
  Frame(3);
  EXPECT_EQ(clicks, 2) << "held, it clicks once";
  In().ReleaseKey(eng::Key::F);
  Frame();
  EXPECT_EQ(click.pressed, 0);
  // Typed into a text field, the letter presses nothing.
  eng::InputField& field = eng::ui::CreateInputField(*canvas_, "Campo");
  eng::RectOf(field.GetGameObject()).Place({0, 0}, {0.5f, 0.5f}, {600, 200}, {200, 60});
  field.ActivateInputField();
  Frame();
  // A real keystroke arrives both as a key and as text, so both are fed; the focused field must
  // keep the key from reaching the button.
  In().PressKey(eng::Key::F);
  In().TypeText("f");
  Frame();
  EXPECT_EQ(click.pressed, 0);
  EXPECT_EQ(clicks, 2);
  In().ReleaseKey(eng::Key::F);
  Frame();
  // Disabled while held, it lets go.
  field.DeactivateInputField();
  Press({200, 200});
  ASSERT_EQ(click.pressed, 1);
  // No frame is stepped before the check, and the mouse is still down: the disabling itself has to
  // clear the held state.
  b.GetGameObject().SetActive(false);
  EXPECT_EQ(click.pressed, 0);
  In().ReleaseMouseButton(eng::MouseButton::Left);
  Frame();
}

TEST_F(HudParts, ARepeatButtonHoldsOneRoutineHoweverItIsPressed) {
  eng::Button& b = ButtonAt("Buzina", {200, 200});
  RepeatButton& hold = b.GetGameObject().AddComponent<RepeatButton>();
  hold.key = eng::Key::H;
  int holding = 0, released = 0;
  hold.OnHolding.Add([&] { ++holding; });
  hold.OnRelease.Add([&] { ++released; });
  Press({200, 200});
  ASSERT_TRUE(hold.Holding());
  // Cleared because the frame inside Press may already have raised OnHolding; from here ten frames
  // must give exactly ten.
  holding = 0;
  Frame(10);  // one physics step a frame
  EXPECT_EQ(holding, 10);
  // The key as well, while the finger is still down: a restart, never a second routine.
  In().PressKey(eng::Key::H);
  Frame();
  // Two routines side by side would count 20 over the next ten frames.
  holding = 0;
  Frame(10);
  EXPECT_EQ(holding, 10) << "one OnHolding per step";
  // H is still down here, yet letting go of the pointer ends the hold and raises OnRelease once.
  Release();
  EXPECT_FALSE(hold.Holding());
  EXPECT_EQ(released, 1);
  holding = 0;
  Frame(5);
  EXPECT_EQ(holding, 0) << "nothing left running after the release";
  In().ReleaseKey(eng::Key::H);
  Frame();
  // By the key alone, and let go by disabling it.
  In().PressKey(eng::Key::H);
  Frame();
  EXPECT_TRUE(hold.Holding());
  b.GetGameObject().SetActive(false);
  // Was 1 after the pointer's release, so the later release of H added nothing and disabling the
  // object raised this one at once.
  EXPECT_EQ(released, 2);
  holding = 0;
  Frame(5);
  EXPECT_EQ(holding, 0);
  In().ReleaseKey(eng::Key::H);
  Frame();
}

TEST_F(HudParts, AToggleButtonStaysDownUntilPressedAgain) {
  eng::Button& b = ButtonAt("Sirene", {200, 200});
  ToggleBtn& t = b.GetGameObject().AddComponent<ToggleBtn>();
  Press({200, 200});
  Release();
  EXPECT_EQ(t.pressed, 1);
  Press({200, 200});
  Release();
  EXPECT_EQ(t.pressed, 0);
}

TEST_F(HudParts, TheFaderStartsSilentAndEndsExactlyAtItsVolume) {
  eng::GameObject& go = rt_.CreateObject("Chuva");
  eng::AudioSource& audio = go.AddComponent<eng::AudioSource>();
  audio.SetVolume(0.8f);
  audio.SetLoop(true);
  AudioSourceController& fader = go.AddComponent<AudioSourceController>();
  // The source was set to 0.8, but adding the fader silences it immediately, before a frame runs.
  EXPECT_EQ(audio.Volume(), 0);
  fader.SetVolume(1, 1.0f);  // 50 frames of 0.02 s
  Frame(25);
  EXPECT_NEAR(audio.Volume(), 0.5f, 0.03f);
  // A new fade takes over from where the volume is.
  fader.SetVolume(0.2f, 0.5f);
  const float from = audio.Volume();
  Frame(12);
  EXPECT_NEAR(audio.Volume(), from + (0.2f - from) * 0.48f, 0.04f);
  // 32 frames in all, past the 25 needed, so the volume must have landed on the target itself and
  // not near it.
  Frame(20);
  EXPECT_FALSE(fader.Fading());
  EXPECT_FLOAT_EQ(audio.Volume(), 0.2f);
  // A duration of zero sets the volume within the call, with no frame needed.
  fader.SetVolume(0.7f, 0);
  EXPECT_FLOAT_EQ(audio.Volume(), 0.7f);
}

TEST_F(HudParts, SmallPartsSwitchObjectsTurnAndOpenOnlyWebLinks) {
  eng::GameObject& flash = rt_.CreateObject("Acerto");
  // 0.1 s is five frames: still on after four, off after six.
  flash.AddComponent<DisableAfterTime>().delay = 0.1f;
  Frame(4);
  EXPECT_TRUE(flash.ActiveSelf());
  Frame(2);
  EXPECT_FALSE(flash.ActiveSelf());
  flash.SetActive(true);  // each time it is switched on
  Frame(6);
  EXPECT_FALSE(flash.ActiveSelf());

  eng::GameObject& spinner = rt_.CreateObject("Carregando");
  // Degrees per second about z: 50 frames are one second, so 90 degrees, with a tolerance just
  // above one frame's 1.8.
  spinner.AddComponent<RotateFixedAmount>().speed = 90;
  Frame(50);
  EXPECT_NEAR(spinner.GetTransform().LocalRotation().EulerAngles().z, 90, 2);

  eng::GameObject& panel = rt_.CreateObject("Painel");
  ToggleObject& toggle = rt_.CreateObject("Botao").AddComponent<ToggleObject>();
  toggle.obj = &panel;
  Frame();
  EXPECT_FALSE(panel.ActiveSelf()) << "applied at start";
  toggle.Toggle();
  EXPECT_TRUE(panel.ActiveSelf());

  std::vector<std::string> opened;
  // Records the address instead of opening it, so the test can also see that a refused link never
  // gets this far.
  device_->App().SetUrlOpener([&](const std::string& url) {
    opened.push_back(url);
    return true;
  });
  OpenLink& link = rt_.CreateObject("Link").AddComponent<OpenLink>();
  link.Link = "https://cidade.example/regras";
  EXPECT_TRUE(link.OpenUrl());
  link.Link = "file:///etc/passwd";
  EXPECT_FALSE(link.OpenUrl());
  EXPECT_EQ(opened, std::vector<std::string>{"https://cidade.example/regras"});
}

TEST_F(HudParts, TheFirstStartNoticeCountsDownThenClosesForGood) {
  auto build = [&] {
    eng::GameObject& notice = rt_.CreateObject("Aviso", &canvas_->GetTransform());
    eng::Button& close = ButtonAt("Fechar", {500, 250});
    // Moved under the notice with its place on screen kept, so a press at (500, 250) still hits it
    // and hiding the notice hides the button too.
    close.GetTransform().SetParent(&notice.GetTransform(), true);
    TimedCloseBtn& timer = close.GetGameObject().AddComponent<TimedCloseBtn>();
    timer.text = close.GetTransform().Find("Text")->GetGameObject().GetComponent<eng::Text>();
    timer.notice = &notice;
    // Each click calls Close, even during the countdown, so it is Close that has to refuse while
    // time is left.
    close.OnClick.Add([&timer] { timer.Close(); });
    return std::pair<eng::GameObject*, TimedCloseBtn*>(&notice, &timer);
  };
  EXPECT_EQ(TimedCloseBtn::Label(5), "(5)");
  // Rounded up, so a running countdown never reads (0); the word appears only when no time is
  // left.
  EXPECT_EQ(TimedCloseBtn::Label(0.6f), "(1)");
  EXPECT_EQ(TimedCloseBtn::Label(0), "Fechar");
  auto [notice, timer] = build();
  Frame();
  EXPECT_EQ(timer->text->GetText(), "(5)");
  Frame(100);  // 2 s
  EXPECT_EQ(timer->text->GetText(), "(3)");
  Press({500, 250});
  Release();
  EXPECT_TRUE(notice->ActiveSelf()) << "not during the count-down";
  // An early press must not store the flag either, or the notice would be gone at the next start
  // without having been closed.
  EXPECT_EQ(device_->Settings().GetInt(kFirstTimeEnteringGameSetting), 0);
  // With the frames before it this makes about 5.3 s, past the five of the countdown.
  Frame(160);
  EXPECT_EQ(timer->text->GetText(), "Fechar");
  Press({500, 250});
  Release();
  EXPECT_FALSE(notice->ActiveSelf());
  EXPECT_EQ(device_->Settings().GetInt(kFirstTimeEnteringGameSetting), 1);
  // The next start on this device does not show it.
  auto [again, timer2] = build();
  (void)timer2;
  Frame();
  EXPECT_FALSE(again->ActiveSelf());
}

TEST_F(HudParts, TheConsoleKeepsAnEmptyLineOpenAndCutsALongOneOnALetter) {
  eng::GameObject& panel = rt_.CreateObject("Console", &canvas_->GetTransform());
  eng::RectOf(panel);
  eng::InputField& field = eng::ui::CreateInputField(panel, "Mensagem");
  eng::RectOf(field.GetGameObject()).Place({0, 0}, {0.5f, 0.5f}, {500, 250}, {400, 60});
  ConsoleController& console = canvas_->AddComponent<ConsoleController>();
  console.input = &field;
  console.panel = &panel;
  Frame();
  console.Open();
  Frame();
  ASSERT_TRUE(field.IsFocused());
  // Enter on an empty (or blank) line: nothing sent, still open and typing.
  In().TypeText("   ");
  // The spaces and Return arrive in the same frame; the blank line is dropped, so the field ends
  // empty and keeps the focus.
  In().PressKey(eng::Key::Return);
  Frame();
  In().ReleaseKey(eng::Key::Return);
  Frame();
  EXPECT_TRUE(console.IsOpen());
  EXPECT_TRUE(field.IsFocused());
  EXPECT_EQ(field.GetText(), "");
  // At most 125 bytes, never half a letter.
  std::string lots;
  // Two bytes a letter in UTF-8, 140 in all. The limit of 125 would split the 63rd letter, so 62
  // whole letters stay: 124 bytes.
  for (int i = 0; i < 70; ++i) lots += "ç";
  In().TypeText(lots);
  Frame();
  EXPECT_EQ(field.GetText().size(), 124u);
  // Escape closes it.
  In().PressKey(eng::Key::Escape);
  Frame();
  In().ReleaseKey(eng::Key::Escape);
  Frame();
  EXPECT_FALSE(console.IsOpen());
}

}  // namespace
}  // namespace game
