/*
 * Sends a list of texts to the util component's profanity filter, or hands them straight back, and
 * reports through one callback per request. Each request is a scheduler job that keeps the
 * callback and is linked into the API's own list. filterUserText schedules the job and sends the
 * request under its id, and onFilterAnswer finds the job again by that id. The first of answer,
 * end of wait or cancel finishes the job; whatever comes later has no effect on the caller.
 */
#include "online/components/profanity/profanity_filter_api.h"

#include <new>

#include "online/client/core/component_manager.h"
#include "online/client/core/fenra_hub.h"
#include "online/client/core/job_scheduler.h"
#include "online/client/core/memory_groups.h"

namespace Fenra
{
namespace
{
// Every text of the list as an entry of the answer, unchanged and marked unprocessed.
bool CopyTextsAsUnprocessed(const Util::UserStringList& texts, Util::FilterUserTextResponse& out)
{
    auto& list = out.getFilteredTextList();
    for (uint32_t i = 0; i < texts.getTextList().vectorSize(); ++i)
    {
        Util::FilteredUserText* entry = list.pullBack();
        if (entry == nullptr)
            return false;
        entry->setFilteredText(texts.getTextList().at(i)->getText().c_str());
        entry->setResult(Util::FILTER_RESULT_UNPROCESSED);
    }
    return true;
}

} // namespace

// The caller's side of one request: its callback, called once whichever way the request ends.
class ProfanityFilterJob final : public FenraJob
{
public:
    ProfanityFilterJob(const ProfanityFilterAPI::Callback& callback, bool localPass, ProfanityFilterAPI& api)
        : m_callback(callback), m_localPass(localPass), m_texts(ProfanityFilterAPI::kMemoryGroup), m_api(api)
    {
        // New jobs go to the front of the API's list and the destructor takes them out again, so
        // the API must outlive its jobs.
        m_nextOfApi = api.m_jobs;
        api.m_jobs = this;
    }
    ~ProfanityFilterJob() override
    {
        for (ProfanityFilterJob** link = &m_api.m_jobs; *link != nullptr; link = &(*link)->m_nextOfApi)
            if (*link == this)
            {
                *link = m_nextOfApi;
                break;
            }
    }
    // The API's waiting job of that id (bit 27 ignored), or null.
    static ProfanityFilterJob* find(const ProfanityFilterAPI& api, uint32_t jobId)
    {
        // A finished job can stay linked until the scheduler drops it, so those are passed over.
        for (ProfanityFilterJob* job = api.m_jobs; job != nullptr; job = job->m_nextOfApi)
            if (!job->m_done && (job->id & kJobIdMask) == (jobId & kJobIdMask))
                return job;
        return nullptr;
    }
    Util::FilterUserTextResponse& texts() { return m_texts; }

    // The local pass answers with the texts as they are; a server request that gets here waited
    // in vain.
    void execute() override
    {
        if (m_localPass)
            finish(0, &m_texts);
        else
            finish(ProfanityFilterAPI::kTimedOut, nullptr);
    }
    void cancel(uint32_t error) override { finish(error, nullptr); }
    void finish(uint32_t error, const Util::FilterUserTextResponse* answer)
    {
        if (m_done)
            return;
        // Set before the callback runs, so a callback that leads back here returns at once. The
        // callback is copied out first and no member is read after the call, so the job need not
        // survive it.
        m_done = true;
        const ProfanityFilterAPI::Callback callback = m_callback;
        m_callback = ProfanityFilterAPI::Callback();
        callback(error, id, answer);
    }

private:
    ProfanityFilterAPI::Callback m_callback;
    bool m_localPass;
    Util::FilterUserTextResponse m_texts;
    ProfanityFilterAPI& m_api;
    ProfanityFilterJob* m_nextOfApi = nullptr;
    bool m_done = false;
};

ProfanityFilterAPI* ProfanityFilterAPI::createAPI(FenraHub* hub)
{
    // One API per hub: a second call returns null and not the existing object.
    if (hub == nullptr || hub->getApi(kApiId) != nullptr)
        return nullptr;
    void* memory = allocateInMemoryGroup(kMemoryGroup, uint32_t(sizeof(ProfanityFilterAPI)));
    if (memory == nullptr)
        return nullptr;
    ProfanityFilterAPI* api = new (memory) ProfanityFilterAPI(hub);
    hub->registerApi(kApiId, api);
    return api;
}

ProfanityFilterAPI::ProfanityFilterAPI(FenraHub* hub) : FenraApiBase(hub)
{
    ComponentManager* components = hub != nullptr ? hub->getComponentManager(0) : nullptr;
    if (components == nullptr)
        return;
    if (components->getComponent(Util::kComponentId) == nullptr)
        UtilComponent::createComponent(hub);
    // Asked for again because the component may have been created just now; m_util is null if the
    // manager still has none.
    m_util = static_cast<UtilComponent*>(components->getComponent(Util::kComponentId));
}

ProfanityFilterAPI::~ProfanityFilterAPI()
{
    // A job's destructor edits m_jobs, so the jobs have to go while this object's members still
    // exist.
    if (getHub() != nullptr)
        getHub()->getScheduler().removeJobsForProvider(this);
}

void ProfanityFilterAPI::onUserStateChanged(StateNotifier* source, uint32_t userIndex, int32_t oldState,
                                            int32_t newState, uint32_t reason)
{
    FenraApiBase::onUserStateChanged(source, userIndex, oldState, newState, reason);
    // Acts on the step from connected to below it; moves within either side cancel nothing.
    // Waiting local passes are cancelled too, as they are scheduled under the same provider.
    if (oldState >= kConnectedState && newState < kConnectedState && getHub() != nullptr)
        getHub()->getScheduler().cancelJobsForProvider(this, kCancelled);
}

uint32_t ProfanityFilterAPI::filterUserText(uint32_t* jobIdOut, const Util::UserStringList& texts,
                                            const Callback& callback, uint32_t mode)
{
    uint32_t jobId = 0;
    FenraHub* hub = getHub();
    // An empty list stays local as well: nothing is sent, and the callback gets error 0 with an
    // empty answer.
    const bool localPass = mode == kLocalPass || texts.getTextList().vectorSize() == 0;
    ProfanityFilterJob* job = hub != nullptr ? makeJob<ProfanityFilterJob>(callback, localPass, *this) : nullptr;
    if (job != nullptr && !CopyTextsAsUnprocessed(texts, job->texts()))
    {
        // The job's destructor does not run the callback, so the block below makes the one call,
        // with id 0 and before this method returns.
        destroyJob(job);
        job = nullptr;
    }
    if (job == nullptr)
    {
        callback(kCancelled, 0, nullptr);
        if (jobIdOut != nullptr)
            *jobIdOut = 0;
        return 0;
    }
    FenraJobScheduler& scheduler = hub->getScheduler();
    if (localPass)
    {
        scheduler.scheduleJob(&jobId, job, this, 0, 0);
    }
    else
    {
        // Scheduled before the request is sent, because the request carries the id that scheduling
        // assigns. If m_util is null nothing is sent, and the job ends with kTimedOut.
        scheduler.scheduleJob(&jobId, job, this, kAnswerWaitMs, 0);
        // The request carries its own copy; the job's stays for the caller.
        Util::UserStringList request(kTemporaryMemoryGroup);
        for (uint32_t i = 0; i < texts.getTextList().vectorSize(); ++i)
        {
            Util::UserText* entry = request.getTextList().pullBack();
            if (entry != nullptr)
                entry->setText(texts.getTextList().at(i)->getText().c_str());
        }
        if (m_util != nullptr)
            m_util->filterForProfanity(nullptr, &request,
                                       Util::FilterForProfanityJob::Callback::bind<&ProfanityFilterAPI::onFilterAnswer>(
                                           this),
                                       jobId, kRequestTimeoutMs);
    }
    if (jobIdOut != nullptr)
        *jobIdOut = jobId;
    return jobId;
}

void ProfanityFilterAPI::onFilterAnswer(Util::FilterUserTextResponse* answer, uint32_t error, uint32_t jobId)
{
    FenraHub* hub = getHub();
    if (hub == nullptr)
        return;
    // Taken before finish, so nothing of this object is read once the callback has run.
    FenraJobScheduler& scheduler = hub->getScheduler();
    ProfanityFilterJob* job = ProfanityFilterJob::find(*this, jobId);
    // An answer that comes after the job was finished or cancelled finds none and is dropped.
    if (job == nullptr || job->executing)
        return;
    job->finish(error, error == 0 ? answer : nullptr);
    // Gone now unless the request job of the same id stands first (it is running); the finished
    // job then ends silently when its wait runs out.
    scheduler.removeJob(jobId);
}
} // namespace Fenra
