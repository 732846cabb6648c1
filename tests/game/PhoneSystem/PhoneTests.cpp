// The phone's screens: hidden until taken out, each time starting on the lock screen; the
// apps and the way home; notifications (newest first, the oldest dropped); the transfer
// app's balance.
#include <gtest/gtest.h>

#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/device/Device.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"
#include "game/MoneySystem/MoneyController.h"
#include "game/Online/ServerInstanceManager.h"
#include "game/PhoneSystem/NopayApp.h"
#include "game/PhoneSystem/Phone.h"
#include "game/PhoneSystem/PhoneScreen.h"

namespace game {
namespace {

// Puts a room in the chosen game mode, a phone, its transfer app and the money controller into one
// runtime, so that each test starts from the same state. The tests drive the phone through its own
// calls or by raising the click of a button found by name, then read back which objects are active
// and what the texts say. Balance changes go through the money controller's static calls, and the
// app's text must follow without a step of the runtime.
struct PhoneWorld {
  eng::Runtime rt;
  eng::Runtime::Scope scope{rt};
  PhoneScreen screen;
  NopayApp* nopay = nullptr;
  explicit PhoneWorld(GameMode mode = GameMode::RoleplayMode) {
    rt.AddSubsystem<eng::Device>(eng::Device::Options{{}, true});
    rt.Build("Room", [&](eng::GameObject& go) { go.AddComponent<ServerInstanceManager>().config.GameMode = mode; });
    RegisterPhoneTemplates(rt);
    screen = BuildPhone(rt);
    nopay = &BuildNopayApp(screen);
    rt.Build("Money", [](eng::GameObject& go) { go.AddComponent<MoneyController>(); });
    // Run last, once the game mode and the money controller are in place, because the balance
    // tests read the text straight after construction.
    nopay->Initialize();
  }
  Phone& P() { return *screen.phone; }
  // Presses the shown button of that name.
  void Press(std::string_view name) {
    // Hidden buttons are passed over, so a press also checks that the button's screen is showing.
    for (eng::Button* b : rt.FindObjectsOfType<eng::Button>())
      if (b->GetGameObject().Name() == name && b->GetGameObject().ActiveInHierarchy()) {
        b->OnClick.Raise();
        return;
      }
    // This failure doesn't stop the test; the expectations after the press still run.
    ADD_FAILURE() << "no shown button " << name;
  }
  // A null reference counts as not shown.
  static bool On(const eng::Ref<eng::GameObject>& go) { return go && go->ActiveInHierarchy(); }
};

TEST(Phone, OpensOnTheLockScreenThenHomeAppsAndBack) {
  PhoneWorld w;
  Phone& p = w.P();
  EXPECT_EQ(Phone::Instance(), &p);
  EXPECT_FALSE(p.Shown()) << "hidden until the character holds it";
  p.SetShown(true);
  EXPECT_TRUE(PhoneWorld::On(p.LockScreen));
  EXPECT_FALSE(p.Unlocked());
  w.Press("Desbloquear");
  EXPECT_TRUE(p.Unlocked());
  EXPECT_TRUE(PhoneWorld::On(p.Home));

  w.Press("AppNopay");
  // Apps are numbered from 0, and -1 means that none is open.
  EXPECT_EQ(p.CurrentApp(), 0);
  EXPECT_TRUE(w.nopay->GetGameObject().ActiveInHierarchy());
  EXPECT_FALSE(PhoneWorld::On(p.Home));
  p.SelectApp(7);  // no such app: nothing changes
  EXPECT_EQ(p.CurrentApp(), 0);
  w.Press("Voltar");
  EXPECT_EQ(p.CurrentApp(), -1);
  EXPECT_TRUE(PhoneWorld::On(p.Home));

  // Put away inside an app and taken out again: the lock screen, no app.
  p.SelectApp(0);
  // Put away with the app still open, so the reset can't lean on the way home having run.
  p.SetShown(false);
  EXPECT_FALSE(p.Shown());
  p.SetShown(true);
  EXPECT_FALSE(p.Unlocked());
  EXPECT_EQ(p.CurrentApp(), -1);
  // ActiveSelf, because ActiveInHierarchy would also be false with just a parent hidden.
  EXPECT_FALSE(w.nopay->GetGameObject().ActiveSelf());
}

TEST(Phone, NotificationsNewestFirstWithTheAppsIcon) {
  PhoneWorld w;
  Phone& p = w.P();
  p.maxNotifications = 5;
  for (int i = 0; i < 8; ++i) p.AddNotification(p.MoneyIcon(), "aviso " + std::to_string(i));
  w.rt.Step(0.02f);  // the oldest go at the end of the step
  eng::Transform& content = p.NotificationContent->GetTransform();
  ASSERT_EQ(content.ChildCount(), 5);
  auto textOf = [&](int i) {
    return content.GetChild(i)->Find("Texto")->GetGameObject().GetComponent<eng::Text>()->GetText();
  };
  // Eight added with room for five leaves 3 to 7, so row 0 is 7 and row 4 is 3.
  EXPECT_EQ(textOf(0), "aviso 7");
  EXPECT_EQ(textOf(4), "aviso 3");
  const auto* icon = content.GetChild(0)->GetChild(0)->GetGameObject().GetComponent<eng::Image>();
  EXPECT_EQ(icon->Color, w.nopay->icon.color) << "money notifications carry the transfer app's icon";
  EXPECT_EQ(p.Notifications().size(), 5u);
}

TEST(Phone, TheTransferAppShowsTheBalanceAndFollowsIt) {
  PhoneWorld roleplay;
  EXPECT_EQ(roleplay.nopay->moneyText->GetText(), "R$ 1512,00");
  // 1512 - 100 = 1412.
  MoneyController::RemoveMoney({"Valquim", 100});
  EXPECT_EQ(roleplay.nopay->moneyText->GetText(), "R$ 1412,00");
  EXPECT_EQ(roleplay.P().Notifications().back().text, "Seu pix no valor de R$ 100,00 foi enviado para Valquim.");
}

TEST(Phone, UnlimitedMoneyReadsAsSuch) {
  PhoneWorld free(GameMode::FreeMode);
  EXPECT_EQ(free.nopay->moneyText->GetText(), "Ilimitado");
}

}  // namespace
}  // namespace game
