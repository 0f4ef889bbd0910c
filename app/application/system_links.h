#pragma once
#include <cstdint>

struct SystemModuleLinks;
namespace VX::Player
{
struct PlayerModuleLinks;
}
struct PeripheralsGameLogicSwitches;
struct PeripheralsUiLinks;
class GameLogicModule;

// The system module reads game logic's time scale, the careers' progression and the players
// module's friend counts through their modules' published handles, and the game audio module's
// speaker mode. The controller devices' names have no owner yet: that link stays empty.
void InstallSystemLinks(SystemModuleLinks& links);

// Game logic's local player index from its published state; -1 before it is published. The
// system and players modules both read it.
int32_t GameLogicLocalPlayerIndex();

// The players module's links: game logic's local player index, and the default player name
// (text 260929) from the language manager of game logic's UI managers, none until its texts have
// loaded.
void InstallPlayerLinks(VX::Player::PlayerModuleLinks& links);

// What the peripherals module reads of game logic: the enable bytes of its control groups 0 to 2,
// where they lie, and the controller configuration stored with the profile.
void InstallPeripheralsGameLogicLinks(PeripheralsGameLogicSwitches& switches, GameLogicModule& gameLogic);

// What the peripherals module's button labels read of the UI: the UI string table's texts (the
// default label among them), through game logic's UI managers. No UI table gives the devices'
// display strings yet, so every label is the default one.
void InstallPeripheralsUiLinks(PeripheralsUiLinks& links, GameLogicModule& gameLogic);
