// The job manager against oneTBB and against a plain mutex-and-condition thread pool, each with
// the game's worker count for this machine: 100,000 empty jobs added and waited for, and rounds
// of a 64-job fan-out with a join. oneTBB runs in an arena of the workers plus the calling
// thread, which works while it waits, as oneTBB is meant to be used; the job manager's waiter
// only yields, as the game's does.
#include "app/platform/job_managers.h"
#include "app/platform/processor_info.h"
#include "core/jobs/job_manager.h"
#include "core/memory/allocator.h"

#include "bench/side_by_side.h"

#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <tbb/global_control.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>

namespace
{
constexpr int EmptyJobs = 100000;
constexpr int FanOut = 64;
constexpr int Rounds = 1000;

class MallocAllocator : public IAllocator
{
public:
    void* Allocate(uint32_t size, const char*, uint32_t, uint32_t alignment, uint32_t) override
    {
        const uint32_t a = alignment < 16 ? 16 : alignment;
        return std::aligned_alloc(a, (size + a - 1) / a * a);
    }
    void* Allocate(uint32_t size, const char* tag, uint32_t flags) override
    {
        return Allocate(size, tag, flags, 16, 0);
    }
    void Free(void* pointer, uint32_t) override { std::free(pointer); }
};

// The game's worker count for this machine.
uint32_t WorkerCount()
{
    const ProcessorSurvey survey = SurveyProcessors(SystemProcessorTopology());
    return PlanJobThreads(survey.logicalProcessors, survey.processorCount).workerCount;
}

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// ---- the job manager ---------------------------------------------------------------------------

struct Jobs
{
    MallocAllocator allocator;
    Ot::Jobs::JobManager manager;

    Jobs()
    {
        JobSchedulerParameters p;
        p.allocator = &allocator;
        manager.CreateScheduler(p);
        const uint32_t workers = WorkerCount();
        for (uint32_t i = 0; i < workers; ++i)
        {
            Ot::Jobs::JobThreadParameters tp;
            tp.processor = int32_t(i + 1); // as the game places them
            manager.AddThread(tp);
        }
    }
};

void Empty(uintptr_t, uintptr_t, uintptr_t, uintptr_t) {}

void Touch(uintptr_t, uintptr_t counter, uintptr_t, uintptr_t)
{
    reinterpret_cast<std::atomic<uint32_t>*>(counter)->fetch_add(1, std::memory_order_relaxed);
}



// ---- the baseline: one locked queue, one condition ---------------------------------------------

class PlainPool
{
public:
    explicit PlainPool(uint32_t workers)
    {
        for (uint32_t i = 0; i < workers; ++i)
            m_threads.emplace_back([this] { Work(); });
    }
    ~PlainPool()
    {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_quit = true;
        }
        m_changed.notify_all();
        for (std::thread& t : m_threads)
            t.join();
    }

    struct Task
    {
        void (*function)(void*);
        void* argument;
        std::atomic<bool>* done;
    };

    void Add(const Task& task)
    {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_queue.push_back(task);
        }
        m_changed.notify_one();
    }

    static void Wait(const std::atomic<bool>& done)
    {
        while (!done.load(std::memory_order_acquire))
            std::this_thread::yield();
    }

    uint32_t Workers() const { return uint32_t(m_threads.size()); }

private:
    void Work()
    {
        for (;;)
        {
            Task task;
            {
                std::unique_lock<std::mutex> hold(m_lock);
                m_changed.wait(hold, [this] { return m_quit || !m_queue.empty(); });
                if (m_queue.empty())
                    return;
                task = m_queue.front();
                m_queue.pop_front();
            }
            if (task.function)
                task.function(task.argument);
            if (task.done)
                task.done->store(true, std::memory_order_release);
        }
    }

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<Task> m_queue;
    std::vector<std::thread> m_threads;
    bool m_quit = false;
};

void PlainEmpty(void*) {}


// The join of the baseline: the last of the fan to finish queues it.
struct PlainRound
{
    PlainPool* pool;
    std::atomic<uint32_t> remaining;
    std::atomic<uint32_t>* touched;
    std::atomic<bool> joined;
};

void PlainFanJob(void* argument)
{
    auto* round = static_cast<PlainRound*>(argument);
    round->touched->fetch_add(1, std::memory_order_relaxed);
    if (round->remaining.fetch_sub(1) == 1)
        round->pool->Add({nullptr, nullptr, &round->joined});
}

double PlainFanRound(PlainPool& pool, std::atomic<uint32_t>& touched)
{
    const Clock::time_point start = Clock::now();
    for (int r = 0; r < Rounds; ++r)
    {
        PlainRound round;
        round.pool = &pool;
        round.remaining = FanOut;
        round.touched = &touched;
        round.joined = false;
        for (int i = 0; i < FanOut; ++i)
            pool.Add({PlainFanJob, &round, nullptr});
        PlainPool::Wait(round.joined);
    }
    return Seconds(start) / Rounds;
}

// ---- side by side ------------------------------------------------------------------------------

// One round of each: seconds for all the empty jobs, and seconds per fan-out round.
double JobManagerEmptyRound(Jobs& jobs, std::vector<Ot::Jobs::JobHandle>& handles)
{
    const Ot::Jobs::JobDeclaration declaration(Empty);
    const Clock::time_point start = Clock::now();
    for (Ot::Jobs::JobHandle& h : handles)
        jobs.manager.AddJob(h, declaration);
    for (Ot::Jobs::JobHandle& h : handles)
        h.Wait();
    return Seconds(start);
}

double JobManagerFanRound(Jobs& jobs, std::atomic<uint32_t>& touched)
{
    const Ot::Jobs::JobDeclaration work(Touch);
    const Ot::Jobs::JobDeclaration joinDeclaration;
    const Clock::time_point start = Clock::now();
    for (int round = 0; round < Rounds; ++round)
    {
        Ot::Jobs::JobHandle join, fan[FanOut];
        jobs.manager.CreateJob(join, joinDeclaration);
        for (Ot::Jobs::JobHandle& f : fan)
            jobs.manager.AddJob(f, work, 0, reinterpret_cast<uintptr_t>(&touched));
        join.AddDependencies(fan, FanOut, Ot::Jobs::JobWaitComplete);
        join.Wait();
    }
    return Seconds(start) / Rounds;
}

struct Tbb
{
    // The workers plus the thread that waits.
    tbb::global_control limit{tbb::global_control::max_allowed_parallelism, WorkerCount() + 1};
    tbb::task_arena arena{int(WorkerCount() + 1)};
    tbb::task_group group;

    Tbb()
    {
        arena.initialize();
    }
};

double TbbEmptyRound(Tbb& tbb)
{
    const Clock::time_point start = Clock::now();
    tbb.arena.execute(
        [&]
        {
            for (int i = 0; i < EmptyJobs; ++i)
                tbb.group.run([] {});
            tbb.group.wait();
        });
    return Seconds(start);
}

double TbbFanRound(Tbb& tbb, std::atomic<uint32_t>& touched)
{
    const Clock::time_point start = Clock::now();
    tbb.arena.execute(
        [&]
        {
            for (int round = 0; round < Rounds; ++round)
            {
                for (int i = 0; i < FanOut; ++i)
                    tbb.group.run([&touched] { touched.fetch_add(1, std::memory_order_relaxed); });
                tbb.group.wait();
            }
        });
    return Seconds(start) / Rounds;
}

double PlainEmptyRound(PlainPool& pool, std::vector<std::atomic<bool>>& done)
{
    const Clock::time_point start = Clock::now();
    for (std::atomic<bool>& d : done)
    {
        d.store(false, std::memory_order_relaxed);
        pool.Add({PlainEmpty, nullptr, &d});
    }
    for (std::atomic<bool>& d : done)
        PlainPool::Wait(d);
    return Seconds(start);
}

// Counters: nanoseconds per empty job.
void BM_Jobs_EmptyJobs_vs_oneTBB(benchmark::State& state)
{
    Jobs jobs;
    Tbb tbb;
    std::vector<Ot::Jobs::JobHandle> handles(EmptyJobs);
    bench::RunPair(
        state, "jobs 100,000 empty vs oneTBB", 1e9 / EmptyJobs, 2.0, [&] { return JobManagerEmptyRound(jobs, handles); },
        [&] { return TbbEmptyRound(tbb); });
    state.counters["workers"] = jobs.manager.GetThreadCount(0);
}

void BM_Jobs_EmptyJobs_vs_PlainPool(benchmark::State& state)
{
    Jobs jobs;
    PlainPool pool(WorkerCount());
    std::vector<Ot::Jobs::JobHandle> handles(EmptyJobs);
    std::vector<std::atomic<bool>> done(EmptyJobs);
    bench::RunPair(
        state, "jobs 100,000 empty vs plain pool", 1e9 / EmptyJobs, bench::NoGoal, [&] { return JobManagerEmptyRound(jobs, handles); },
        [&] { return PlainEmptyRound(pool, done); });
}

// Counters: microseconds per 64-job fan-out and join.
void BM_Jobs_FanOut64_vs_oneTBB(benchmark::State& state)
{
    Jobs jobs;
    Tbb tbb;
    std::atomic<uint32_t> touched{0};
    bench::RunPair(
        state, "jobs 64 fan-out and join vs oneTBB", 1e6, 2.0, [&] { return JobManagerFanRound(jobs, touched); }, [&] { return TbbFanRound(tbb, touched); });
}

void BM_Jobs_FanOut64_vs_PlainPool(benchmark::State& state)
{
    Jobs jobs;
    PlainPool pool(WorkerCount());
    std::atomic<uint32_t> touched{0};
    bench::RunPair(
        state, "jobs 64 fan-out and join vs plain pool", 1e6, bench::NoGoal, [&] { return JobManagerFanRound(jobs, touched); },
        [&] { return PlainFanRound(pool, touched); });
}

// How soon a job added to a resting manager starts: after a pause of the given microseconds
// since the last job (0: the workers have only just found nothing; 2,000: they have long slept). Counter: median
// microseconds from the add to the job's first instruction.
std::atomic<int64_t> g_started{0};

void NoteStart(uintptr_t, uintptr_t, uintptr_t, uintptr_t)
{
    g_started.store(Clock::now().time_since_epoch().count(), std::memory_order_release);
}

void BM_Jobs_StartAfterRest(benchmark::State& state)
{
    Jobs jobs;
    const auto rest = std::chrono::microseconds(state.range(0));
    std::vector<double> latencies;
    for (auto _ : state)
    {
        for (int i = 0; i < 200; ++i)
        {
            Ot::Jobs::JobHandle h;
            jobs.manager.AddJob(h, Ot::Jobs::JobDeclaration(Empty), 0, 0);
            h.Wait();
            const auto until = Clock::now() + rest;
            while (Clock::now() < until)
                std::this_thread::sleep_for(rest / 4);
            const auto added = Clock::now();
            jobs.manager.AddJob(h, Ot::Jobs::JobDeclaration(NoteStart), 0, 0);
            h.Wait();
            const int64_t started = g_started.load(std::memory_order_acquire);
            latencies.push_back(double(started - added.time_since_epoch().count()) / 1e3);
        }
    }
    std::nth_element(latencies.begin(), latencies.begin() + latencies.size() / 2, latencies.end());
    state.counters["us to start"] = latencies[latencies.size() / 2];
}

// Where a round of the fan-out goes: from the round's start, the median microseconds until the
// 64 jobs are added, until the first of them starts and the last of them ends on a worker, and
// until the waiter sees the join done. The jobs are as small as the pair's: each notes the time.
struct FanSteps
{
    std::atomic<uint32_t> started{0};
    std::atomic<int64_t> firstStart{0};
    std::atomic<int64_t> lastEnd{0};
};

int64_t NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

void StampedTouch(uintptr_t, uintptr_t steps, uintptr_t, uintptr_t)
{
    auto* s = reinterpret_cast<FanSteps*>(steps);
    if (s->started.fetch_add(1, std::memory_order_relaxed) == 0)
        s->firstStart.store(NowNs(), std::memory_order_relaxed);
    // The latest end wins; the join's completion orders every store before the wait returns.
    const int64_t end = NowNs();
    int64_t last = s->lastEnd.load(std::memory_order_relaxed);
    while (last < end && !s->lastEnd.compare_exchange_weak(last, end, std::memory_order_relaxed))
    {
    }
}

double Median(std::vector<double>& v)
{
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
}

void BM_Jobs_FanOut64Steps(benchmark::State& state)
{
    Jobs jobs;
    const Ot::Jobs::JobDeclaration work(StampedTouch);
    const Ot::Jobs::JobDeclaration joinDeclaration;
    std::vector<double> added, firstStart, lastEnd, joinSeen;
    for (auto _ : state)
        for (int round = 0; round < Rounds; ++round)
        {
            FanSteps steps;
            const int64_t start = NowNs();
            Ot::Jobs::JobHandle join, fan[FanOut];
            jobs.manager.CreateJob(join, joinDeclaration);
            for (Ot::Jobs::JobHandle& f : fan)
                jobs.manager.AddJob(f, work, 0, reinterpret_cast<uintptr_t>(&steps));
            const int64_t allAdded = NowNs();
            join.AddDependencies(fan, FanOut, Ot::Jobs::JobWaitComplete);
            join.Wait();
            const int64_t seen = NowNs();
            added.push_back(double(allAdded - start) / 1e3);
            firstStart.push_back(double(steps.firstStart.load() - start) / 1e3);
            lastEnd.push_back(double(steps.lastEnd.load() - start) / 1e3);
            joinSeen.push_back(double(seen - start) / 1e3);
        }
    state.counters["us added"] = Median(added);
    state.counters["us first starts"] = Median(firstStart);
    state.counters["us last ends"] = Median(lastEnd);
    state.counters["us join seen"] = Median(joinSeen);
}

BENCHMARK(BM_Jobs_EmptyJobs_vs_oneTBB)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Jobs_EmptyJobs_vs_PlainPool)->Iterations(6)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Jobs_FanOut64_vs_oneTBB)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Jobs_FanOut64_vs_PlainPool)->Iterations(6)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Jobs_FanOut64Steps)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Jobs_StartAfterRest)
    ->Arg(0)
    ->Arg(30)
    ->Arg(2000)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
} // namespace
