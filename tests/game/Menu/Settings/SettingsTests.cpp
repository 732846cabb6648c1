// The settings screen's choices and the language: each choice is applied to what it drives
// (the render pipeline, the frame rate, the master volume, the driving options) and is
// still in force after a restart; stored values from an old or damaged file are clamped;
// the language follows the system on a first start and re-picks every translated text.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>

#include "engine/audio/AudioWorld.h"
#include "engine/core/Runtime.h"
#include "engine/device/Device.h"
#include "engine/render/QualitySettings.h"
#include "engine/ui/UiFactory.h"
#include "game/Menu/Language/ConvertTextToLanguage.h"
#include "game/Menu/Language/LanguageController.h"
#include "game/Menu/Settings/GameSettings.h"
#include "game/Vehicles/Vehicle/ControlOptions.h"
#include "tests/engine/device/TempFolder.h"

using namespace game;

namespace {

// Tests the settings and the language on a device that can be stopped and started again over one
// data folder. Each start builds a new runtime, attaches the device, installs three quality levels
// and then loads what is stored; a test makes its choices through the runtime's controllers and
// starts again to see what survived. Between runs only the folder's contents and the chosen system
// language carry over. Most checks look at the system a setting drives as well as at the setting
// itself.
std::vector<eng::QualityLevel> ThreeLevels() {
  std::vector<eng::QualityLevel> levels(3);
  const char* names[] = {"Baixa", "Média", "Alta"};
  for (int i = 0; i < 3; ++i) {
    levels[i].Name = names[i];
    // Gives 0.7, 0.85 and 1.0. A fresh start is on level 0, where the player's own scale of 1.0
    // differs from the level's 0.7, so the tests can tell which of the two is in force.
    levels[i].RenderScale = 0.7f + 0.15f * i;
    levels[i].MasterTextureLimit = i == 2 ? 0 : 1;
    levels[i].Hdr = i == 2;
  }
  return levels;
}

// A device whose settings live in a folder, started again as often as a test likes.
struct Device {
  // Declared before the runtime, so it is destroyed after it: the last run still has its folder
  // when it quits and flushes its settings.
  eng::testing::TempFolder folder;
  std::unique_ptr<eng::Runtime> rt;
  // Read at each Start, so a change made while a runtime is up shows only on the next start.
  std::optional<eng::Language> system;

  // The returned runtime lives until the next Start or the end of the Device. The scope opened in
  // here ends on return, so a caller opens its own.
  eng::Runtime& Start() {
    // Assigning over the old pointer would build the new runtime while the old one was still
    // alive, and the new run could then load settings before the old one had flushed them.
    rt.reset();  // the earlier run quits (and flushes its settings)
    rt = std::make_unique<eng::Runtime>(eng::Runtime::Options{});
    eng::Runtime::Scope scope(*rt);
    eng::Device::Options o;
    o.dataFolder = folder.Path();
    eng::Device& d = rt->AddSubsystem<eng::Device>(o);
    // Comes before the language controller is first used, because a first start takes its language
    // from the system.
    d.App().SetSystemLanguageOverride(system);
    // The levels go in before the stored settings are applied, since a stored quality index is
    // held to the levels that exist: with three of them the highest is 2.
    eng::QualitySettings::Of(*rt).SetLevels(ThreeLevels());
    GameSettings::Of(*rt).LoadAndApply();
    LanguageController::Of(*rt);
    return *rt;
  }
  // Needs a running runtime, so call it only after Start.
  eng::StoredSettings& Stored() { return rt->GetSubsystem<eng::Device>()->Settings(); }
};

TEST(Settings, AFreshInstallStartsOnTheDefaults) {
  Device dev;
  eng::Runtime& rt = dev.Start();
  eng::Runtime::Scope scope(rt);
  const GameSettings& s = GameSettings::Of(rt);
  // The setting is an index, not a rate: 1 stands for 60 frames a second here, and 2 for 120 in
  // the tests below.
  EXPECT_EQ(s.FpsIndex(), 1);
  EXPECT_EQ(rt.GetSubsystem<eng::Device>()->App().TargetFrameRate(), 60);
  EXPECT_FLOAT_EQ(s.Sensitivity(), 0.3f);
  EXPECT_EQ(s.Quality(), 0);
  EXPECT_FLOAT_EQ(eng::AudioWorld::Of(rt).MasterVolume(), 1.0f);
  EXPECT_FALSE(s.PostProcessing());
  EXPECT_FALSE(s.Hdr());
  EXPECT_EQ(s.Reflection(), ReflectionQuality::Simple);
  // The player's own render scale and texture level, not the level's.
  const eng::QualitySettings& q = eng::QualitySettings::Of(rt);
  EXPECT_FLOAT_EQ(q.RenderScale(), 1.0f);
  EXPECT_EQ(q.MasterTextureLimit(), 1);
  EXPECT_FALSE(q.Hdr());
  EXPECT_EQ(ControlOptions::Of(rt).Options().controllerMode, ControllerMode::Slider);
  EXPECT_EQ(ControlOptions::Of(rt).Options().transmissionMode, TransmissionMode::Automatic);
}

TEST(Settings, EveryChoiceIsAppliedAtOnceAndStillInForceAfterARestart) {
  // One row of the table: choose makes the player's choice, and inForce reads it back, from the
  // system it drives where there is one.
  struct Case {
    const char* name;
    std::function<void(eng::Runtime&)> choose;
    std::function<bool(eng::Runtime&)> inForce;
  };
  // The explicit reference return types matter: a plain lambda would deduce a value and return a
  // copy, so a choice would not reach the runtime's own settings.
  auto gs = [](eng::Runtime& rt) -> GameSettings& { return GameSettings::Of(rt); };
  auto q = [](eng::Runtime& rt) -> eng::QualitySettings& { return eng::QualitySettings::Of(rt); };
  const std::vector<Case> table = {
      {"frame rate 120", [&](eng::Runtime& rt) { gs(rt).SetFps(2); },
       [&](eng::Runtime& rt) { return rt.GetSubsystem<eng::Device>()->App().TargetFrameRate() == 120; }},
      {"volume 0.4", [&](eng::Runtime& rt) { gs(rt).SetVolume(0.4f); },
       [&](eng::Runtime& rt) { return std::abs(eng::AudioWorld::Of(rt).MasterVolume() - 0.4f) < 1e-6f; }},
      {"sensitivity 0.8", [&](eng::Runtime& rt) { gs(rt).SetSensitivity(0.8f); },
       [&](eng::Runtime& rt) {
         // Checks the stored number too, under its key, so the value is in the store as soon as it
         // is chosen and not just after a restart.
         return std::abs(gs(rt).Sensitivity() - 0.8f) < 1e-6f &&
                std::abs(rt.GetSubsystem<eng::Device>()->Settings().GetFloat("sens") - 0.8f) < 1e-6f;
       }},
      {"quality 2", [&](eng::Runtime& rt) { gs(rt).SetQuality(2); },
       [&](eng::Runtime& rt) { return q(rt).GetQualityLevel() == 2 && q(rt).RenderScale() == 1.0f; }},
      {"HDR on", [&](eng::Runtime& rt) { gs(rt).SetHdr(true); }, [&](eng::Runtime& rt) { return q(rt).Hdr(); }},
      {"render scale 0.75", [&](eng::Runtime& rt) { gs(rt).SetRenderScale(0.75f); },
       [&](eng::Runtime& rt) { return q(rt).RenderScale() == 0.75f; }},
      {"full-size textures", [&](eng::Runtime& rt) { gs(rt).SetTextureLevel(0); },
       [&](eng::Runtime& rt) { return q(rt).MasterTextureLimit() == 0; }},
      {"realistic reflections", [&](eng::Runtime& rt) { gs(rt).SetReflection(1); },
       [&](eng::Runtime& rt) { return gs(rt).Reflection() == ReflectionQuality::Realistic; }},
      {"post-processing on", [&](eng::Runtime& rt) { gs(rt).SetPostProcessing(true); },
       [&](eng::Runtime& rt) { return gs(rt).PostProcessing(); }},
      {"joystick steering", [](eng::Runtime& rt) { ControlOptions::Of(rt).SetController(ControllerMode::Joystick); },
       [](eng::Runtime& rt) { return ControlOptions::Of(rt).Options().controllerMode == ControllerMode::Joystick; }},
      {"manual gearbox", [](eng::Runtime& rt) { ControlOptions::Of(rt).SetTransmission(TransmissionMode::Manual); },
       [](eng::Runtime& rt) { return ControlOptions::Of(rt).Options().transmissionMode == TransmissionMode::Manual; }},
      {"English", [](eng::Runtime& rt) { LanguageController::Of(rt).SetLanguage(kLanguageEnglish); },
       [](eng::Runtime& rt) { return LanguageController::Of(rt).Language() == kLanguageEnglish; }},
  };
  for (const Case& c : table) {
    // A new device for each row means a new empty folder, so no choice leaks into the next row.
    Device dev;
    {
      // The runtime and its scope stay in this inner block because the second Start destroys the
      // first runtime; the scope has to be closed by then.
      eng::Runtime& rt = dev.Start();
      eng::Runtime::Scope scope(rt);
      // A choice equal to the default would pass the restart check even if nothing had been
      // stored.
      ASSERT_FALSE(c.inForce(rt)) << c.name << ": not already the default";
      c.choose(rt);
      EXPECT_TRUE(c.inForce(rt)) << c.name << ": applied at once";
    }
    eng::Runtime& rt = dev.Start();
    eng::Runtime::Scope scope(rt);
    EXPECT_TRUE(c.inForce(rt)) << c.name << ": in force after a restart";
  }
}

TEST(Settings, AQualityLevelSwitchKeepsThePlayersScaleTexturesAndHdr) {
  Device dev;
  eng::Runtime& rt = dev.Start();
  eng::Runtime::Scope scope(rt);
  GameSettings& s = GameSettings::Of(rt);
  s.SetRenderScale(0.75f);
  s.SetTextureLevel(2);
  s.SetHdr(true);
  // Level 1 brings 0.85, a texture limit of 1 and no HDR. None of these equals the player's 0.75,
  // 2 and on, so each check below fails if the level's value wins.
  s.SetQuality(1);
  const eng::QualitySettings& q = eng::QualitySettings::Of(rt);
  EXPECT_EQ(q.GetQualityLevel(), 1);
  EXPECT_FLOAT_EQ(q.RenderScale(), 0.75f);
  EXPECT_EQ(q.MasterTextureLimit(), 2);
  EXPECT_TRUE(q.Hdr());
}

TEST(Settings, DamagedStoredValuesAreClampedAndNonNumbersRefused) {
  Device dev;
  {
    eng::Runtime& rt = dev.Start();
    eng::Runtime::Scope scope(rt);
    // Written straight to the store, past the setters and their clamping, so the next start has to
    // deal with the raw values.
    eng::StoredSettings& st = dev.Stored();
    // Indexes beyond either end come to the nearest valid one: 99 becomes 2, which is 120 frames a
    // second, and -3 becomes 0.
    st.SetInt("Fps", 99);
    st.SetInt("quality", -3);
    // Ordinary comparisons are all false for NaN, so a plain range clamp cannot be relied on to
    // catch it. Non-finite numbers therefore fall back to the default.
    st.SetFloat("Volume", std::numeric_limits<float>::quiet_NaN());
    st.SetFloat("RenderScale", std::numeric_limits<float>::infinity());
    st.SetFloat("sens", 100.0f);
    st.SetInt("TextureQuality", 9);
    st.SetInt("ReflectionQuality", -1);
    st.SetInt("Language", 5000);
  }
  eng::Runtime& rt = dev.Start();
  eng::Runtime::Scope scope(rt);
  GameSettings& s = GameSettings::Of(rt);
  EXPECT_EQ(s.FpsIndex(), 2);
  EXPECT_EQ(rt.GetSubsystem<eng::Device>()->App().TargetFrameRate(), 120);
  EXPECT_EQ(s.Quality(), 0);
  EXPECT_FLOAT_EQ(eng::AudioWorld::Of(rt).MasterVolume(), 1.0f) << "not a number: the default";
  EXPECT_FLOAT_EQ(eng::QualitySettings::Of(rt).RenderScale(), 1.0f) << "not finite: the default";
  EXPECT_FLOAT_EQ(s.Sensitivity(), GameSettings::kMaxSensitivity);
  EXPECT_EQ(eng::QualitySettings::Of(rt).MasterTextureLimit(), GameSettings::kMaxTextureLevel);
  EXPECT_EQ(s.Reflection(), ReflectionQuality::Simple);
  EXPECT_EQ(LanguageController::Of(rt).Language(), kLanguagePortuguese);
  // The clamped values are what is stored now.
  EXPECT_EQ(dev.Stored().GetInt("Fps"), 2);
  EXPECT_FLOAT_EQ(dev.Stored().GetFloat("Volume"), 1.0f);

  // Setters: a non-finite number changes nothing; one out of range is clamped.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_FALSE(s.SetVolume(nan));
  EXPECT_FALSE(s.SetRenderScale(-std::numeric_limits<float>::infinity()));
  EXPECT_FALSE(s.SetSensitivity(nan));
  EXPECT_FLOAT_EQ(s.Volume(), 1.0f);
  EXPECT_FLOAT_EQ(eng::QualitySettings::Of(rt).RenderScale(), 1.0f);
  // The result separates clamping from refusal: 3.0 is accepted and held at 1.0, whereas NaN above
  // returned false and left the volume as it was.
  EXPECT_TRUE(s.SetVolume(3.0f));
  EXPECT_FLOAT_EQ(s.Volume(), 1.0f);
  EXPECT_TRUE(s.SetRenderScale(0.01f));
  EXPECT_FLOAT_EQ(s.RenderScale(), GameSettings::kMinRenderScale);
  s.SetFps(-4);
  EXPECT_EQ(s.FpsIndex(), 0);
  // Held to the last of the three levels, index 2.
  s.SetQuality(17);
  EXPECT_EQ(s.Quality(), 2);
  // Language codes are refused, not clamped: the nearest valid code would simply be some other
  // language.
  EXPECT_FALSE(LanguageController::Of(rt).SetLanguage(44));
  EXPECT_FALSE(LanguageController::Of(rt).SetLanguage(-1));
}

// ---- Language -----------------------------------------------------------------------------

TEST(Language, AFirstStartFollowsTheSystemUntilThePlayerChooses) {
  const MenuTexts texts = {{kLanguagePortuguese, "Jogar"}, {kLanguageEnglish, "Play"}, {kLanguageSpanish, "Jugar"}};
  // The reported code and the text shown are separate expectations, because they part ways for an
  // unsupported system language: the code stays unknown while the text falls back to English.
  struct Case {
    eng::Language system;
    int code;
    const char* shown;
  };
  const Case table[] = {
      {eng::Language::Portuguese, kLanguagePortuguese, "Jogar"},
      {eng::Language::English, kLanguageEnglish, "Play"},
      {eng::Language::Spanish, kLanguageSpanish, "Jugar"},
      {eng::Language::Other, kLanguageUnknown, "Play"},  // no texts in it: English
  };
  for (const Case& c : table) {
    Device dev;
    dev.system = c.system;
    eng::Runtime& rt = dev.Start();
    eng::Runtime::Scope scope(rt);
    EXPECT_EQ(LanguageController::Of(rt).Language(), c.code);
    EXPECT_EQ(PickText(texts), c.shown);
    // A language stored on the first start would count as a choice and stop later starts from
    // following the system.
    EXPECT_FALSE(dev.Stored().HasKey("Language")) << "nothing written until the player picks";
  }
  // Chosen once, the choice outlives a change of the system's language.
  Device dev;
  dev.system = eng::Language::Portuguese;
  {
    eng::Runtime& rt = dev.Start();
    eng::Runtime::Scope scope(rt);
    LanguageController::Of(rt).SetLanguage(kLanguageEnglish);
  }
  // Three different languages are in play: Portuguese at first, English chosen, Spanish now.
  // Following the system would show "Jugar", so "Play" has to come from the stored choice.
  dev.system = eng::Language::Spanish;
  eng::Runtime& rt = dev.Start();
  eng::Runtime::Scope scope(rt);
  EXPECT_EQ(PickText(texts), "Play");
  // The pick tries the current language, then English, and then gives the literal text "NULL"; an
  // entry in some other language is not used as a last resort.
  EXPECT_EQ(PickText({{kLanguageSpanish, "Hola"}}), "NULL")
      << "English chosen, only a Spanish entry: NULL";
}

TEST(Language, SwitchingRePicksEveryTranslatedTextAndLeavesRunTimeTextsAlone) {
  Device dev;
  eng::Runtime& rt = dev.Start();
  eng::Runtime::Scope scope(rt);
  eng::Text* play = nullptr;
  eng::Text* back = nullptr;
  eng::Text* price = nullptr;
  rt.Build("Screen", [&](eng::GameObject& root) {
    // Created empty, so the word seen later must have been put there by Translate.
    play = &eng::ui::CreateText(root, "Jogar", "");
    Translate(*play, {{kLanguagePortuguese, "Jogar"}, {kLanguageEnglish, "Play"}, {kLanguageSpanish, "Jugar"}});
    back = &eng::ui::CreateText(root, "Voltar", "");
    Translate(*back, {{kLanguagePortuguese, "Voltar"}, {kLanguageEnglish, "Back"}});
    price = &eng::ui::CreateText(root, "Preco", "R$ 1.500");
  });
  rt.Step(0.02f);
  EXPECT_EQ(play->GetText(), "Jogar");
  LanguageController& lc = LanguageController::Of(rt);
  // No step runs between a switch and its checks: the texts must be re-picked within the call
  // itself.
  lc.SetLanguage(kLanguageSpanish);
  EXPECT_EQ(play->GetText(), "Jugar");
  EXPECT_EQ(back->GetText(), "Back") << "no Spanish entry: English";
  lc.SetLanguage(kLanguageEnglish);
  EXPECT_EQ(play->GetText(), "Play");
  EXPECT_EQ(price->GetText(), "R$ 1.500") << "texts built at run time are not translated";
  // The step lets the destruction finish before the next switch. From here on the play pointer
  // must not be used.
  rt.Destroy(&play->GetGameObject());
  rt.Step(0.02f);
  lc.SetLanguage(kLanguagePortuguese);  // a destroyed text no longer listens
  EXPECT_EQ(back->GetText(), "Voltar");
}

}  // namespace
