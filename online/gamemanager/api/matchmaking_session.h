#pragma once
#include <cstdint>

#include "online/client/core/memory_groups.h"

// One running matchmaking session: the service's id for it, how well the game it ended with
// fits, and whether the title asked to stop it. The API makes it from the start reply and ends
// it when the service reports a game or a failure.
namespace Fenra::GMAPI
{
class GameManagerApi;

enum MatchmakingResult : uint32_t
{
    SUCCESS_CREATED_GAME = 0,
    SUCCESS_JOINED_NEW_GAME = 1,
    SUCCESS_JOINED_EXISTING_GAME = 2,
    SESSION_TIMED_OUT = 3,
    SESSION_CANCELED = 4,
    SESSION_TERMINATED = 5,
    SESSION_ERROR_GAME_SETUP_FAILED = 6,
};

class MatchmakingSession
{
public:
    MatchmakingSession(GameManagerApi* api, uint32_t sessionId, MemoryGroup group);
    MatchmakingSession(const MatchmakingSession&) = delete;
    MatchmakingSession& operator=(const MatchmakingSession&) = delete;

    // Asks the service to stop the session; once it has ended nothing is sent.
    void cancel();
    // The outcome: the scores as the service gave them, the fit as a percentage (100 when
    // nothing could fit better).
    void setResult(uint32_t fitScore, uint32_t maxFitScore, uint32_t result);
    // The outcome without new scores.
    void setResultOnly(uint32_t result);

    uint32_t getSessionId() const { return mSessionId; }
    GameManagerApi* getApi() const { return mApi; }
    uint32_t getFitScore() const { return mFitScore; }
    uint32_t getMaxFitScore() const { return mMaxFitScore; }
    float getFitPercent() const { return mFitPercent; }
    uint32_t getResult() const { return mResult; }
    MemoryGroup getMemoryGroup() const { return mMemoryGroup; }
    bool isFinished() const { return mFinished; }
    bool isCancelRequested() const { return mCancelRequested; }

private:
    uint32_t mSessionId;
    GameManagerApi* mApi;
    uint32_t mFitScore = 0;
    uint32_t mMaxFitScore = 0;
    float mFitPercent = 0.0f;
    // Given by the outcome before anything reads it.
    uint32_t mResult = SESSION_TERMINATED;
    MemoryGroup mMemoryGroup;
    bool mFinished = false;
    bool mCancelRequested = false;
};
} // namespace Fenra::GMAPI
