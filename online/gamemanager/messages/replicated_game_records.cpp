#include "online/gamemanager/messages/replicated_game_records.h"
#include "online/gamemanager/messages/game_browser_messages.h"
#include "online/gamemanager/messages/matchmaking_session_messages.h"

#include "online/client/tdf/tdf_registration.h"

namespace Fenra::GameManager
{
void RegisterGameManagerStartupClasses()
{
    // Function-local statics: made once, in this order, and unregistered at exit in reverse.
    static TdfRegistration player("Fenra::GameManager::ReplicatedGamePlayer", &ReplicatedGamePlayer::createTdf,
                                  ReplicatedGamePlayer::TDF_ID);
    static TdfRegistration game("Fenra::GameManager::ReplicatedGameData", &ReplicatedGameData::createTdf,
                                ReplicatedGameData::TDF_ID);
    static TdfRegistration matchmakingCount("Fenra::GameManager::NumOfMatchmakingResponse",
                                            &NumOfMatchmakingResponse::createTdf, NumOfMatchmakingResponse::TDF_ID);
    static TdfRegistration census("Fenra::GameManager::GameManagerCensusData", &GameManagerCensusData::createTdf,
                                  GameManagerCensusData::TDF_ID);
    static TdfRegistration playerSessionCount("Fenra::GameManager::NumOfPlayerSessionsResponse",
                                              &NumOfPlayerSessionsResponse::createTdf,
                                              NumOfPlayerSessionsResponse::TDF_ID);
    (void)player;
    (void)game;
    (void)matchmakingCount;
    (void)census;
    (void)playerSessionCount;
}
} // namespace Fenra::GameManager
