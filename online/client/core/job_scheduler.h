#pragma once
#include <cstdint>
#include <new>
#include <tuple>
#include <utility>

#include "online/client/core/callback_registry.h"
#include "online/client/core/functor.h"
#include "online/client/core/group_allocator.h"
#include "online/client/core/memory_groups.h"

// Jobs of the online client: requests waiting for their answers, time-outs and calls deferred
// out of network callbacks. A job is due a number of milliseconds after it is scheduled and runs
// on the first idle pass after that; jobs scheduled without a delay run on the next pass.
namespace Fenra
{
// Everything the hub's idle pass calls.
class Idler
{
public:
    virtual void idle(uint32_t now, uint32_t elapsed) = 0;
    virtual ~Idler() = default;
};

// The client's millisecond tick: the SDK's own, or the one a test sets (null restores it).
using TickSource = uint32_t (*)();
void setOnlineTickSource(TickSource source);
uint32_t onlineTick();

// Job ids: bits 0-26 the id proper, bit 27 marks a timed job; lookups ignore bit 27.
constexpr uint32_t kJobIdMask = 0x7FFFFFFu;
constexpr uint32_t kTimedJobBit = 0x8000000u;

class FenraJob
{
public:
    virtual ~FenraJob() = default;
    virtual void execute() = 0;
    virtual void cancel(uint32_t error) { (void)error; }
    virtual bool isAssociatedWith(const void* object) const
    {
        return object != nullptr && object == associatedObject;
    }
    // Only request jobs keep a second associated object.
    virtual void setProvider(void* object) { (void)object; }

    FenraJob* next = nullptr;
    FenraJob* previous = nullptr;
    uint32_t id = 0;
    void* associatedObject = nullptr;
    uint32_t dueTime = 0;
    const void* ownerToken = nullptr;
    uint32_t messageId = 0;
    bool executing = false;
    // Set while a sweep that cancels several jobs still has this one to do.
    bool sweepMark = false;
};

// Jobs live in the default memory group: made with makeJob, ended with destroyJob.
template <class Job, class... Arguments> Job* makeJob(Arguments&&... arguments)
{
    return newInDefaultGroup<Job>(std::forward<Arguments>(arguments)...);
}
inline void destroyJob(FenraJob* job)
{
    deleteInDefaultGroup(job);
}

// A call run later by the scheduler, with up to three arguments kept by value. Cancelling it
// does nothing; removing its owner's jobs discards it unrun.
template <class... Arguments> class DeferredCallJob final : public FenraJob
{
    static_assert(sizeof...(Arguments) <= 3, "a deferred call keeps at most three arguments");

public:
    DeferredCallJob(const Functor<Arguments...>& call, Arguments... arguments)
        : m_call(call), m_arguments(arguments...)
    {
    }
    void execute() override { std::apply(m_call, m_arguments); }

private:
    Functor<Arguments...> m_call;
    std::tuple<Arguments...> m_arguments;
};

class FenraJobScheduler : public Idler
{
public:
    FenraJobScheduler() = default;
    ~FenraJobScheduler() override;
    FenraJobScheduler(const FenraJobScheduler&) = delete;
    FenraJobScheduler& operator=(const FenraJobScheduler&) = delete;

    // Runs the ready jobs, then the timed ones that are due, then lets in what they scheduled.
    void idle(uint32_t now, uint32_t elapsed) override;

    // Gives the job its id (a requested one with id bits, else the next), then a delay puts it
    // among the timed jobs (bit 27 set) and no delay among the ready ones (bit 27 clear); jobs
    // scheduled while jobs run wait in the pending list. Writes (when asked) and returns the id.
    uint32_t scheduleJob(uint32_t* jobIdOut, FenraJob* job, void* associatedObject, uint32_t delay,
                         uint32_t requestedId);
    uint32_t reserveJobId(uint32_t* jobIdOut);
    FenraJob* getJob(uint32_t id) const;
    // The functor's object becomes the job's provider.
    void setJobProvider(uint32_t id, const FunctorBase& functor);

    bool cancelJob(uint32_t id, uint32_t error);
    bool removeJob(uint32_t id);
    bool cancelJobs(const void* ownerToken, uint32_t messageId, uint32_t error);
    bool removeJobs(const void* ownerToken, uint32_t messageId);
    bool cancelJobs(const void* ownerToken, uint32_t error);
    bool removeJobs(const void* ownerToken);
    // Every job associated with the object, then the object's parked callbacks.
    bool cancelJobsForProvider(const void* object, uint32_t error);
    bool removeJobsForProvider(const void* object);

    // A deferred call made in the default group, owned by associatedObject and due after delay
    // milliseconds (0: the next pass, never inside this call); the id, or 0 when it could not
    // be made.
    template <class... Arguments>
    uint32_t scheduleDeferredCall(uint32_t* jobIdOut, const Functor<Arguments...>& call, void* associatedObject,
                          uint32_t delay, Arguments... arguments)
    {
        FenraJob* job = makeJob<DeferredCallJob<Arguments...>>(call, arguments...);
        if (job == nullptr)
        {
            if (jobIdOut != nullptr)
                *jobIdOut = 0;
            return 0;
        }
        return scheduleJob(jobIdOut, job, associatedObject, delay, 0);
    }

    // The request job of an answer: (owner, 20-bit message id) in the ready, timed and pending
    // lists, taken out of its list; null when none waits (or it is running).
    FenraJob* takeJobForAnswer(const void* ownerToken, uint32_t messageId);

    CallbackRegistry& callbacks() { return m_callbacks; }
    bool isExecuting() const { return m_executing; }
    // Tests: where the id count stands.
    void setNextJobId(uint32_t id) { m_nextId = id; }

private:
    struct List
    {
        FenraJob* head = nullptr;
        FenraJob* tail = nullptr;
        void append(FenraJob* job);
        void insertBefore(FenraJob* at, FenraJob* job);
        void unlink(FenraJob* job);
    };
    uint32_t nextId();
    // Into the timed list before the first job due later, counted from now so that the wrap of
    // the tick keeps the order.
    void insertTimed(FenraJob* job, uint32_t now);
    // Runs the list's first job and ends it.
    void runFirst(List& list);
    template <class Match> bool sweep(Match match, bool cancel, uint32_t error, bool all);

    List m_ready;
    List m_timed;
    List m_pending;
    bool m_executing = false;
    uint32_t m_nextId = 1;
    CallbackRegistry m_callbacks;
};
} // namespace Fenra
