// The car radio across peers: the driver's song reaches every peer, each downloads it from
// a local server and plays it near the car; the server takes songs only from the car's
// owner and only http(s) addresses; a newer song cancels one still downloading.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioDecode.h"
#include "engine/audio/AudioSource.h"
#include "game/Vehicles/EletricSystem/Radio/MusicSystem.h"
#include "game/Vehicles/Vehicle/Car/Car.h"
#include "game/Vehicles/Vehicle/VehicleOption.h"
#include "tests/game/support/LocalWebServer.h"
#include "tests/game/support/VehicleRoom.h"

namespace game::test {
namespace {

// Builds a sine tone as WAV file bytes, held in a string so the web server can hand it out as a
// response body. The tests recognise a song by its length, so songs that must be told apart need
// different values for `seconds`.
std::string Wav(float seconds, float hz) {
  const auto bytes = eng::EncodeWav(*eng::AudioClip::Sine("song", hz, seconds, 8000));
  return std::string(bytes.begin(), bytes.end());
}

TEST(MusicSystemTest, TakesOnlyWebAddresses) {
  struct Case {
    std::string uri;
    bool ok;
  } cases[] = {
      {"http://127.0.0.1:8080/a.ogg", true}, {"https://musicas.example/samba.wav", true},
      {"null", false},                        {"", false},
      {"ftp://musicas.example/a.ogg", false}, {"file:///etc/passwd", false},
      {"http://", false},                     {"http://a b/c.ogg", false},
      {"javascript:alert(1)", false},         {"https://x/" + std::string(600, 'a'), false},
  };
  // The last case has a valid scheme and host but runs to 610 characters (10 + 600), so its length
  // alone must get it refused. The address is printed on failure because the loop shares one
  // expectation.
  for (const Case& c : cases) EXPECT_EQ(MusicSystem::IsSongAddress(c.uri), c.ok) << c.uri;
}

class MusicSystemRoomTest : public VehicleRoom {
 protected:
  // Steps until `done`, giving the download threads real time too.
  bool StepUntilReal(const std::function<bool()>& done, double seconds = 10) {
    // The limit is wall-clock time, since downloads do not follow the simulated frames. `done` is
    // tested before the deadline, so a condition that already holds returns true without a step.
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      Step();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  // Each test gets its own fixture object, so the hit counts and answers start fresh.
  LocalWebServer web_;
};

TEST_F(MusicSystemRoomTest, TheDriversSongPlaysForEveryoneNearTheCar) {
  StartRoom(2);
  const std::uint64_t car = SpawnCar("Jequitiba", Client(1).Id(), {0, 0, -200});
  for (Peer* p : {&Host(), &Client(1), &Client(2)}) SpawnCharacter(p->Id(), {4, 0, -200});
  Settle();
  // Set up before the refused requests below, so that zero hits means no peer asked, not that the
  // song was missing.
  web_.Answer("/samba.wav", 200, Wav(0.5f, 440));
  MusicSystem* mine = Client(1).Find<MusicSystem>(car);
  ASSERT_NE(mine, nullptr);
  EXPECT_EQ(mine->NV_CurrentSong.Value(), MusicSystem::kNoSong);
  EXPECT_EQ(mine->GetGameObject().GetComponent<VehicleOption>()->label, "Rádio");

  // Someone else's request and addresses the radio does not fetch change nothing.
  On(Client(2), [&] { Client(2).Find<MusicSystem>(car)->SetSongServerRpc(eng::FixedString512(web_.Url("/samba.wav")), 1); });
  // These come from the car's owner, so only the address can be the reason for refusal; the
  // request above had a good address but the wrong sender.
  for (const char* bad : {"null", "file:///etc/passwd", "ftp://127.0.0.1/samba.wav"})
    On(Client(1), [&] { mine->SetSongServerRpc(eng::FixedString512(bad), 1); });
  // Nothing happening cannot be waited for with a condition, so a fixed second is given for a
  // wrong change to show up.
  StepSeconds(1);
  EXPECT_EQ(Host().Find<MusicSystem>(car)->NV_CurrentSong.Value(), MusicSystem::kNoSong);
  EXPECT_EQ(web_.Hits("/samba.wav"), 0);

  On(Client(1), [&] { mine->SetSongServerRpc(eng::FixedString512(web_.Url("/samba.wav")), 0.7f); });
  for (Peer* p : {&Host(), &Client(1), &Client(2)}) {
    SCOPED_TRACE(p->rt->Name());
    MusicSystem* radio = p->Find<MusicSystem>(car);
    ASSERT_TRUE(StepUntilReal([&] { return radio->clip != nullptr; }));
    EXPECT_NEAR(radio->clip->Length(), 0.5f, 0.01f);
    EXPECT_TRUE(radio->SongOutput->IsPlaying());
    EXPECT_NEAR(radio->SongOutput->Volume(), 0.7f, 1e-4f);
  }
  // One download for each of the three peers; a higher count would mean a repeated fetch.
  EXPECT_EQ(web_.Hits("/samba.wav"), 3);
  // The driver stops it: silence everywhere.
  On(Client(1), [&] { mine->SetSongServerRpc(eng::FixedString512(""), 0); });
  MusicSystem* seen = Client(2).Find<MusicSystem>(car);
  ASSERT_TRUE(StepUntilReal([&] { return seen->NV_CurrentSong.Value() == MusicSystem::kNoSong; }));
  EXPECT_EQ(seen->clip, nullptr);
  EXPECT_FALSE(seen->SongOutput->IsPlaying());
}

TEST_F(MusicSystemRoomTest, ANewerSongCancelsTheOneStillDownloading) {
  StartRoom(1);
  const std::uint64_t car = SpawnCar("Jequitiba", Client(1).Id(), {0, 0, -200});
  SpawnCharacter(Client(1).Id(), {4, 0, -200});
  Settle();
  web_.Answer("/old.wav", 200, Wav(0.5f, 300));
  web_.Answer("/new.wav", 200, Wav(0.25f, 600));
  MusicSystem* mine = Client(1).Find<MusicSystem>(car);
  // Held before the first request, so the old song cannot finish before the newer one replaces it.
  web_.Hold(true);
  On(Client(1), [&] { mine->SetSongServerRpc(eng::FixedString512(web_.Url("/old.wav")), 1); });
  // Without this wait the second request could arrive before any download had begun, and there
  // would be nothing to cancel.
  ASSERT_TRUE(StepUntilReal([&] { return mine->Downloading(); }));
  On(Client(1), [&] { mine->SetSongServerRpc(eng::FixedString512(web_.Url("/new.wav")), 1); });
  ASSERT_TRUE(StepUntilReal([&] { return mine->NV_CurrentSong.Value() == web_.Url("/new.wav"); }));
  // Released only once the client has the new address, so both answers become free when the old
  // song is already outdated.
  web_.Hold(false);
  ASSERT_TRUE(StepUntilReal([&] { return mine->clip != nullptr; }));
  EXPECT_NEAR(mine->clip->Length(), 0.25f, 0.01f);
  // Thirty more steps give a late result from the old song the chance to overwrite the clip; its
  // length would then read 0.5 instead of 0.25.
  Step(30);
  EXPECT_NEAR(mine->clip->Length(), 0.25f, 0.01f);  // the old one never lands

  // A song that cannot be fetched leaves no clip and says so.
  int errors = 0;
  // Subscribed before the request, so the failure cannot come unnoticed.
  mine->OnErrorOcurredOnWebRequest.Add([&] { ++errors; });
  On(Client(1), [&] { mine->SetSongServerRpc(eng::FixedString512(UnusedLocalUrl("/none.wav")), 1); });
  ASSERT_TRUE(StepUntilReal([&] { return errors > 0; }));
  // The clip from the previous song was still set before this request, so null shows that it was
  // dropped as well.
  EXPECT_EQ(mine->clip, nullptr);
  EXPECT_FALSE(mine->LastError().empty());
}

}  // namespace
}  // namespace game::test
