#pragma once
// The hub's profanity filter API (API 9): hands a list of player texts to the Util component's
// filter and the answer to the caller, or, in the local pass, hands the texts back unchanged.
// A server request that takes longer than five seconds ends with a time-out, and a later answer
// is dropped. Every request ends with exactly one call of its callback.
#include <cstdint>

#include "online/client/components/util_component.h"
#include "online/client/core/functor.h"
#include "online/client/core/user_state.h"

namespace Fenra
{
class ProfanityFilterJob;

class ProfanityFilterAPI final : public FenraApiBase
{
public:
    static constexpr uint32_t kApiId = 9;
    static constexpr MemoryGroup kMemoryGroup = 1;
    // The mode that filters nothing and answers on the next job pass.
    static constexpr uint32_t kLocalPass = 1;
    static constexpr uint32_t kAnswerWaitMs = 5000;
    static constexpr uint32_t kRequestTimeoutMs = 10000;
    static constexpr uint32_t kTimedOut = 0x80040000u;
    static constexpr uint32_t kCancelled = 0x800E0000u;
    // Below this user state the filter requests cannot be answered any more.
    static constexpr int32_t kConnectedState = 9;

    // (error, job id, answer): the answer is null after an error.
    using Callback = Functor<uint32_t, uint32_t, const Util::FilterUserTextResponse*>;

    // Nothing when the hub has API 9 already; else the API made in memory group 1 and registered
    // (and the Util component added where it is missing). The API, or null.
    static ProfanityFilterAPI* createAPI(FenraHub* hub);

    explicit ProfanityFilterAPI(FenraHub* hub);
    ~ProfanityFilterAPI() override;

    void onRegistered() override {}
    void onUserStateChanged(StateNotifier* source, uint32_t userIndex, int32_t oldState, int32_t newState,
                            uint32_t reason) override;

    // Filters the texts; mode 1 is the local pass, any other asks the server. Writes (when asked)
    // and returns the job id the callback is called with; 0 when no job could be made (the
    // callback is then called at once with the cancel error).
    uint32_t filterUserText(uint32_t* jobIdOut, const Util::UserStringList& texts, const Callback& callback,
                            uint32_t mode);

    // The Util proxy the requests go through (tests: one of a scripted service).
    void setUtilComponent(UtilComponent* util) { m_util = util; }
    // The Util component's answer to the request of the job.
    void onFilterAnswer(Util::FilterUserTextResponse* answer, uint32_t error, uint32_t jobId);

private:
    friend class ProfanityFilterJob;
    UtilComponent* m_util = nullptr;
    // The jobs still waiting, newest first: an answer finds its job here, not among the
    // request jobs that share its id.
    ProfanityFilterJob* m_jobs = nullptr;
};
} // namespace Fenra
