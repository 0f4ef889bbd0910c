#pragma once
// What the game asks of matchmaking and of a game browser list: the criteria every search and
// list carries, and the game a search creates when it finds none.
#include <cstdint>

#include "online/client/messages/network_topology.h"
#include "online/client/tdf/tdf_collections.h"
#include "online/gamemanager/api/game_api_jobs.h"

namespace Fenra::GameManager
{
class MatchmakingCriteriaData;
}
namespace Fenra::GMAPI
{
class GameManagerApi;
class MatchmakingParameters;
} // namespace Fenra::GMAPI

namespace GameMatchmaking
{
// The longest a session searches before it ends, in milliseconds.
constexpr uint32_t kSessionMilliseconds = 20000;
// The largest and smallest game the game size rule asks for.
constexpr uint16_t kLargestGame = 8;
constexpr uint16_t kSmallestGame = 1;
// Game settings bits every game a search creates carries, beside the defaults.
constexpr uint32_t kCreatedGameSettings = 0x1F;

// Ranked games abstained from, the game size rule for `gameSize`, any host balance, host
// viability, and the exact playlist and car tier when the game attributes name them.
void fillMatchmakingCriteria(Fenra::GameManager::MatchmakingCriteriaData& criteria,
                             const Fenra::TdfStringMap& gameAttributes, uint16_t gameSize);
// The whole search: its duration, criteria, this player's attributes and the game it creates
// (named after the player, peer-to-peer voice, in `topology`). False when a map could not be
// copied.
bool fillMatchmakingParameters(Fenra::GMAPI::MatchmakingParameters& parameters,
                               const Fenra::TdfStringMap& gameAttributes, const Fenra::TdfStringMap& playerAttributes,
                               uint16_t gameSize, const char* personaName, Fenra::GameNetworkTopology topology);
// Fills the parameters and starts the search; the job id of the start, 0 when the parameters
// could not be filled.
uint32_t startGameMatchmaking(Fenra::GMAPI::GameManagerApi& api, const Fenra::TdfStringMap& gameAttributes,
                              const Fenra::TdfStringMap& playerAttributes, uint16_t gameSize,
                              const char* personaName, Fenra::GameNetworkTopology topology,
                              const Fenra::GMAPI::MatchmakingCallback& callback);
} // namespace GameMatchmaking
