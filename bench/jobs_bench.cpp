// The job manager against a plain mutex-and-condition thread pool with the same worker count:
// many empty jobs added and waited for, and rounds of a 64-job fan-out with a join.
#include "app/platform/job_managers.h"
#include "app/platform/processor_info.h"
#include "core/jobs/job_manager.h"
#include "core/memory/allocator.h"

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

void BM_JobManagerEmptyJobs(benchmark::State& state)
{
    Jobs jobs;
    std::vector<Ot::Jobs::JobHandle> handles(EmptyJobs);
    const Ot::Jobs::JobDeclaration declaration(Empty);
    double seconds = 0;
    for (auto _ : state)
    {
        const Clock::time_point start = Clock::now();
        for (Ot::Jobs::JobHandle& h : handles)
            jobs.manager.AddJob(h, declaration);
        for (Ot::Jobs::JobHandle& h : handles)
            h.Wait();
        seconds += Seconds(start);
    }
    state.counters["jobs_per_second"] = double(state.iterations()) * EmptyJobs / seconds;
    state.counters["workers"] = jobs.manager.GetThreadCount(0);
}

void BM_JobManagerFanOutFanIn(benchmark::State& state)
{
    Jobs jobs;
    const Ot::Jobs::JobDeclaration work(Touch);
    const Ot::Jobs::JobDeclaration joinDeclaration;
    std::atomic<uint32_t> touched{0};
    double seconds = 0;
    for (auto _ : state)
    {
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
        seconds += Seconds(start);
    }
    state.counters["us_per_round"] = seconds * 1e6 / (double(state.iterations()) * Rounds);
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

void BM_PlainPoolEmptyJobs(benchmark::State& state)
{
    PlainPool pool(WorkerCount());
    std::vector<std::atomic<bool>> done(EmptyJobs);
    double seconds = 0;
    for (auto _ : state)
    {
        const Clock::time_point start = Clock::now();
        for (std::atomic<bool>& d : done)
        {
            d.store(false, std::memory_order_relaxed);
            pool.Add({PlainEmpty, nullptr, &d});
        }
        for (std::atomic<bool>& d : done)
            PlainPool::Wait(d);
        seconds += Seconds(start);
    }
    state.counters["jobs_per_second"] = double(state.iterations()) * EmptyJobs / seconds;
    state.counters["workers"] = pool.Workers();
}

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

void BM_PlainPoolFanOutFanIn(benchmark::State& state)
{
    PlainPool pool(WorkerCount());
    std::atomic<uint32_t> touched{0};
    double seconds = 0;
    for (auto _ : state)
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
        seconds += Seconds(start);
    }
    state.counters["us_per_round"] = seconds * 1e6 / (double(state.iterations()) * Rounds);
}
} // namespace

BENCHMARK(BM_JobManagerEmptyJobs)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_PlainPoolEmptyJobs)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_JobManagerFanOutFanIn)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_PlainPoolFanOutFanIn)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
