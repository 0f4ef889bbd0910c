// The module heap against the C library's malloc and free on one mixed workload: a live set of
// 10,000 blocks of 16 to 4,096 bytes, one million free-and-replace steps, a fixed seed. The
// goal is the module heap within 1.3x of the C library's time per step.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <vector>

#include "core/memory/memory_heap.h"
#include "platform/virtual_memory.h"

namespace
{
constexpr uint32_t LiveBlocks = 10000;
constexpr uint32_t Steps = 1000000;
constexpr uint32_t MinSize = 16;
constexpr uint32_t MaxSize = 4096;
constexpr uint32_t HeapBytes = 128u << 20;

struct Workload
{
    std::vector<uint32_t> initialSizes;
    std::vector<uint32_t> slots;
    std::vector<uint32_t> sizes;
};

const Workload& TheWorkload()
{
    static const Workload w = []
    {
        Workload work;
        std::mt19937 rng(20240607);
        std::uniform_int_distribution<uint32_t> size(MinSize, MaxSize);
        std::uniform_int_distribution<uint32_t> slot(0, LiveBlocks - 1);
        for (uint32_t i = 0; i < LiveBlocks; ++i)
            work.initialSizes.push_back(size(rng));
        for (uint32_t i = 0; i < Steps; ++i)
        {
            work.slots.push_back(slot(rng));
            work.sizes.push_back(size(rng));
        }
        return work;
    }();
    return w;
}

// Runs the steps once and returns the nanoseconds per step; the live set is built and torn
// down outside the timing.
template <typename Alloc, typename Free> double RunSteps(Alloc allocate, Free release)
{
    const Workload& w = TheWorkload();
    std::vector<void*> live(LiveBlocks);
    for (uint32_t i = 0; i < LiveBlocks; ++i)
        live[i] = allocate(w.initialSizes[i]);
    auto start = std::chrono::steady_clock::now();
    for (uint32_t i = 0; i < Steps; ++i)
    {
        void*& p = live[w.slots[i]];
        release(p);
        p = allocate(w.sizes[i]);
        benchmark::DoNotOptimize(p);
    }
    auto stop = std::chrono::steady_clock::now();
    for (void* p : live)
        release(p);
    return std::chrono::duration<double, std::nano>(stop - start).count() / Steps;
}

struct ModuleHeapRun
{
    ModuleHeapRun() : block(platform::AllocateLow(HeapBytes)) { heap.Init(block, HeapBytes); }
    ~ModuleHeapRun()
    {
        heap.Shutdown();
        platform::Release(block, HeapBytes);
    }
    double Run()
    {
        return RunSteps([this](uint32_t n) { return heap.Allocate(n, 4); },
                        [this](void* p) { heap.Free(p); });
    }
    void* block;
    MemoryHeap heap;
};

double RunMalloc()
{
    return RunSteps([](uint32_t n) { return std::malloc(n); }, [](void* p) { std::free(p); });
}

void BM_MixedWorkload_ModuleHeap(benchmark::State& state)
{
    ModuleHeapRun run;
    double ns = 0;
    for (auto _ : state)
        ns = run.Run();
    state.counters["ns_per_step"] = ns;
}

void BM_MixedWorkload_CLibrary(benchmark::State& state)
{
    double ns = 0;
    for (auto _ : state)
        ns = RunMalloc();
    state.counters["ns_per_step"] = ns;
}

// Both in one run, alternating, so the ratio compares like with like.
void BM_MixedWorkload_Ratio(benchmark::State& state)
{
    ModuleHeapRun run;
    double heapNs = 0, mallocNs = 0;
    for (auto _ : state)
    {
        mallocNs = RunMalloc();
        heapNs = run.Run();
    }
    state.counters["heap_ns_per_step"] = heapNs;
    state.counters["malloc_ns_per_step"] = mallocNs;
    state.counters["ratio"] = heapNs / mallocNs;
}

BENCHMARK(BM_MixedWorkload_ModuleHeap)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MixedWorkload_CLibrary)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MixedWorkload_Ratio)->Iterations(3)->Unit(benchmark::kMillisecond);
} // namespace
