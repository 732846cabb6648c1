// The local balance: stored in role-play mode (also across a restart), unlimited elsewhere;
// payments and income with their transfer notifications; amounts that would pay the player
// or poison the balance are refused.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>

#include "engine/core/Runtime.h"
#include "engine/device/Device.h"
#include "game/MoneySystem/MoneyController.h"
#include "game/Online/ServerInstanceManager.h"
#include "game/PhoneSystem/Phone.h"

namespace game {
namespace {

// One device: a runtime with stored settings in a folder of its own (kept across restarts of
// the same test), the room's mode, a phone and the money.
class Device {
 public:
  // The money is added last, when the room's mode, the settings and the phone are already there.
  // The scope ends with the constructor, so several devices can exist side by side and later calls
  // have to go through In.
  Device(const std::filesystem::path& folder, GameMode mode, const eng::Culture* culture = nullptr)
      : rt_(std::make_unique<eng::Runtime>()) {
    eng::Runtime::Scope scope(*rt_);
    device_ = &rt_->AddSubsystem<eng::Device>(eng::Device::Options{folder, false});
    if (culture) device_->App().SetCulture(*culture);
    rt_->Build("Room", [&](eng::GameObject& go) { go.AddComponent<ServerInstanceManager>().config.GameMode = mode; });
    rt_->Build("Phone", [&](eng::GameObject& go) { phone_ = &go.AddComponent<Phone>(); });
    rt_->Build("Money", [&](eng::GameObject& go) { go.AddComponent<MoneyController>(); });
  }
  // The runtime is made current again before it is destroyed, so teardown that looks up the
  // current runtime finds this one.
  ~Device() {
    eng::Runtime::Scope scope(*rt_);
    rt_.reset();
  }
  // Runs fn with this device's runtime as the current one and hands back its result.
  // MoneyController's calls are static and take no runtime, so this is what decides whose balance
  // they touch.
  template <typename Fn>
  auto In(Fn&& fn) {
    eng::Runtime::Scope scope(*rt_);
    return fn();
  }
  eng::StoredSettings& Settings() { return device_->Settings(); }
  const Phone& GetPhone() const { return *phone_; }
  std::size_t Notes() const { return phone_->Notifications().size(); }
  // Needs at least one notification, since back() on an empty list is undefined.
  const std::string& LastNote() const { return phone_->Notifications().back().text; }

 private:
  std::unique_ptr<eng::Runtime> rt_;
  eng::Device* device_ = nullptr;
  Phone* phone_ = nullptr;
};

class MoneyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // SetUp runs once per test, so the counter gives each test in this process a new folder, and
    // the process id separates parallel processes.
    static std::atomic<int> n{0};
    folder_ = std::filesystem::temp_directory_path() / ("money-" + std::to_string(::getpid()) + "-" + std::to_string(n++));
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override {
    // With an error code, a failed removal does not throw out of the teardown.
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  std::filesystem::path folder_;
};

TEST_F(MoneyTest, RoleplayBalanceIsStoredAndReadAgainAfterARestart) {
  {
    // The block closes this device before the next one opens the same folder. The stored sum is
    // 1512 - 112 + 870 = 2270.
    Device d(folder_, GameMode::RoleplayMode);
    EXPECT_FLOAT_EQ(d.In([] { return MoneyController::Money(); }), 1512.0f) << "a fresh install starts with 1512";
    EXPECT_TRUE(d.In([] { return MoneyController::RemoveMoney({"Posto Zoz Uvovover", 112}); }));
    EXPECT_TRUE(d.In([] { return MoneyController::AddMoney({"Nuber", 870}); }));
    EXPECT_FLOAT_EQ(d.Settings().GetFloat("cash", -1), 2270.0f);
  }
  Device again(folder_, GameMode::RoleplayMode);
  EXPECT_FLOAT_EQ(again.In([] { return MoneyController::Money(); }), 2270.0f);
}

TEST_F(MoneyTest, FreeModeIsUnlimitedAndStoresNothing) {
  Device d(folder_, GameMode::FreeMode);
  d.In([] {
    EXPECT_TRUE(std::isinf(MoneyController::Money()));
    EXPECT_TRUE(MoneyController::RemoveMoney({"Concencionaria", 3.0e9f}));
    EXPECT_TRUE(MoneyController::AddMoney({"Delivery App", 12.5f}));
    EXPECT_TRUE(std::isinf(MoneyController::Money()));
  });
  // The -1 is the fallback for a missing key, so getting it back shows that no "cash" entry was
  // written.
  EXPECT_FLOAT_EQ(d.Settings().GetFloat("cash", -1), -1) << "nothing stored";
  EXPECT_EQ(d.Notes(), 2u);
}

TEST_F(MoneyTest, PaymentsUpToTheWholeBalanceAndNotBeyond) {
  Device d(folder_, GameMode::RoleplayMode);
  d.Settings().SetFloat("cash", 100);
  Device fresh(folder_ / "x", GameMode::RoleplayMode);  // a second device does not share the balance
  // Sets the balance through the controller too, so it is 100 whether or not the controller looks
  // at the settings again.
  d.In([] { MoneyController::SetMoney(100); });
  int updates = 0;
  // Added after SetMoney, so the setup cannot count as an update.
  d.In([&] { MoneyController::OnMoneyUpdated().Add([&] { ++updates; }); });
  // One cent over the balance is refused, while the exact 100 below is accepted and leaves 0: the
  // limit is inclusive.
  EXPECT_FALSE(d.In([] { return MoneyController::RemoveMoney({"Valquim", 100.01f}); }));
  EXPECT_EQ(d.Notes(), 0u) << "a refused payment shows nothing";
  EXPECT_EQ(updates, 0);
  EXPECT_TRUE(d.In([] { return MoneyController::RemoveMoney({"Valquim", 100}); }));
  EXPECT_FLOAT_EQ(d.In([] { return MoneyController::Money(); }), 0.0f);
  EXPECT_EQ(updates, 1);
  EXPECT_FLOAT_EQ(fresh.In([] { return MoneyController::Money(); }), 1512.0f);
}

TEST_F(MoneyTest, NegativeAndNonFiniteAmountsAreRefused) {
  Device d(folder_, GameMode::RoleplayMode);
  // A negative payment would add money, and NaN fails every ordered comparison, so a plain "amount
  // > balance" test would let it through.
  const float bad[] = {-5.0f, -0.01f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                       -std::numeric_limits<float>::infinity()};
  for (float v : bad) {
    EXPECT_FALSE(d.In([&] { return MoneyController::AddMoney({"Nuber", v}); })) << v;
    EXPECT_FALSE(d.In([&] { return MoneyController::RemoveMoney({"Nuber", v}); })) << v;
  }
  EXPECT_FLOAT_EQ(d.In([] { return MoneyController::Money(); }), 1512.0f);
  EXPECT_EQ(d.Notes(), 0u);
}

TEST_F(MoneyTest, AStoredBalanceThatIsNoAmountStartsAgainFromTheInitialMoney) {
  for (float stored : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -40.0f}) {
    {
      // A free-mode device plants the value because that mode stores no balance of its own that
      // could replace it. The block closes it before the role-play device reads the same folder.
      Device d(folder_, GameMode::FreeMode);
      d.Settings().SetFloat("cash", stored);
    }
    Device d(folder_, GameMode::RoleplayMode);
    EXPECT_FLOAT_EQ(d.In([] { return MoneyController::Money(); }), 1512.0f) << stored;
  }
}

TEST_F(MoneyTest, NotificationTextsInTheDevicesCurrency) {
  Device d(folder_, GameMode::RoleplayMode);
  d.In([] { MoneyController::AddMoney({"Nuber", 870}); });
  EXPECT_EQ(d.LastNote(), "Você recebeu um pix de Nuber no valor de R$ 870,00.");
  d.In([] { MoneyController::RemoveMoney({"", 5.5f}); });
  EXPECT_EQ(d.LastNote(), "Seu pix no valor de R$ 5,50 foi enviado para .") << "an empty payee still notifies";
  d.In([] { MoneyController::AddMoney({"Delivery App", 1512}); });
  EXPECT_EQ(d.LastNote(), "Você recebeu um pix de Delivery App no valor de R$ 1.512,00.");
  EXPECT_EQ(d.GetPhone().Notifications().back().icon.sprite, d.GetPhone().MoneyIcon().sprite);

  // The culture changes the amount alone, from "R$ 1.512,00" style to "$1,234.50"; the sentence
  // around it stays Portuguese.
  Device us(folder_ / "us", GameMode::RoleplayMode, &eng::Culture::EnUS());
  us.In([] { MoneyController::RemoveMoney({"Oficina Bremtal", 1234.5f}); });
  EXPECT_EQ(us.LastNote(), "Seu pix no valor de $1,234.50 foi enviado para Oficina Bremtal.");
}

}  // namespace
}  // namespace game
