// The module heap against the C library's malloc, mimalloc and jemalloc on two workloads with a
// fixed seed, each allocator replaying the same trace of requests and frees:
// - mixed: a live set of 10,000 blocks of 16 to 4,096 bytes and one million free-and-replace
//   steps;
// - game-shaped: 20,000 long-lived small blocks, then frames that each allocate 400 small blocks
//   of a few sizes through the tagged allocator face and free in one burst the blocks whose
//   lifetime of 1 to 8 frames has ended, with a few large blocks (256 KiB to 2 MiB) replaced now
//   and then. Every block gets its first word written, as its owner would.
// Times are the thread's processor time. mimalloc and jemalloc are opened at run time with their symbols kept local, so that the
// process's own malloc stays the C library's.
#include "bench/side_by_side.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <random>
#include <string>
#include <vector>

#include "core/memory/memory_heap.h"
#include "platform/virtual_memory.h"

namespace
{
constexpr uint32_t HeapBytes = 256u << 20;
constexpr uint32_t FreeOp = 0; // an operation of size 0 frees its slot

struct Operation
{
    uint32_t slot;
    uint32_t size;
};

struct Trace
{
    uint32_t slots = 0;
    std::vector<Operation> setup;  // outside the timing
    std::vector<Operation> timed;
    std::vector<Operation> teardown;
};

const Trace& MixedTrace()
{
    static const Trace trace = []
    {
        constexpr uint32_t LiveBlocks = 10000;
        constexpr uint32_t Steps = 1000000;
        Trace t;
        t.slots = LiveBlocks;
        std::mt19937 rng(20240607);
        std::uniform_int_distribution<uint32_t> size(16, 4096);
        std::uniform_int_distribution<uint32_t> slot(0, LiveBlocks - 1);
        for (uint32_t i = 0; i < LiveBlocks; ++i)
            t.setup.push_back({i, size(rng)});
        for (uint32_t i = 0; i < Steps; ++i)
        {
            const uint32_t s = slot(rng);
            t.timed.push_back({s, FreeOp});
            t.timed.push_back({s, size(rng)});
        }
        for (uint32_t i = 0; i < LiveBlocks; ++i)
            t.teardown.push_back({i, FreeOp});
        return t;
    }();
    return trace;
}

const Trace& GameTrace()
{
    static const Trace trace = []
    {
        constexpr uint32_t LongLived = 20000;
        constexpr uint32_t Frames = 2000;
        constexpr uint32_t PerFrame = 400;
        constexpr uint32_t MaxLifetime = 8;
        constexpr uint32_t LargeBlocks = 4;
        constexpr uint32_t LargeEvery = 50;
        static const uint32_t sizes[] = {16, 24, 32, 48, 64, 96, 128, 256};
        static const uint32_t weights[] = {20, 15, 20, 15, 10, 10, 5, 5};
        Trace t;
        std::mt19937 rng(20261217);
        std::discrete_distribution<uint32_t> pick(std::begin(weights), std::end(weights));
        std::uniform_int_distribution<uint32_t> lifetime(1, MaxLifetime);
        std::uniform_int_distribution<uint32_t> large(256u << 10, 2u << 20);
        std::vector<uint32_t> freeSlots;
        auto take = [&]
        {
            if (freeSlots.empty())
                return t.slots++;
            const uint32_t s = freeSlots.back();
            freeSlots.pop_back();
            return s;
        };
        std::vector<uint32_t> longLived, largeSlots;
        for (uint32_t i = 0; i < LongLived; ++i)
        {
            const uint32_t s = take();
            longLived.push_back(s);
            t.setup.push_back({s, sizes[pick(rng)]});
        }
        for (uint32_t i = 0; i < LargeBlocks; ++i)
        {
            const uint32_t s = take();
            largeSlots.push_back(s);
            t.setup.push_back({s, large(rng)});
        }
        std::vector<std::vector<uint32_t>> dying(MaxLifetime + 1); // by frames from now
        for (uint32_t frame = 0; frame < Frames; ++frame)
        {
            for (uint32_t i = 0; i < PerFrame; ++i)
            {
                const uint32_t s = take();
                t.timed.push_back({s, sizes[pick(rng)]});
                dying[(frame + lifetime(rng)) % (MaxLifetime + 1)].push_back(s);
            }
            // The frame's burst: everything whose time is up, in the order it was made.
            std::vector<uint32_t>& burst = dying[frame % (MaxLifetime + 1)];
            for (uint32_t s : burst)
            {
                t.timed.push_back({s, FreeOp});
                freeSlots.push_back(s);
            }
            burst.clear();
            if (frame % LargeEvery == 0)
            {
                const uint32_t s = largeSlots[(frame / LargeEvery) % LargeBlocks];
                t.timed.push_back({s, FreeOp});
                t.timed.push_back({s, large(rng)});
            }
        }
        for (std::vector<uint32_t>& list : dying)
            for (uint32_t s : list)
                t.teardown.push_back({s, FreeOp});
        for (uint32_t s : longLived)
            t.teardown.push_back({s, FreeOp});
        for (uint32_t s : largeSlots)
            t.teardown.push_back({s, FreeOp});
        return t;
    }();
    return trace;
}

// Replays the trace; returns nanoseconds per timed operation, or a negative value when a
// request failed.
template <typename Allocator> double Replay(const Trace& trace, Allocator& allocator)
{
    std::vector<void*> live(trace.slots, nullptr);
    bool failed = false;
    auto run = [&](const std::vector<Operation>& operations)
    {
        for (const Operation& op : operations)
        {
            void*& p = live[op.slot];
            if (op.size == FreeOp)
            {
                allocator.Release(p);
                p = nullptr;
            }
            else
            {
                p = allocator.Get(op.size);
                if (p == nullptr)
                {
                    failed = true;
                    continue;
                }
                *static_cast<uint64_t*>(p) = op.size; // the owner fills its block in
            }
        }
    };
    run(trace.setup);
    const double start = bench::ThreadSeconds();
    run(trace.timed);
    const double seconds = bench::ThreadSeconds() - start;
    run(trace.teardown);
    return failed ? -1 : seconds * 1e9 / double(trace.timed.size());
}

// ---- the sides ---------------------------------------------------------------------------------

// The module heap as the game's modules reach it: the tagged allocator face for the game-shaped
// workload, the heap itself for the mixed one.
class ModuleHeapSide
{
public:
    explicit ModuleHeapSide(bool tagged) : m_tagged(tagged), m_block(platform::AllocateLow(HeapBytes))
    {
        m_allocator.Init(m_block, HeapBytes);
        m_face = &m_allocator;
    }
    ~ModuleHeapSide()
    {
        m_allocator.Shutdown();
        platform::Release(m_block, HeapBytes);
    }
    void* Get(uint32_t size)
    {
        return m_tagged ? m_face->Allocate(size, "GameObject", 0) : m_allocator.GetHeap().Allocate(size, 4);
    }
    void Release(void* p)
    {
        if (m_tagged)
            m_face->Free(p, 0);
        else
            m_allocator.GetHeap().Free(p);
    }

private:
    bool m_tagged;
    void* m_block;
    HeapOwningAllocator m_allocator;
    IAllocator* m_face;
};

struct CLibrarySide
{
    void* Get(uint32_t size) { return std::malloc(size); }
    void Release(void* p) { std::free(p); }
};

// malloc and free of a library opened with its symbols kept local.
class OpenedSide
{
public:
    explicit OpenedSide(const char* library)
    {
        m_handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
        if (m_handle == nullptr)
        {
            m_error = dlerror();
            return;
        }
        m_malloc = reinterpret_cast<void* (*)(size_t)>(dlsym(m_handle, "malloc"));
        m_free = reinterpret_cast<void (*)(void*)>(dlsym(m_handle, "free"));
        if (m_malloc == nullptr || m_free == nullptr)
            m_error = std::string(library) + " has no malloc and free";
    }
    bool Ready() const { return m_error.empty(); }
    const std::string& Error() const { return m_error; }
    void* Get(uint32_t size) { return m_malloc(size); }
    void Release(void* p) { m_free(p); }

private:
    void* m_handle = nullptr;
    void* (*m_malloc)(size_t) = nullptr;
    void (*m_free)(void*) = nullptr;
    std::string m_error;
};

// Opened once per process; never closed, as the allocators do not expect it.
OpenedSide& Opened(const char* library)
{
    if (std::strcmp(library, "mimalloc") == 0)
    {
        static OpenedSide side("libmimalloc.so.2");
        return side;
    }
    static OpenedSide side("libjemalloc.so.2");
    return side;
}

template <typename Theirs>
void HeapPair(benchmark::State& state, const std::string& pair, const Trace& trace, bool tagged, Theirs& theirs,
              double goal)
{
    ModuleHeapSide ours(tagged);
    bool failed = false;
    bench::RunPair(
        state, pair, 1.0, goal,
        [&]
        {
            const double ns = Replay(trace, ours);
            failed |= ns < 0;
            return ns;
        },
        [&]
        {
            const double ns = Replay(trace, theirs);
            failed |= ns < 0;
            return ns;
        });
    if (failed)
        state.SkipWithError("a request failed");
}

void Heap(benchmark::State& state, bool game, const char* other, double goal)
{
    const Trace& trace = game ? GameTrace() : MixedTrace();
    const std::string pair = std::string("heap ") + (game ? "game-shaped" : "mixed") + " vs " + other;
    if (std::strcmp(other, "libc") == 0)
    {
        CLibrarySide libc;
        HeapPair(state, pair, trace, game, libc, goal);
        return;
    }
    OpenedSide& side = Opened(other);
    if (!side.Ready())
    {
        state.SkipWithError(side.Error().c_str());
        for (auto _ : state)
        {
        }
        return;
    }
    HeapPair(state, pair, trace, game, side, goal);
}

// Counters: ours and theirs in nanoseconds per operation (a request or a free).
BENCHMARK_CAPTURE(Heap, Mixed_vs_libc, false, "libc", bench::NoGoal)->Iterations(6)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Heap, Mixed_vs_mimalloc, false, "mimalloc", bench::NoGoal)->Iterations(6)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Heap, Mixed_vs_jemalloc, false, "jemalloc", bench::NoGoal)->Iterations(6)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Heap, GameShaped_vs_libc, true, "libc", 1.0)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Heap, GameShaped_vs_mimalloc, true, "mimalloc", 1.5)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Heap, GameShaped_vs_jemalloc, true, "jemalloc", bench::NoGoal)->Iterations(10)->Unit(benchmark::kMillisecond);
} // namespace
