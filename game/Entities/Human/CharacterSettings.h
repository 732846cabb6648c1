#pragma once
// The tunable values of a character template, as content/characters/<name>.json gives them.
// Every field has the default shown; a file names only what it changes, and an unknown or
// out-of-range field is an error naming the file and the field.
#include <map>
#include <string>
#include <vector>

#include "engine/content/ContentReader.h"

namespace eng {
class Content;
}

namespace game {

struct CharacterSettings {
  std::string name;                     // the template's name ("Character")
  std::string skeleton = "Humanoid";    // content/anim/skeletons
  std::string controller = "Character"; // content/anim/controllers

  // Walking body.
  float height = 1.8f;
  float radius = 0.3f;
  float maxStepHeight = 0.3f;
  float mass = 70.0f;

  // A vehicle faster than the walker's own speed times this knocks the character over.
  float impactResistanceMultiplier = 1.0f;

  // Needs (role-play mode): seconds a full bar lasts.
  float timeToZeroHunger = 1920.0f;
  float timeToZeroThirst = 1440.0f;

  // What the camera follows: a target this high above the feet, at this distance.
  float cameraTargetHeight = 1.5f;
  float cameraDistance = 3.5f;

  // Ragdoll bodies: their friction and bounce, and each bone's damage multiplier when shot.
  float ragdollFriction = 0.8f;
  float ragdollBounciness = 0.0f;
  std::map<std::string, float> hitboxDamage;  // bone name -> multiplier (others 1)

  // How far the head may turn from the animated pose towards a seat's look target.
  float headAimMaxAngle = 80.0f;

  // Minimap pictures and the name plate's template.
  std::string ownerIcon = "icon:player";
  std::string otherIcon = "icon:otherPlayer";
  std::string namePlate = "NamePlate";
};

CharacterSettings LoadCharacterSettings(const eng::ContentReader& r);
// Every file of content/characters, in name order; an empty folder is an error.
std::vector<CharacterSettings> LoadAllCharacterSettings(const eng::Content& content);

}  // namespace game
