#include <benchmark/benchmark.h>
#include <cstdio>

#include "core/text/bounded_print.h"
#include "core/text/formatted_print.h"

// FormatToBuffer against the C library's snprintf on the same formats, in the same run, with the
// engine libraries' own StrFormatN beside them for comparison.
namespace
{
using Printer = int (*)(char*, size_t, const char*, ...);

char g_buffer[128];

void BM_Int(benchmark::State& state, Printer print)
{
    int value = 1234567;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(print(g_buffer, sizeof g_buffer, "%d", value));
        benchmark::ClobberMemory();
        ++value;
    }
}

void BM_Real(benchmark::State& state, Printer print)
{
    double value = 1234.5678;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(print(g_buffer, sizeof g_buffer, "%.2f", value));
        benchmark::ClobberMemory();
        value += 0.25;
    }
}

void BM_Text(benchmark::State& state, Printer print)
{
    const char* name = "DISTRICT_10001";
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(print(g_buffer, sizeof g_buffer, "%s/%s.BNDL", "WORLD", name));
        benchmark::ClobberMemory();
    }
}

BENCHMARK_CAPTURE(BM_Int, FormatToBuffer, &FormatToBuffer);
BENCHMARK_CAPTURE(BM_Int, snprintf, &std::snprintf);
BENCHMARK_CAPTURE(BM_Int, StrFormatN, &StrFormatN);
BENCHMARK_CAPTURE(BM_Real, FormatToBuffer, &FormatToBuffer);
BENCHMARK_CAPTURE(BM_Real, snprintf, &std::snprintf);
BENCHMARK_CAPTURE(BM_Real, StrFormatN, &StrFormatN);
BENCHMARK_CAPTURE(BM_Text, FormatToBuffer, &FormatToBuffer);
BENCHMARK_CAPTURE(BM_Text, snprintf, &std::snprintf);
BENCHMARK_CAPTURE(BM_Text, StrFormatN, &StrFormatN);
} // namespace
