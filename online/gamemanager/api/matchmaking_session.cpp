/*
 * Carries a matchmaking session from the title's start call to its recorded outcome.
 * startMatchmaking checks the adapter and the ping sites, fills the request and parks a job whose
 * id travels with it; onStartMatchmakingReply uses that id to find the title's callback again, and
 * makes the session or passes the refusal on. Failures found before sending are scheduled as a
 * callback, so the title first gets the job id and then hears the error under it.
 */
#include "online/gamemanager/api/matchmaking_session.h"

#include <new>

#include "online/client/core/fenra_hub.h"
#include "online/gamemanager/api/game_manager_api.h"
#include "online/gamemanager/api/game_parameters.h"
#include "online/gamemanager/component/gamemanager_component.h"
#include "online/client/core/registered_callback_job.h"

namespace Fenra::GMAPI
{
MatchmakingSession::MatchmakingSession(GameManagerApi* api, uint32_t sessionId, MemoryGroup group)
    : mSessionId(sessionId), mApi(api), mMemoryGroup(group)
{
}

void MatchmakingSession::cancel()
{
    // Set before the early return, so a finished session still records that a cancel was asked
    // for. The flag does not stop a repeat: a second cancel of a running session sends a second
    // request.
    mCancelRequested = true;
    if (mFinished || mApi->getComponent() == nullptr)
        return;
    GameManager::CancelMatchmakingRequest request(0x81);
    request.setSessionId(mSessionId);
    mApi->getComponent()->cancelMatchmaking(nullptr, &request, GameManager::PlainJob::Callback(), 0,
                                            kApiRequestTimeoutMs);
}

void MatchmakingSession::setResult(uint32_t fitScore, uint32_t maxFitScore, uint32_t result)
{
    mResult = result;
    mFinished = true;
    mFitScore = fitScore;
    mMaxFitScore = maxFitScore;
    // A maximum of 0 counts as a full fit and avoids the division; 3 of 4 gives 75. Double holds
    // each uint32_t exactly, which float does not.
    mFitPercent = maxFitScore == 0 ? 100.0f : float(double(fitScore) / double(maxFitScore) * 100.0);
}

// The scores and the percentage stay as they were, 0 if setResult never ran.
void MatchmakingSession::setResultOnly(uint32_t result)
{
    mResult = result;
    mFinished = true;
}

uint32_t GameManagerApi::failMatchmaking(const MatchmakingCallback& callback, uint32_t error)
{
    uint32_t jobId = 0;
    mScheduler->reserveJobId(&jobId);
    scheduleRegisteredCallback<uint32_t, MatchmakingSession*, const char*>(*mScheduler, nullptr, callback, error,
                                                                           jobId, nullptr, "", this, 0, jobId);
    return jobId;
}

uint32_t GameManagerApi::startMatchmaking(const MatchmakingParameters& params, const MatchmakingCallback& callback,
                                          const UserGroup* userGroup)
{
    if (mNetworkAdapter == nullptr || !mNetworkAdapter->isInitialized())
        return failMatchmaking(callback, kErrAuthenticationRequired);
    if (getHub() == nullptr || !getHub()->isPingSiteInitialized())
        return failMatchmaking(callback, kErrPingSiteNotInitialized);
    GameManager::StartMatchmakingRequest request(0x81);
    if (userGroup != nullptr)
    {
        const FenraObjectId id = userGroup->getObjectId();
        request.setUserGroupId(id.id, id.type.componentId, id.type.typeId);
    }
    if (!fillStartMatchmakingRequest(params, request))
        return failMatchmaking(callback, kErrSystem);
    request.setGameProtocolVersionString(mGameProtocolVersionString.c_str());
    if (const NetworkAddress* local = mNetworkAdapter->getLocalAddress(); local != nullptr)
        Tdf::copyInto(request.getPlayerNetworkAddress(), *local);
    auto* job = makeJob<MatchmakingJob>(this, callback);
    if (job == nullptr)
        return failMatchmaking(callback, kErrSystem);
    // Parked before sending, because the reply can find the title's callback only through this id.
    const uint32_t jobId = parkJob(job, 0);
    mComponent->startMatchmaking(
        nullptr, &request, GameManager::StartMatchmakingJob::Callback::bind<&GameManagerApi::onStartMatchmakingReply>(this),
        jobId, 0, kApiRequestTimeoutMs);
    return jobId;
}

void GameManagerApi::onStartMatchmakingReply(GameManager::StartMatchmakingResponse* response,
                                             GameManager::MatchmakingCriteriaError* errorResponse, uint32_t error,
                                             uint32_t, uint32_t boundJobId)
{
    auto* job = static_cast<GameManagerApiJob*>(mScheduler->getJob(boundJobId));
    // A refusal with no job left has nobody to tell. A success goes on even without a job, since
    // the service now runs a session that must be cancelled.
    if (job == nullptr && error != 0)
        return;
    MatchmakingSession* session = nullptr;
    const char* text = "";
    if (error == 0)
    {
        void* slot = mMatchmakingPool.alloc(uint32_t(sizeof(MatchmakingSession)), "OverflowMem");
        if (slot != nullptr)
        {
            // Built in pool memory with placement new, so it must not be ended with a plain
            // delete.
            session = new (slot) MatchmakingSession(this, response != nullptr ? response->getSessionId() : 0,
                                                    mMemoryGroup);
            mMatchmakingSessions.push_back(session);
            // Given up before the service answered: the session it started stops again.
            if (job == nullptr)
                session->cancel();
        }
        else
            error = kErrSystem;
    }
    else if (errorResponse != nullptr)
        text = errorResponse->getErrMessage().c_str();
    if (job == nullptr)
        return;
    // The callback and the id are read from the job, so it is ended only afterwards.
    MatchmakingCallback::from(job->getTitleCallback())(error, job->id, session, text);
    endJob(job);
}
} // namespace Fenra::GMAPI
