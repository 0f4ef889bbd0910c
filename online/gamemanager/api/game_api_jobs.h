#pragma once
#include <cstdint>

#include "online/client/core/functor.h"
#include "online/client/core/job_scheduler.h"
#include "online/gamemanager/messages/game_browser_messages.h"
#include "online/gamemanager/messages/game_notification_messages.h"
#include "online/gamemanager/messages/matchmaking_config_messages.h"

// The jobs that stand for the API's long operations: each holds the title's callback until the
// game it waits for is set up (complete), or the operation is given up (cancel). They are parked
// in the hub's scheduler for a day, owned by the API.
namespace Fenra::GMAPI
{
class Game;
class GameBrowserList;
class GameManagerApi;
class MatchmakingSession;

// (error, job id, game); the joins and resets add the error text.
using CreateGameCallback = Functor<uint32_t, uint32_t, Game*>;
using JoinGameCallback = Functor<uint32_t, uint32_t, Game*, const char*>;
// (error, job id, list or null, error text).
using GameBrowserListCallback = Functor<uint32_t, uint32_t, GameBrowserList*, const char*>;
// (error, job id, the games' data or null).
using UsersGamesCallback = Functor<uint32_t, uint32_t, const GameManager::GameBrowserDataList*>;
// (error, job id, session or null, the service's reason for refusing the criteria or "").
using MatchmakingCallback = Functor<uint32_t, uint32_t, MatchmakingSession*, const char*>;
using MatchmakingConfigCallback = Functor<const GameManager::GetMatchmakingConfigResponse*, uint32_t, uint32_t>;

class GameManagerApiJob : public FenraJob
{
public:
    GameManagerApiJob(GameManagerApi* api, const FunctorBase& titleCallback);
    // Drops the game's entry while it still names this job.
    ~GameManagerApiJob() override;

    // The scheduler runs a job only when its day has passed: the operation timed out.
    void execute() override;
    // The operation succeeded: the callback hears 0 and the game.
    void complete();
    void cancel(uint32_t error) override = 0;
    bool isAssociatedWith(const void* object) const override;
    // Hands (game, error, set-up reason) to the API's game-setup dispatch when there is a game.
    virtual void doCallback(uint32_t error, Game* game);

    // Records the game and links it to this job in the API.
    void setGameId(uint32_t gameId);
    uint32_t getGameId() const { return mGameId; }
    GameManager::GameSetupReason& getSetupReason() { return mSetupReason; }
    const FunctorBase& getTitleCallback() const { return mTitleCallback; }

protected:
    // The game of mGameId, null when there is none.
    Game* findGame() const;
    // Runs the call with the running flag set, so that cancelling or removing the job from
    // inside it leaves the job alone.
    template <class Call> void whileRunning(Call&& call)
    {
        const bool was = executing;
        executing = true;
        call();
        executing = was;
    }

    GameManagerApi* mApi;
    FunctorBase mTitleCallback;
    uint32_t mGameId = 0;
    GameManager::GameSetupReason mSetupReason;
};

// Joins and dedicated-server resets: a cancel leaves the game.
class JoinGameJob final : public GameManagerApiJob
{
public:
    using GameManagerApiJob::GameManagerApiJob;
    void cancel(uint32_t error) override;
    void doCallback(uint32_t error, Game* game) override;
};

// Creations: a cancel destroys the game on the service.
class CreateGameJob final : public GameManagerApiJob
{
public:
    using GameManagerApiJob::GameManagerApiJob;
    void cancel(uint32_t error) override;
    void doCallback(uint32_t error, Game* game) override;
};

// Games the service set up on its own: a cancel destroys a game the local user created, and
// leaves any other.
class GameSetupJob final : public GameManagerApiJob
{
public:
    using GameManagerApiJob::GameManagerApiJob;
    void cancel(uint32_t error) override;
};

class MatchmakingJob final : public GameManagerApiJob
{
public:
    using GameManagerApiJob::GameManagerApiJob;
    void cancel(uint32_t error) override { doCallback(error, findGame()); }
    void doCallback(uint32_t error, Game* game) override;
};

class GameBrowserListJob final : public GameManagerApiJob
{
public:
    using GameManagerApiJob::GameManagerApiJob;
    void cancel(uint32_t error) override { doCallback(error, findGame()); }
    void doCallback(uint32_t error, Game* game) override;
};
} // namespace Fenra::GMAPI
