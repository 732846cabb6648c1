// Scripts of scripted play are checked line by line before anything runs, and the players'
// report line reads back as it was written.
#include <gtest/gtest.h>

#include "game/GameRuntime/RoomReport.h"
#include "game/GameRuntime/ScriptedPlay.h"

namespace game {
namespace {

// Feeds whole texts to ParseScript, which either fills a list of steps with command, arguments and
// source line, or fails with an error that names the line. The report case sends character records
// through FormatCharacters and back through ParseCharacters, then tries lines the parser must
// reject. Both halves work on plain strings and need no runtime.
TEST(ScriptParse, AWholeScriptWithCommentsAndBlankLines) {
  std::vector<ScriptStep> steps;
  std::string error;
  ASSERT_TRUE(ParseScript("# walk a bit\nconsent accept\n\nroom join AB12CD  # by code\nwaitplayer\n"
                          "hold W 2\nhold W+D 1\nstick 0.5 -1 1\ntype ServerName Minha Sala\nscreenshot /tmp/x.png\nlook 300 -40 1\n"
                          "rightclick\nwalkto 69 102.8 30\nquit\n",
                          steps, error))
      << error;
  ASSERT_EQ(steps.size(), 12u);
  EXPECT_EQ(steps[1].command, "room");
  EXPECT_EQ(steps[1].args, (std::vector<std::string>{"join", "AB12CD"}));
  EXPECT_EQ(steps[1].line, 4);
  // Arguments are split at spaces and not rejoined, so "ServerName Minha Sala" gives three.
  EXPECT_EQ(steps[6].args.size(), 3u);
}

TEST(ScriptParse, BadLinesNameTheirLine) {
  const char* bad[] = {"voar", "consent talvez", "room", "room offline extra", "room create", "hold W",
                       "hold Tecla 1", "hold W -1", "hold W+ 1", "hold +D 1", "hold W+Tecla 1", "wait x", "stick 1 1", "stick a b c", "click", "quit now",
                       "wait nan", "look 1 1", "look a 0 1", "look 10 0 -1", "rightclick 2",
                       "walkto 1 2", "walkto x 0 5", "walkto 0 0 -1", "walkto 0 0 nan",
                       "leftclick 1", "turnto", "turnto -1", "turnto x", "wheel 1", "wheel a 0", "waitdead 3"};
  for (const char* line : bad) {
    std::vector<ScriptStep> steps;
    std::string error;
    EXPECT_FALSE(ParseScript(std::string("waitplayer\n") + line, steps, error)) << line;
    EXPECT_NE(error.find("linha 2"), std::string::npos) << line << ": " << error;
  }
}

TEST(RoomReport, ALineReadsBackAsWritten) {
  // The first record leaves the vehicle out and expects 0 back; the others check that a seat
  // survives both with and without the "mine" mark.
  const std::vector<CharacterReport> players = {{2, 0, {-0.5f, 0.15f, 8}, false, 0.25f},
                                                {7, 3, {10.25f, 0, -20.5f}, true, 1, 12},
                                                {9, 1, {1, 2, 3}, false, 0.5f, 40}};
  const std::string line = FormatCharacters(players);
  auto back = ParseCharacters(line);
  ASSERT_TRUE(back) << line;
  ASSERT_EQ(back->size(), 3u);
  EXPECT_EQ((*back)[0].vehicle, 0u);
  EXPECT_EQ((*back)[1].vehicle, 12u) << "seated in vehicle 12";
  EXPECT_EQ((*back)[2].vehicle, 40u);
  EXPECT_FALSE((*back)[2].mine);
  EXPECT_EQ((*back)[1].id, 7u);
  EXPECT_EQ((*back)[1].owner, 3u);
  EXPECT_TRUE((*back)[1].mine);
  EXPECT_FALSE((*back)[0].mine);
  // The values pass through decimal text, hence a tolerance instead of an exact comparison.
  EXPECT_NEAR((*back)[1].position.z, -20.5f, 0.01f);
  EXPECT_NEAR((*back)[0].health, 0.25f, 0.01f);
  // Zero players is a valid report and must stay distinct from a failed parse.
  EXPECT_TRUE(ParseCharacters("jogadores: 0"));
  EXPECT_FALSE(ParseCharacters("jogadores: 2 | 1@0 (0, 0, 0) vida 1")) << "a count that does not match";
  EXPECT_FALSE(ParseCharacters("outra coisa"));
  EXPECT_FALSE(ParseCharacters("jogadores: 1 | 1@0 (0, 0, 0) vida 1 em")) << "a seat with no vehicle";
}

}  // namespace
}  // namespace game
