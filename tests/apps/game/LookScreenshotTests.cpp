// What the front end's features add to a picture, each checked where it shows: a character
// standing on the city's asphalt under the day's sun and sky (the game's own environment),
// with a dark slab leaning against the sky. Drawn under a private Xvfb at 640 x 400.
//   - the sun's shadow darkens the asphalt where the character's shadow falls; with the sun
//     shadows off, the contact shadow darkens the ground at its feet instead;
//   - the asphalt's picture gives the ground grain that a flat colour has not;
//   - with MSAA the slab's slanted edge is smooth (pixels between slab and sky), without it
//     the edge is a staircase;
//   - the sky has the sun's disc and its horizon is the fog's colour.
#include <stb_image.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

#include "Frontend.h"
#include "GlRenderer.h"
#include "XvfbServer.h"
#include "engine/content/Content.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/render/RenderWorld.h"
#include "game/Entities/Human/CharacterTemplate.h"
#include "game/Entities/Rig/AnimatorStateBehaviours.h"
#include "game/Enviroment/City/CitySettings.h"
#include "game/Enviroment/City/CityTextures.h"
#include "game/GameRuntime/WorldScene.h"
#include "game/Misc/CharacterLook.h"

extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace {

constexpr int kWidth = 640, kHeight = 400;

float Luma(eng::Rgba c) { return 0.299f * c.r + 0.587f * c.g + 0.114f * c.b; }

struct Picture {
  int width = 0, height = 0;
  std::vector<std::uint8_t> px;
  eng::Rgba At(int x, int y) const {
    x = std::clamp(x, 0, width - 1);
    y = std::clamp(y, 0, height - 1);
    const std::uint8_t* p = &px[(static_cast<std::size_t>(y) * width + x) * 4];
    return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, 1};
  }
  // Mean brightness of a (2r+1)^2 block and its spread.
  void Block(int x, int y, int r, float& mean, float& spread) const {
    double s = 0, s2 = 0;
    int n = 0;
    for (int dy = -r; dy <= r; ++dy)
      for (int dx = -r; dx <= r; ++dx) {
        const float l = Luma(At(x + dx, y + dy));
        s += l;
        s2 += l * l;
        ++n;
      }
    mean = static_cast<float>(s / n);
    spread = static_cast<float>(std::sqrt(std::max(0.0, s2 / n - (s / n) * (s / n))));
  }
};

class LookScreenshot : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (frontend::testing::XvfbServer::FindXvfb().empty()) return;
    xvfb_ = new frontend::testing::XvfbServer();
    std::string error;
    if (!xvfb_->Start(kWidth, kHeight, &error)) {
      std::fprintf(stderr, "Xvfb: %s\n", error.c_str());
      return;
    }
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    fe_ = new frontend::Frontend({.width = kWidth, .height = kHeight, .title = "look", .vsync = false, .audio = false});
    if (!fe_->Open(&error)) {
      std::fprintf(stderr, "window: %s\n", error.c_str());
      return;
    }
    rt_ = new eng::Runtime(eng::Runtime::Options{.name = "look"});
    eng::Runtime::Scope scope(*rt_);
    rt_->AddSubsystem<eng::PhysicsWorld>();
    game::RegisterCharacterStateBehaviours(*rt_);
    fe_->Attach(*rt_);
    game::BuildEnvironment(*rt_);

    // Asphalt, as the city paints it, four metres a picture.
    const game::CitySettings& city = game::LoadCitySettings(eng::Content());
    game::CityMaterial asphalt{"City/Asphalt", city.Asphalt, 0.3f};
    asphalt.Texture = game::CityTexture::Asphalt;
    auto ground = eng::Material::Create("Lit", "Asphalt");
    ground->SetMainTexture(eng::TextureRef(std::shared_ptr<eng::Texture>(game::CityTextureFor(asphalt))));
    ground->SetMainTextureScale({2.5f, 2.5f});  // the plane's 10 m span in 4 m pictures
    ground->SetFloat("_Smoothness", 0.3f);
    rt_->Build("Ground", [&](eng::GameObject& go) {
      go.GetTransform().SetLocalScale({3, 1, 3});
      go.AddComponent<eng::MeshRenderer>(eng::Mesh::CreatePrimitive(eng::PrimitiveType::Plane), ground);
    });
    // The character, facing the camera.
    const auto content = game::LoadCharacterContent(eng::Content());
    character_ = &rt_->Build("Character", [&](eng::GameObject& root) {
      root.GetTransform().SetRotation(eng::Quat::Euler(0, 180, 0));
      game::BuildCharacterBody(root, content->characters.front(), *content->animation);
      game::AddCharacterLook(root);
    });
    // A dark slab leaning across the sky on the left.
    auto dark = eng::Material::Create("Lit", "Slab");
    dark->SetColor({0.05f, 0.05f, 0.06f, 1});
    slab_ = &rt_->Build("Slab", [&](eng::GameObject& go) {
      go.GetTransform().SetPositionAndRotation({-3.2f, 2.5f, 6}, eng::Quat::Euler(0, 0, 25));
      go.GetTransform().SetLocalScale({0.6f, 7, 0.6f});
      go.AddComponent<eng::MeshRenderer>(eng::Mesh::CreatePrimitive(eng::PrimitiveType::Cube), dark);
    });
    rt_->Build("Main Camera", [&](eng::GameObject& go) {
      go.SetTag("MainCamera");
      go.GetTransform().SetPosition({0.4f, 2.0f, -4.2f});
      go.GetTransform().LookAt({0.4f, 0.9f, 1.5f});
      camera_ = &go.AddComponent<eng::Camera>();
      camera_->SetNearClipPlane(0.1f);
    });
    eng::QualitySettings::Of(*rt_).LoadLevels(eng::Content());
    rt_->StepFrames(5, 1.0f / 30);
  }
  static void TearDownTestSuite() {
    delete fe_;  // detaches from the runtime first
    delete rt_;
    delete xvfb_;
    rt_ = nullptr;
    fe_ = nullptr;
    xvfb_ = nullptr;
  }
  void SetUp() override {
    if (!rt_) GTEST_SKIP() << "no Xvfb or no window";
  }

  // Draws a few frames at quality `level` (changed as asked) and reads the picture back.
  Picture Draw(int level, const std::function<void(eng::QualitySettings&, frontend::RenderFeatures&)>& change,
               const std::string& name) {
    eng::Runtime::Scope scope(*rt_);
    eng::QualitySettings& q = eng::QualitySettings::Of(*rt_);
    q.SetQualityLevel(level);
    q.SetRenderScale(1.0f);
    frontend::RenderFeatures f;
    if (change) change(q, f);
    fe_->Renderer()->SetFeatures(f);
    for (int i = 0; i < 2; ++i) {
      fe_->PollEvents();
      fe_->Draw();
      fe_->Present();
    }
    fe_->Draw();
    stats_ = fe_->LastFrameStats();
    const std::string path = (std::filesystem::current_path() / ("look_" + name + ".png")).string();
    std::string error;
    EXPECT_TRUE(fe_->SaveScreenshot(path, &error)) << error;
    std::printf("screenshot: %s\n", path.c_str());
    Picture pic;
    int n = 0;
    stbi_uc* data = stbi_load(path.c_str(), &pic.width, &pic.height, &n, 4);
    EXPECT_NE(data, nullptr);
    if (data) {
      pic.px.assign(data, data + static_cast<std::size_t>(pic.width) * pic.height * 4);
      stbi_image_free(data);
    }
    fe_->Renderer()->SetFeatures({});
    return pic;
  }
  // A world point's pixel (rows from the top).
  bool Project(eng::Vec3 w, int& x, int& y) const {
    const eng::Vec3 p = camera_->WorldToScreenPoint(w);
    x = static_cast<int>(std::lround(p.x));
    y = kHeight - 1 - static_cast<int>(std::lround(p.y));
    return p.z > 0 && x >= 0 && x < kWidth && y >= 0 && y < kHeight;
  }
  // Where the sun puts the shadow of a point on the ground.
  eng::Vec3 ShadowOnGround(eng::Vec3 p) const {
    const eng::Vec3 d = eng::RenderSettings::Of(*rt_).Sun->Direction();
    return p + d * (p.y / -d.y);
  }

  static frontend::testing::XvfbServer* xvfb_;
  static frontend::Frontend* fe_;
  static eng::Runtime* rt_;
  static eng::GameObject* character_;
  static eng::Camera* camera_;
  static eng::GameObject* slab_;
  frontend::FrameStats stats_;
};
frontend::testing::XvfbServer* LookScreenshot::xvfb_ = nullptr;
frontend::Frontend* LookScreenshot::fe_ = nullptr;
eng::Runtime* LookScreenshot::rt_ = nullptr;
eng::GameObject* LookScreenshot::character_ = nullptr;
eng::Camera* LookScreenshot::camera_ = nullptr;
eng::GameObject* LookScreenshot::slab_ = nullptr;

TEST_F(LookScreenshot, SunShadowAndContactShadowDarkenTheGroundUnderTheCharacter) {
  // The shadow of the character's chest, against the sunlit asphalt a metre and a half to
  // its side (beyond the shadow's reach).
  const eng::Vec3 chest = character_->GetTransform().Position() + eng::Vec3(0, 1.2f, 0);
  const eng::Vec3 shade = ShadowOnGround(chest);
  const eng::Vec3 lit = shade + eng::Vec3(-1.6f, 0, -0.6f);
  int sx, sy, lx, ly;
  ASSERT_TRUE(Project(shade, sx, sy));
  ASSERT_TRUE(Project(lit, lx, ly));
  float shadeLuma, litLuma, spread;
  for (int level : {1, 2}) {
    SCOPED_TRACE(level);
    const Picture pic = Draw(level, nullptr, "sun_shadow_" + std::to_string(level));
    EXPECT_GT(stats_.shadowCascades, 0);
    EXPECT_EQ(stats_.contactShadows, 0) << "no contact shadow where the sun draws one";
    pic.Block(sx, sy, 2, shadeLuma, spread);
    pic.Block(lx, ly, 2, litLuma, spread);
    EXPECT_LT(shadeLuma, litLuma * 0.75f) << "shadow " << shadeLuma << ", lit " << litLuma;
  }
  // Without sun shadows: the same spot is lit, and the patch at the feet is dark.
  const Picture flat = Draw(0, nullptr, "contact_shadow");
  EXPECT_EQ(stats_.shadowCascades, 0);
  EXPECT_EQ(stats_.contactShadows, 1);
  flat.Block(sx, sy, 2, shadeLuma, spread);
  flat.Block(lx, ly, 2, litLuma, spread);
  EXPECT_GT(shadeLuma, litLuma * 0.85f) << "no sun shadow at the lowest level";
  eng::ContactShadow::Footprint f;
  ASSERT_TRUE(character_->GetComponent<eng::ContactShadow>()->ComputeFootprint(f));
  int fx, fy;
  ASSERT_TRUE(Project(f.Center + (f.Forward + f.Right) * 0.45f, fx, fy));  // beside the feet
  float feetLuma;
  flat.Block(fx, fy, 1, feetLuma, spread);
  EXPECT_LT(feetLuma, litLuma * 0.85f) << "feet " << feetLuma << ", ground " << litLuma;
  const Picture none = Draw(0, [](auto&, frontend::RenderFeatures& rf) { rf.contactShadows = false; }, "no_contact");
  float bare;
  none.Block(fx, fy, 1, bare, spread);
  EXPECT_GT(bare, feetLuma + 0.03f) << "the patch is what darkened it";
}

TEST_F(LookScreenshot, TheAsphaltPictureGivesTheGroundGrain) {
  int x, y;
  ASSERT_TRUE(Project({1.8f, 0, 1.0f}, x, y));  // open asphalt, clear of the character's shadow
  float mean, textured, flat;
  const Picture with = Draw(0, nullptr, "asphalt");
  with.Block(x, y, 12, mean, textured);
  const Picture without = Draw(0, [](auto&, frontend::RenderFeatures& rf) { rf.textures = false; }, "asphalt_flat");
  without.Block(x, y, 12, mean, flat);
  std::printf("asphalt brightness spread: %.4f textured, %.4f flat\n", textured, flat);
  EXPECT_GT(textured, 0.008f) << "grain and stones";
  EXPECT_GT(textured, flat * 3);
}

// The sky: the sun's disc where the sun is, blue overhead, and along the horizon the haze in
// exactly the fog's colour, so that fogged distance meets the sky without a seam.
TEST_F(LookScreenshot, TheSkyShowsTheSunAndItsHorizonMeetsTheFog) {
  eng::Transform& cam = camera_->GetTransform();
  const eng::Vec3 eye = cam.Position();
  const eng::Quat rotation = cam.Rotation();
  const eng::Vec3 toSun = -eng::RenderSettings::Of(*rt_).Sun->Direction();
  cam.LookAt(eye + toSun);
  int x, y;
  ASSERT_TRUE(Project(eye + toSun * 100, x, y));
  const Picture sun = Draw(0, nullptr, "sun");
  float disc, spread;
  sun.Block(x, y, 1, disc, spread);
  float around;
  sun.Block(x + kWidth / 4, y, 2, around, spread);
  EXPECT_GT(disc, 0.95f) << "the sun's disc";
  EXPECT_LT(around, disc - 0.15f) << "sky beside it";
  const eng::Rgba blue = sun.At(x + kWidth / 4, y);
  EXPECT_GT(blue.b, blue.r + 0.1f);

  // Looking level, away from the sun: the sky a degree above the horizon is the fog colour.
  cam.SetRotation(eng::Quat::LookRotation({-toSun.x, 0, -toSun.z}));
  const eng::Vec3 flat = eng::Vec3(-toSun.x, 0, -toSun.z).Normalized();
  ASSERT_TRUE(Project(eye + (flat + eng::Vec3(0, 0.02f, 0)) * 500, x, y));
  const Picture level = Draw(0, nullptr, "horizon");
  const eng::Rgba fog = eng::RenderSettings::Of(*rt_).FogColor;
  const eng::Rgba haze = level.At(x, y);
  cam.SetRotation(rotation);
  EXPECT_NEAR(haze.r, fog.r, 0.04f);
  EXPECT_NEAR(haze.g, fog.g, 0.04f);
  EXPECT_NEAR(haze.b, fog.b, 0.04f);
}

TEST_F(LookScreenshot, MsaaSmoothsTheSlabsEdgeAgainstTheSky) {
  // Along rows crossing the slab's slanted edge, count pixels that are neither slab nor sky.
  auto between = [&](const Picture& pic) {
    // Two points on the slab's axis, where it stands against the sky.
    const eng::Transform& t = slab_->GetTransform();
    const eng::Vec3 axis = t.Rotation() * eng::Vec3::Up();
    int x0, y0, x1, y1;
    EXPECT_TRUE(Project(t.Position() + axis * 0.9f, x0, y0));
    EXPECT_TRUE(Project(t.Position() + axis * 1.8f, x1, y1));
    int mixed = 0;
    for (int y = std::min(y0, y1); y <= std::max(y0, y1); ++y) {
      const int xs = y1 == y0 ? x0 : x0 + (x1 - x0) * (y - y0) / (y1 - y0);
      const float slab = Luma(pic.At(xs, y));
      float sky = 0;
      // From the axis (interpolated to this row) rightwards, across the edge into the sky.
      const int xa = y1 == y0 ? x0 : x0 + (x1 - x0) * (y - y0) / (y1 - y0);
      for (int x = xa; x < std::min(kWidth - 1, xa + 40); ++x) sky = std::max(sky, Luma(pic.At(x, y)));
      for (int x = xa; x < std::min(kWidth - 1, xa + 40); ++x) {
        const float l = Luma(pic.At(x, y));
        if (l > slab + 0.15f * (sky - slab) && l < sky - 0.15f * (sky - slab)) ++mixed;
      }
    }
    return mixed;
  };
  const Picture smooth = Draw(2, nullptr, "msaa");
  EXPECT_GT(stats_.samples, 1);
  const int withSamples = between(smooth);
  const Picture jagged = Draw(2, [](eng::QualitySettings& q, auto&) { q.SetAntiAliasing(0); }, "no_msaa");
  EXPECT_EQ(stats_.samples, 0);
  const int without = between(jagged);
  std::printf("edge pixels between slab and sky: %d with samples, %d without\n", withSamples, without);
  EXPECT_GT(withSamples, 10);
  EXPECT_GT(withSamples, without * 3 + 5);
}

}  // namespace
