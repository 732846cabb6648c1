// The menus as a player sees them, in a small window and a big one: the game runs under a
// private Xvfb with roomd unreachable; the main menu, the online screen (with its list saying
// why it is empty) and the error panel of a room that cannot be created are drawn, and each
// picture is checked against the UI model: everything inside the window, no two controls on
// top of each other, the main button drawn bright and the check boxes' light labels legible
// on their dark panel.
#include <stb_image.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>

#include <gtest/gtest.h>

#include "FreePort.h"
#include "XvfbServer.h"
#include "apps/game/ClientApp.h"
#include "engine/core/Runtime.h"
#include "engine/ui/UiWorld.h"
#include "game/Menu/MenuStyle.h"
#include "game/Online/ServerInstanceManager.h"

namespace {

struct Shot {
  int width = 0, height = 0;
  std::vector<std::uint8_t> px;
  bool Load(const std::string& path) {
    int n = 0;
    stbi_uc* data = stbi_load(path.c_str(), &width, &height, &n, 4);
    if (!data) return false;
    px.assign(data, data + static_cast<std::size_t>(width) * height * 4);
    stbi_image_free(data);
    return true;
  }
  // The colour at a point of the UI's screen (y up from the bottom).
  eng::Rgba At(eng::Vec2 p) const {
    const int x = std::clamp(static_cast<int>(p.x), 0, width - 1);
    const int y = std::clamp(height - 1 - static_cast<int>(p.y), 0, height - 1);
    const std::uint8_t* c = &px[(static_cast<std::size_t>(y) * width + x) * 4];
    return {c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, 1};
  }
};

float Luma(eng::Rgba c) { return 0.299f * c.r + 0.587f * c.g + 0.114f * c.b; }

struct Size {
  int width, height;
};

class MenuShots : public ::testing::TestWithParam<Size> {
 protected:
  void SetUp() override {
    if (frontend::testing::XvfbServer::FindXvfb().empty()) GTEST_SKIP() << "Xvfb is not installed";
    std::string error;
    ASSERT_TRUE(xvfb.Start(GetParam().width, GetParam().height, &error)) << error;
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    data = std::filesystem::temp_directory_path() / ("menu-shot-" + std::to_string(::getpid()));
    std::filesystem::remove_all(data);
    std::filesystem::create_directories(data);
  }
  void TearDown() override { std::filesystem::remove_all(data); }

  frontend::testing::XvfbServer xvfb;
  std::filesystem::path data;
};

// The shown element named `name` (its screen rectangle), if any.
bool Bounds(eng::UiWorld& ui, std::string_view name, eng::UiRect& out) {
  for (const auto& item : ui.DrawList())
    if (item.object && item.object->Name() == name && item.layout && item.layout->onScreen) {
      out = item.layout->screenBounds;
      return true;
    }
  return false;
}

bool Overlap(const eng::UiRect& a, const eng::UiRect& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// Everything drawn (outside scrolled lists, which clip their rows) lies inside the window.
void ExpectAllInside(eng::UiWorld& ui, float w, float h, const std::string& what) {
  for (const auto& item : ui.DrawList()) {
    if (!item.layout || !item.layout->onScreen || item.clipped || (!item.image && !item.text)) continue;
    const eng::UiRect& r = item.layout->screenBounds;
    EXPECT_TRUE(r.x >= -1 && r.y >= -1 && r.x + r.width <= w + 1 && r.y + r.height <= h + 1)
        << what << ": '" << item.object->Name() << "' at " << r.x << "," << r.y << " " << r.width << "x" << r.height
        << " is cut off in a " << w << "x" << h << " window";
  }
}

void ExpectApart(eng::UiWorld& ui, std::initializer_list<const char*> names, const std::string& what) {
  std::vector<std::pair<std::string, eng::UiRect>> found;
  for (const char* n : names) {
    eng::UiRect r;
    ASSERT_TRUE(Bounds(ui, n, r)) << what << ": '" << n << "' is not shown";
    found.emplace_back(n, r);
  }
  for (std::size_t i = 0; i < found.size(); ++i)
    for (std::size_t j = i + 1; j < found.size(); ++j)
      EXPECT_FALSE(Overlap(found[i].second, found[j].second))
          << what << ": '" << found[i].first << "' and '" << found[j].first << "' overlap";
}

// Light pixels (letters) inside a rectangle.
int LightPixels(const Shot& shot, const eng::UiRect& r) {
  int n = 0;
  for (int y = static_cast<int>(r.y) + 1; y < r.y + r.height - 1; ++y)
    for (int x = static_cast<int>(r.x) + 1; x < r.x + r.width - 1; ++x)
      if (Luma(shot.At({static_cast<float>(x), static_cast<float>(y)})) > 0.7f) ++n;
  return n;
}

TEST_P(MenuShots, MenusOnlineScreenAndErrorPanelFitTheWindowAndReadWell) {
  const Size size = GetParam();
  const auto shot = [&](const char* name) { return (data / name).string(); };
  const std::filesystem::path script = data / "menus.txt";
  std::ofstream(script) << "consent accept\nwait 2\nscreenshot " << shot("menu.png")
                        << "\nclick Online\nclick Jogar\nwait 1.5\nscreenshot " << shot("online.png")
                        << "\ntype ServerName Praia\nclick Host\nwait 1.5\nscreenshot " << shot("error.png")
                        << "\nquit\n";

  gameapp::GameOptions o;
  o.room = gameapp::RoomChoice::Menu;
  o.scriptFile = script.string();
  o.stepSeconds = 1.0 / 30;
  o.width = size.width;
  o.height = size.height;
  o.dataFolder = data.string();
  o.roomdHost = "127.0.0.1";
  o.roomdPort = 9;  // nothing listens: roomd is down
  o.port = shot::FreeUdpPort();

  std::map<std::string, bool> checked;
  gameapp::GameHooks hooks;
  hooks.AfterScreenshot = [&](eng::Runtime& rt, const std::string& path) {
    eng::Runtime::Scope scope(rt);
    const std::string what = std::filesystem::path(path).filename().string() + " at " +
                             std::to_string(size.width) + "x" + std::to_string(size.height);
    checked[std::filesystem::path(path).filename().string()] = true;
    Shot pic;
    ASSERT_TRUE(pic.Load(path)) << what;
    ASSERT_EQ(pic.width, size.width);
    eng::UiWorld& ui = eng::UiWorld::Of(rt);
    ui.UpdateLayout();
    const float w = static_cast<float>(size.width), h = static_cast<float>(size.height);
    ExpectAllInside(ui, w, h, what);
    eng::UiRect r;

    if (path == shot("menu.png")) {
      ExpectApart(ui, {"Nome", "Offline", "Online", "Jogar", "Sair"}, what);
      ASSERT_TRUE(Bounds(ui, "Jogar", r));
      const eng::Rgba play = pic.At({r.x + r.width * 0.15f, r.Center().y});
      EXPECT_NEAR(play.r, game::menu_style::kAccent.r, 0.08f) << what << ": the main button is bright";
      EXPECT_NEAR(play.g, game::menu_style::kAccent.g, 0.08f) << what;
      EXPECT_NEAR(play.b, game::menu_style::kAccent.b, 0.08f) << what;
    } else if (path == shot("online.png")) {
      ExpectApart(ui, {"SearchBar", "Buscar", "Atualizar", "ListaDeSalas"}, what);
      ExpectApart(ui, {"ServerName", "isPrivate", "RolePlayMode", "PlayerAmount", "Host"}, what);
      ExpectApart(ui, {"LobbyCode", "Entrar"}, what);
      ExpectApart(ui, {"Salas", "CriarSala", "EntrarComCodigo", "Voltar"}, what);
      // The check boxes' labels: light letters on the dark panel.
      for (const char* box : {"isPrivate", "RolePlayMode"}) {
        ASSERT_TRUE(Bounds(ui, box, r));
        eng::UiRect label = r;
        label.x += r.height;  // past the box itself
        label.width -= r.height;
        EXPECT_GT(LightPixels(pic, label), 40) << what << ": the label of " << box << " is legible";
      }
      // The empty list says why.
      ASSERT_TRUE(Bounds(ui, "Carregando", r)) << what;
      EXPECT_GT(LightPixels(pic, r), 100) << what << ": the list's status is written";
    } else if (path == shot("error.png")) {
      game::ServerInstanceManager* m = game::ServerInstanceManager::Instance();
      ASSERT_TRUE(m && m->ErrorShown()) << what;
      EXPECT_EQ(m->ErrorText->GetText().rfind("Não foi possível criar a Sala", 0), 0u) << m->ErrorText->GetText();
      ExpectApart(ui, {"TentarDeNovo", "Fechar"}, what);
      eng::UiRect panel, text;
      ASSERT_TRUE(Bounds(ui, "Panel", panel));
      ASSERT_TRUE(Bounds(ui, "ErrorText", text));
      EXPECT_TRUE(text.x >= panel.x && text.x + text.width <= panel.x + panel.width) << what;
    }
  };

  // The run ends on the error panel it meant to reach (unattended, a room error ends it).
  gameapp::RunGame(o, hooks);
  EXPECT_EQ(checked.size(), 3u) << "every picture was taken";
}

INSTANTIATE_TEST_SUITE_P(SmallAndBig, MenuShots, ::testing::Values(Size{800, 600}, Size{1920, 1080}),
                         [](const auto& info) {
                           return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

}  // namespace
