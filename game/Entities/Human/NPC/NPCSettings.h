#pragma once
// The tunable values of the world's NPCs, as content/npc/pedestrians.json and
// content/npc/passengers.json give them: how many pedestrians walk the city and how, the
// colours they are dressed in (until clothing brings real clothes), and the taxi job's
// passengers (each a template named after the person). An unknown or out-of-range field is
// an error naming the file and the field.
#include <string>
#include <vector>

#include "engine/core/Math.h"

namespace eng {
class Content;
class ContentReader;
}  // namespace eng

namespace game {

// The colours of one body: skin, shirt, trousers.
struct NPCColors {
  eng::Rgba skin, shirt, trousers;
};

struct PedestrianSettings {
  std::string character = "Character";  // the body's settings (content/characters)
  int count = 200;                      // pedestrians in a room
  int spawnPerFrame = 10;               // the host spawns them a few per frame
  // Walking: the stick's length (0.5 walks), how near a node counts as reached, and how long
  // without headway before moving on to the next node.
  float walkInput = 0.5f;
  float arriveRadius = 1.5f;
  float stuckSeconds = 6.0f;
  // Far from every player a pedestrian sleeps: no animation, no body, it glides along its
  // loop at glideSpeed. It wakes within wakeRadius of a player's character and sleeps again
  // beyond sleepRadius (more than the host's visibility radius, so no client ever sees a
  // sleeping one).
  float wakeRadius = 90.0f;
  float sleepRadius = 110.0f;
  float glideSpeed = 1.3f;
  // Its hit bodies (shots, being thrown) are kept on only within this distance of a peer's
  // own player, and while it is thrown.
  float hitBodyRadius = 40.0f;
  // Dress colours, each drawn from its list by the pedestrian's network id.
  std::vector<eng::Rgba> skins, shirts, trousers;

  NPCColors ColorsFor(std::uint64_t id) const;
};

struct PassengerSettings {
  std::string name;  // the template's name: the passenger's name as the taxi app shows it
  NPCColors colors;
};

struct NPCContent {
  PedestrianSettings pedestrians;
  std::vector<PassengerSettings> passengers;
};

PedestrianSettings LoadPedestrianSettings(const eng::ContentReader& r);
std::vector<PassengerSettings> LoadPassengerSettings(const eng::ContentReader& r);
// Both files of content/npc.
NPCContent LoadNPCContent(const eng::Content& content);

}  // namespace game
