#pragma once
#include <cstdint>

struct SystemModuleLinks;
namespace VX::Player
{
struct PlayerModuleLinks;
}
struct PeripheralsGameLogicSwitches;
class GameLogicModule;

// The system module reads game logic's time scale through the game-logic module's published
// state. The progression readers, the game audio module's speaker mode, the controller devices
// and the friend counts have no owner yet: their links stay empty and answer 0.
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
