/*
 * Keeps deferred jobs in three linked lists, ready, timed and pending, and runs them from the idle
 * pass. Scheduling hands a job over to the scheduler, which destroys it after it has run, been
 * cancelled or been removed; only a job taken for its answer goes back to the caller. While an
 * idle pass runs, new jobs go to the pending list and are sorted into the other two at its end.
 * Cancelling and removing share one sweep, which passes over a running job.
 */
#include "online/client/core/job_scheduler.h"

#include "netsdk/base/net_lib.h"

namespace Fenra
{
namespace
{
TickSource g_tickSource = nullptr;

bool SameJobId(uint32_t a, uint32_t b)
{
    return (a & kJobIdMask) == (b & kJobIdMask);
}

// How far a tick lies after another, across the wrap of the counter.
int32_t TicksAfter(uint32_t tick, uint32_t origin)
{
    // The unsigned difference read as signed is right while the ticks lie less than 2^31 ms apart:
    // tick 0x10 after origin 0xFFFFFFF0 gives 32, not a huge negative number.
    return int32_t(tick - origin);
}
} // namespace

void setOnlineTickSource(TickSource source)
{
    // Due times already stored are not converted, so timed jobs still waiting are then measured
    // against the new source.
    g_tickSource = source;
}

uint32_t onlineTick()
{
    return g_tickSource != nullptr ? g_tickSource() : NetTick();
}

// The links live in the job itself, so a job can be in only one list at a time.
void FenraJobScheduler::List::append(FenraJob* job)
{
    job->next = nullptr;
    job->previous = tail;
    if (tail != nullptr)
        tail->next = job;
    else
        head = job;
    tail = job;
}

void FenraJobScheduler::List::insertBefore(FenraJob* at, FenraJob* job)
{
    // No later job was found, or the list is empty: the new job becomes the tail.
    if (at == nullptr)
    {
        append(job);
        return;
    }
    job->next = at;
    job->previous = at->previous;
    if (at->previous != nullptr)
        at->previous->next = job;
    else
        head = job;
    at->previous = job;
}

void FenraJobScheduler::List::unlink(FenraJob* job)
{
    if (job->previous != nullptr)
        job->previous->next = job->next;
    else
        head = job->next;
    if (job->next != nullptr)
        job->next->previous = job->previous;
    else
        tail = job->previous;
    job->next = job->previous = nullptr;
}

FenraJobScheduler::~FenraJobScheduler()
{
    // Jobs left over are destroyed without being run or cancelled.
    for (List* list : {&m_ready, &m_timed, &m_pending})
        while (FenraJob* job = list->head)
        {
            list->unlink(job);
            destroyJob(job);
        }
}

uint32_t FenraJobScheduler::nextId()
{
    const uint32_t id = m_nextId;
    // Wraps from 0x7FFFFFF to 1, passing over 0, which look-ups take as no job.
    m_nextId = m_nextId >= kJobIdMask ? 1 : m_nextId + 1;
    return id;
}

// Uses up an id before its job exists; passing it to scheduleJob later as requestedId gives the
// job that id.
uint32_t FenraJobScheduler::reserveJobId(uint32_t* jobIdOut)
{
    const uint32_t id = nextId();
    if (jobIdOut != nullptr)
        *jobIdOut = id;
    return id;
}

void FenraJobScheduler::insertTimed(FenraJob* job, uint32_t now)
{
    const int32_t due = TicksAfter(job->dueTime, now);
    FenraJob* at = m_timed.head;
    // The <= puts a job behind those due at the same tick, so they run in the order scheduled.
    // With now 1000 and jobs due at 1050 and 1100, another due at 1050 lands between them.
    while (at != nullptr && TicksAfter(at->dueTime, now) <= due)
        at = at->next;
    m_timed.insertBefore(at, job);
}

uint32_t FenraJobScheduler::scheduleJob(uint32_t* jobIdOut, FenraJob* job, void* associatedObject,
                                        uint32_t delay, uint32_t requestedId)
{
    if (associatedObject != nullptr)
        job->associatedObject = associatedObject;
    // A job that already has an id keeps it, and requestedId is then ignored.
    if ((job->id & kJobIdMask) == 0)
        job->id = (requestedId & kJobIdMask) == 0 ? nextId() : (requestedId & kJobIdMask);
    if (delay != 0)
    {
        const uint32_t now = onlineTick();
        job->dueTime = now + delay;
        // The bit also tells idle which list a pending job belongs to. Id 5 with a delay is
        // returned as 0x8000005, and look-ups find it by either value.
        job->id |= kTimedJobBit;
        if (m_executing)
            m_pending.append(job);
        else
            insertTimed(job, now);
    }
    else
    {
        job->dueTime = 0;
        job->id &= ~kTimedJobBit;
        (m_executing ? m_pending : m_ready).append(job);
    }
    if (jobIdOut != nullptr)
        *jobIdOut = job->id;
    return job->id;
}

FenraJob* FenraJobScheduler::getJob(uint32_t id) const
{
    if ((id & kJobIdMask) == 0)
        return nullptr;
    for (const List* list : {&m_ready, &m_timed, &m_pending})
        for (FenraJob* job = list->head; job != nullptr; job = job->next)
            if (SameJobId(job->id, id))
                return job;
    return nullptr;
}

void FenraJobScheduler::setJobProvider(uint32_t id, const FunctorBase& functor)
{
    if (id == 0)
        return;
    // A functor over a plain function has no object, so it sets the provider to null.
    if (FenraJob* job = getJob(id); job != nullptr)
        job->setProvider(functor.getObject());
}

void FenraJobScheduler::runFirst(List& list)
{
    // The job stays in its list while it runs, so that a look-up from inside finds it (running,
    // and so left alone).
    FenraJob* job = list.head;
    job->executing = true;
    job->execute();
    job->executing = false;
    // Unlinking only now is sound because sweeps and takeJobForAnswer leave an executing job in
    // its list, and unlink reads the neighbours as they are after the call.
    list.unlink(job);
    destroyJob(job);
}

void FenraJobScheduler::idle(uint32_t now, uint32_t elapsed)
{
    (void)elapsed;
    // Without this, a job that schedules itself again with no delay would keep the ready loop
    // below from ending.
    m_executing = true;
    while (m_ready.head != nullptr)
        runFirst(m_ready);
    // A job due at 1000 runs at 1001, not at 1000. The list is sorted, so the first job not yet
    // due ends the loop.
    while (m_timed.head != nullptr && TicksAfter(now, m_timed.head->dueTime) >= 1)
        runFirst(m_timed);
    while (FenraJob* job = m_pending.head)
    {
        m_pending.unlink(job);
        if ((job->id & kTimedJobBit) != 0)
            insertTimed(job, now);
        else
            m_ready.append(job);
    }
    m_executing = false;
}

template <class Match> bool FenraJobScheduler::sweep(Match match, bool cancel, uint32_t error, bool all)
{
    // Mark first, then take the marked jobs one by one from the heads: a cancel callback may
    // schedule, cancel or remove other jobs, so no pointer is kept across it, and jobs it adds
    // are not swept.
    List* const lists[] = {&m_ready, &m_timed, &m_pending};
    bool found = false;
    bool marked = false;
    // For a single-job sweep, the first mark ends the search through the remaining lists as well.
    for (List* list : lists)
        for (FenraJob* job = list->head; job != nullptr && (all || !marked); job = job->next)
            if (match(*job))
            {
                found = true;
                // A running job counts as found but stays; a single-job sweep then goes on to
                // the next job with the id (one the running job scheduled again, say).
                if (!job->executing)
                {
                    job->sweepMark = true;
                    marked = true;
                }
            }
    while (marked)
    {
        marked = false;
        for (List* list : lists)
        {
            // The search restarts from the heads for each job, since the last cancel may have
            // changed any list. A round that finds no mark ends the loop.
            FenraJob* job = list->head;
            while (job != nullptr && !job->sweepMark)
                job = job->next;
            if (job == nullptr)
                continue;
            job->sweepMark = false;
            if (cancel)
            {
                // Marked as executing so that a sweep started inside cancel cannot destroy the
                // job, which is still needed here for the unlink.
                job->executing = true;
                job->cancel(error);
                job->executing = false;
            }
            list->unlink(job);
            destroyJob(job);
            marked = true;
            break;
        }
    }
    // True even when the only match was a running job that was left in place.
    return found;
}

bool FenraJobScheduler::cancelJob(uint32_t id, uint32_t error)
{
    // An id with no id bits, such as 0 or kTimedJobBit alone, is refused without a sweep.
    return (id & kJobIdMask) != 0 &&
           sweep([id](const FenraJob& job) { return SameJobId(job.id, id); }, true, error, false);
}

bool FenraJobScheduler::removeJob(uint32_t id)
{
    return (id & kJobIdMask) != 0 &&
           sweep([id](const FenraJob& job) { return SameJobId(job.id, id); }, false, 0, false);
}

bool FenraJobScheduler::cancelJobs(const void* ownerToken, uint32_t messageId, uint32_t error)
{
    return sweep([=](const FenraJob& job)
                 { return job.ownerToken == ownerToken && job.messageId == messageId; },
                 true, error, true);
}

bool FenraJobScheduler::removeJobs(const void* ownerToken, uint32_t messageId)
{
    return sweep([=](const FenraJob& job)
                 { return job.ownerToken == ownerToken && job.messageId == messageId; },
                 false, 0, true);
}

// The number here is the error, not a message id: every job of the owner is cancelled, whatever
// its message.
bool FenraJobScheduler::cancelJobs(const void* ownerToken, uint32_t error)
{
    return sweep([=](const FenraJob& job) { return job.ownerToken == ownerToken; }, true, error, true);
}

bool FenraJobScheduler::removeJobs(const void* ownerToken)
{
    return sweep([=](const FenraJob& job) { return job.ownerToken == ownerToken; }, false, 0, true);
}

bool FenraJobScheduler::cancelJobsForProvider(const void* object, uint32_t error)
{
    const bool found =
        sweep([=](const FenraJob& job) { return job.isAssociatedWith(object); }, true, error, true);
    // Done even if no job matched; the result speaks only for the jobs.
    m_callbacks.removeForProvider(object);
    return found;
}

bool FenraJobScheduler::removeJobsForProvider(const void* object)
{
    const bool found =
        sweep([=](const FenraJob& job) { return job.isAssociatedWith(object); }, false, 0, true);
    m_callbacks.removeForProvider(object);
    return found;
}

FenraJob* FenraJobScheduler::takeJobForAnswer(const void* ownerToken, uint32_t messageId)
{
    // Only the low 20 bits of the job's message id are compared, so a job with 0x300012 answers to
    // 0x12; the messageId passed in must itself fit in 20 bits.
    for (List* list : {&m_ready, &m_timed, &m_pending})
        for (FenraJob* job = list->head; job != nullptr; job = job->next)
            if (!job->executing && job->ownerToken == ownerToken && (job->messageId & 0xFFFFFu) == messageId)
            {
                // From here the caller owns the job and has to end it with destroyJob; look-ups
                // and sweeps no longer see it.
                list->unlink(job);
                return job;
            }
    return nullptr;
}
} // namespace Fenra
