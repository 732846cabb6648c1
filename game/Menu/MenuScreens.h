#pragma once
// The menu scene's screens and the in-room screens, built on the UI model (the desktop
// client draws them; headless runs simply have none drawn), all in the shared menu look
// (MenuStyle.h) on canvases that fit any window:
//  - main menu: the player's name, the play-mode choice (offline or online), play, the
//    settings screen (Settings/SettingsScreen.h) and exit;
//  - offline panel: free mode or role-play mode;
//  - online-play screen: room list with search and paging, room creation, join by code;
//  - in-room (InRoomScreens.cpp): exit, the room's join code, the players present, in the
//    top corners where the on-foot controls are not.
#include "engine/core/Object.h"
#include "engine/ui/InputField.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Slider.h"

namespace eng {
class Runtime;
}  // namespace eng

namespace game {

class Exit;
class GameModeManager;
class MenuManager;
class MultiplayerMenuManager;
class PlayerListController;
class PlayManager;
class SetRoomCodeInText;
class SetUsername;
class SettingsMenu;

// Registers the room entry ("ServerCell") and player entry ("PlayerEntry") templates.
void RegisterMenuTemplates(eng::Runtime& rt);

struct MenuScreens {
  MenuManager* menu = nullptr;
  SetUsername* username = nullptr;
  GameModeManager* gameMode = nullptr;
  // The two sides of the play-mode choice ("Offline", "Online"); the chosen one is bright.
  eng::Button* offlineChoice = nullptr;
  eng::Button* onlineChoice = nullptr;
  PlayManager* play = nullptr;
  eng::GameObject* offlinePanel = nullptr;
  eng::Button* offlineFree = nullptr;
  eng::Button* offlineRoleplay = nullptr;
  eng::GameObject* multiplayerScreen = nullptr;
  MultiplayerMenuManager* multiplayer = nullptr;
  eng::ScrollRect* roomList = nullptr;
  eng::InputField* searchBar = nullptr;
  eng::Button* searchButton = nullptr;
  eng::InputField* roomName = nullptr;
  eng::Toggle* privateRoom = nullptr;
  eng::Toggle* roleplay = nullptr;
  eng::Slider* capacity = nullptr;
  eng::Button* hostButton = nullptr;
  eng::InputField* joinCode = nullptr;
  eng::Button* joinButton = nullptr;
  eng::Text* roomListStatus = nullptr;
  // The settings screen (hidden until its button is clicked).
  eng::GameObject* settingsScreen = nullptr;
  eng::Button* settingsButton = nullptr;
  SettingsMenu* settings = nullptr;
};

// The menu scene's objects (templates included); call from the menu scene's builder.
MenuScreens BuildMenuScene(eng::Runtime& rt);

struct RoomScreens {
  Exit* exit = nullptr;
  eng::Button* exitButton = nullptr;
  eng::GameObject* codePanel = nullptr;
  SetRoomCodeInText* roomCode = nullptr;
  eng::GameObject* playersPanel = nullptr;
  PlayerListController* players = nullptr;
};

// The in-room screens (templates included); call from the world scene's builder.
RoomScreens BuildRoomScreens(eng::Runtime& rt);

}  // namespace game
