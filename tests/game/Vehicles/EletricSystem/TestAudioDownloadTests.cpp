// The web stream check says honestly that this build has no web streams.
#include <gtest/gtest.h>

#include "engine/audio/AudioDownload.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Runtime.h"
#include "game/Vehicles/EletricSystem/Radio/TestAudioDownload.h"

namespace game {
namespace {

TEST(TestAudioDownloadTest, ReportsTheStreamUnavailableAndPlaysNothing) {
  eng::Runtime rt;
  eng::Runtime::Scope scope(rt);
  TestAudioDownload* t = nullptr;
  rt.Build("Stream", [&](eng::GameObject& go) {
    go.AddComponent<eng::AudioSource>();
    t = &go.AddComponent<TestAudioDownload>();
    t->url = "http://127.0.0.1:9/play?id=1";
  });
  rt.StepFrames(3, 1.0f / 60);
  EXPECT_TRUE(t->Unavailable());
  EXPECT_FALSE(t->Playing());
  EXPECT_EQ(t->Error(), eng::kWebStreamUnavailable);
  EXPECT_FALSE(t->source->IsPlaying());
}

}  // namespace
}  // namespace game
