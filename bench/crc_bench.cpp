#include <benchmark/benchmark.h>
#include <vector>
#include <zlib.h>

#include "core/text/crc.h"

namespace
{
constexpr size_t kSize = 1u << 20;

// 1 MiB of NUL-free text with one terminating NUL.
const std::vector<char>& Text()
{
    static const std::vector<char> text = [] {
        std::vector<char> t(kSize + 1);
        for (size_t i = 0; i < kSize; ++i)
            t[i] = char('A' + (i * 7 + i / 13) % 58);
        t[kSize] = '\0';
        return t;
    }();
    return text;
}

void BM_Crc32NoCase(benchmark::State& state)
{
    const char* text = Text().data();
    for (auto _ : state)
        benchmark::DoNotOptimize(Crc32NoCase(text));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
}
BENCHMARK(BM_Crc32NoCase);

void BM_Crc32Raw(benchmark::State& state)
{
    const char* text = Text().data();
    for (auto _ : state)
        benchmark::DoNotOptimize(Crc32Raw(text, int(kSize)));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
}
BENCHMARK(BM_Crc32Raw);

void BM_ZlibCrc32(benchmark::State& state)
{
    const Bytef* bytes = reinterpret_cast<const Bytef*>(Text().data());
    for (auto _ : state)
        benchmark::DoNotOptimize(crc32(0L, bytes, uInt(kSize)));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
}
BENCHMARK(BM_ZlibCrc32);
} // namespace
