/*
 * Carries an operation's outcome back to the title's callback, and undoes the half-made game when
 * the operation is given up. A job may be linked to a game by id, and that id is resolved through
 * the API at each use, so a game that has gone reads as null. Success goes through complete(),
 * while timeout and cancellation go through cancel(), which tells the title first and then leaves
 * or destroys the game.
 */
#include "online/gamemanager/api/game_api_jobs.h"

#include "online/gamemanager/api/game.h"
#include "online/gamemanager/api/game_manager_api.h"

namespace Fenra::GMAPI
{
GameManagerApiJob::GameManagerApiJob(GameManagerApi* api, const FunctorBase& titleCallback)
    : mApi(api), mTitleCallback(titleCallback), mSetupReason(api->getMemoryGroup())
{
}

GameManagerApiJob::~GameManagerApiJob()
{
    // Id 0 means no game was ever linked, so there is no entry to drop.
    if (mGameId != 0)
        mApi->forgetGameJob(mGameId, id);
}

void GameManagerApiJob::execute()
{
    // Parked for a day and never finished: no set-up is coming any more.
    cancel(kErrRpcTimeout);
}

void GameManagerApiJob::complete()
{
    doCallback(0, findGame());
}

bool GameManagerApiJob::isAssociatedWith(const void* object) const
{
    return object != nullptr && (object == associatedObject || object == mTitleCallback.getObject());
}

void GameManagerApiJob::doCallback(uint32_t error, Game* game)
{
    if (game == nullptr)
        return;
    whileRunning([&] { mApi->dispatchGameSetup(game, error, mSetupReason); });
}

void GameManagerApiJob::setGameId(uint32_t gameId)
{
    mGameId = gameId;
    mApi->recordGameJob(gameId, id);
}

Game* GameManagerApiJob::findGame() const
{
    return mGameId != 0 ? mApi->getGame(mGameId) : nullptr;
}

void JoinGameJob::cancel(uint32_t error)
{
    doCallback(error, findGame());
    // Looked up again because the title's callback has just run and may have removed the game; a
    // pointer taken before it could dangle.
    if (Game* game = findGame(); game != nullptr)
        game->leaveGame(GameCallback());
}

void JoinGameJob::doCallback(uint32_t error, Game* game)
{
    // A caller may pass null although a game is linked; the title then still gets that game.
    if (game == nullptr)
        game = findGame();
    whileRunning([&] { JoinGameCallback::from(mTitleCallback)(error, id, game, ""); });
}

void CreateGameJob::cancel(uint32_t error)
{
    doCallback(error, findGame());
    if (Game* game = findGame(); game != nullptr)
        game->destroyGame(GameManager::HOST_LEAVING, GameCallback());
}

void CreateGameJob::doCallback(uint32_t error, Game* game)
{
    if (game == nullptr)
        game = findGame();
    whileRunning([&] { CreateGameCallback::from(mTitleCallback)(error, id, game); });
}

void GameSetupJob::cancel(uint32_t error)
{
    doCallback(error, findGame());
    Game* game = findGame();
    if (game == nullptr)
        return;
    // Without a dataless context, or with one for anything but a creation, the game is treated as
    // another's and only left.
    const GameManager::DatalessSetupContext* dataless = mSetupReason.getDatalessSetupContext();
    if (dataless != nullptr && dataless->getSetupContext() == GameManager::CREATE_GAME_SETUP_CONTEXT)
        game->destroyGame(GameManager::HOST_LEAVING, GameCallback());
    else
        game->leaveGame(GameCallback());
}

void MatchmakingJob::doCallback(uint32_t error, Game*)
{
    MatchmakingCallback::from(mTitleCallback)(error, id, nullptr, "");
}

void GameBrowserListJob::doCallback(uint32_t error, Game*)
{
    whileRunning([&] { GameBrowserListCallback::from(mTitleCallback)(error, id, nullptr, ""); });
}
} // namespace Fenra::GMAPI
