#include "online/gamemanager/messages/replicated_game_records.h"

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
    (void)player;
    (void)game;
}
} // namespace Fenra::GameManager
