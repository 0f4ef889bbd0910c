// A 256 MiB file read through a FileStream over the "p_hdd" device, against plain sequential
// reads of 256 KiB on the same file. Both run warm: the file is read once before timing. The
// pairs read the file through the bundle streams' ring and with plain read() calls of the same
// block size into the same buffer, alternating.
// BM_PlainReadThroughBuffer shows what a ring's size alone costs: 64 KiB reads walking a 5 MB
// buffer with no stream at all. The bundle streams' ring cannot beat that figure.
#include "bench/side_by_side.h"

#include <benchmark/benchmark.h>

#include "app/filesystem/file_stream.h"
#include "app/filesystem/file_system_host.h"
#include "platform/clock.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <ftw.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
constexpr uint64_t FileSize = 256ull << 20;
constexpr uint32_t PlainChunk = 256u << 10;

struct BenchFiles
{
    std::string folder;
    std::string path;
    std::unique_ptr<FileSystemHost> host;

    BenchFiles()
    {
        char pattern[] = "/tmp/dovstreamXXXXXX";
        if (!mkdtemp(pattern))
            std::abort();
        folder = pattern;
        path = folder + "/stream.bin";
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f)
            std::abort();
        std::vector<uint8_t> chunk(1u << 20);
        for (size_t i = 0; i < chunk.size(); ++i)
            chunk[i] = uint8_t(i * 31 + (i >> 9));
        for (uint64_t done = 0; done < FileSize; done += chunk.size())
            std::fwrite(chunk.data(), 1, chunk.size(), f);
        // Written back now, so that the write-back does not run under the first timed reads.
        std::fflush(f);
        fsync(fileno(f));
        std::fclose(f);

        host = std::make_unique<FileSystemHost>();
        if (!host->Initialise(nullptr, ("p_hdd:" + folder + "/").c_str()))
            std::abort();
    }
    ~BenchFiles()
    {
        host->Release();
        host.reset();
        nftw(
            folder.c_str(), [](const char* p, const struct stat*, int, struct FTW*) { return remove(p); }, 4,
            FTW_DEPTH | FTW_PHYS);
    }
};

BenchFiles& Files()
{
    static BenchFiles files;
    return files;
}

// Reads of chunk bytes, each into the next part of buffer (wrapping), so a buffer larger than
// the chunk moves through memory as a stream's ring does.
uint64_t PlainReadOnce(std::vector<uint8_t>& buffer, size_t chunk)
{
    const int fd = open(Files().path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        std::abort();
    uint64_t total = 0;
    size_t offset = 0;
    for (;;)
    {
        const ssize_t n = read(fd, buffer.data() + offset, chunk);
        if (n <= 0)
            break;
        benchmark::DoNotOptimize(buffer[offset]);
        total += uint64_t(n);
        offset += chunk;
        if (offset + chunk > buffer.size())
            offset = 0;
    }
    close(fd);
    return total;
}

uint64_t PlainReadOnce(std::vector<uint8_t>& buffer)
{
    return PlainReadOnce(buffer, buffer.size());
}

// Consumes the stream in place, as the bundle loader does; waits by yielding.
uint64_t StreamReadOnce(std::vector<uint8_t>& ring, int32_t blocks)
{
    Files(); // the file system lives with the test file; a filtered run may start here
    FileStream stream;
    if (!stream.Open("stream.bin", ring.data(), uint32_t(ring.size()), blocks, blocks, 0, 0, false, 0, ~0u))
        std::abort();
    uint64_t total = 0;
    for (;;)
    {
        bool finished = false;
        {
            AutoMutex lock(stream.Lock());
            const uint8_t* p = nullptr;
            uint32_t size = 0;
            if (stream.GetReadPointer(&p, &size))
            {
                benchmark::DoNotOptimize(p[0]);
                stream.Advance(size);
                total += size;
                continue;
            }
            const int32_t state = stream.State();
            finished = (stream.EndOfFile() && stream.GetBufferedBytes() == 0) || state == FileStreamClosed ||
                       state == FileStreamFailed;
        }
        if (finished)
            break;
        platform::SleepMs(0);
    }
    stream.RequestClose();
    while (stream.State() != FileStreamClosed || stream.RequestsOutstanding() != 0)
        platform::SleepMs(0);
    return total;
}

void BM_PlainRead256K(benchmark::State& state)
{
    std::vector<uint8_t> buffer(PlainChunk);
    PlainReadOnce(buffer); // warm the page cache
    for (auto _ : state)
    {
        if (PlainReadOnce(buffer) != FileSize)
            state.SkipWithError("short plain read");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(FileSize));
}
BENCHMARK(BM_PlainRead256K)->Unit(benchmark::kMillisecond)->UseRealTime();

// Not the goal's reference: plain reads of (chunk KiB) walking a buffer of (buffer KiB), the most
// a ring of that size and block could give with no stream at all. A 5 MB ring does not stay in
// the caches as one 256 KiB buffer does, so part of the gap to BM_PlainRead256K is memory.
void BM_PlainReadThroughBuffer(benchmark::State& state)
{
    std::vector<uint8_t> buffer(size_t(state.range(1)) << 10);
    const size_t chunk = size_t(state.range(0)) << 10;
    PlainReadOnce(buffer, chunk);
    for (auto _ : state)
    {
        if (PlainReadOnce(buffer, chunk) != FileSize)
            state.SkipWithError("short plain read");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(FileSize));
}
BENCHMARK(BM_PlainReadThroughBuffer)
    ->Args({64, 64})
    ->Args({64, 5120})
    ->Args({256, 5120})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// (ring KiB, blocks): the bundle streams' 5 MB in 80 blocks and the 2.5 MB reader's 40 blocks
// (both 64 KiB blocks), then rings of 256 KiB blocks.
void BM_FileStreamRing(benchmark::State& state)
{
    std::vector<uint8_t> ring(size_t(state.range(0)) << 10);
    const int32_t blocks = int32_t(state.range(1));
    StreamReadOnce(ring, blocks);
    for (auto _ : state)
    {
        if (StreamReadOnce(ring, blocks) != FileSize)
            state.SkipWithError("short stream read");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(FileSize));
}
BENCHMARK(BM_FileStreamRing)
    ->Args({5120, 80})
    ->Args({2560, 40})
    ->Args({1024, 4})
    ->Args({5120, 20})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// Counters: milliseconds per read of the whole file. (ring KiB, blocks) as above; the plain side
// reads blocks of ring / blocks bytes into the same memory.
void BM_FileStreamRing_vs_read(benchmark::State& state)
{
    std::vector<uint8_t> ring(size_t(state.range(0)) << 10);
    const int32_t blocks = int32_t(state.range(1));
    const size_t block = ring.size() / size_t(blocks);
    StreamReadOnce(ring, blocks);
    PlainReadOnce(ring, block);
    bool shortRead = false;
    bench::RunPair(
        state, "file stream ring " + std::to_string(ring.size() >> 10) + " KiB in " + std::to_string(blocks) +
                   " blocks vs read()",
        1e3, bench::NoGoal,
        [&]
        {
            const bench::Clock::time_point start = bench::Clock::now();
            shortRead |= StreamReadOnce(ring, blocks) != FileSize;
            return bench::SecondsSince(start);
        },
        [&]
        {
            const bench::Clock::time_point start = bench::Clock::now();
            shortRead |= PlainReadOnce(ring, block) != FileSize;
            return bench::SecondsSince(start);
        });
    if (shortRead)
        state.SkipWithError("short read");
}
BENCHMARK(BM_FileStreamRing_vs_read)
    ->Args({5120, 80})
    ->Args({2560, 40})
    ->Iterations(6)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
} // namespace
