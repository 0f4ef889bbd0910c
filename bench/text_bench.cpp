// FormatToBuffer against the C library's snprintf and against fmt's format_to_n on integers,
// reals and short texts, the same values in the same buffer. The engine libraries' StrFormatN
// prints reals in its own style, so it is shown on its own, not as a pair.
#include "bench/side_by_side.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <string>
#include <fmt/format.h>

#include "core/text/bounded_print.h"
#include "core/text/formatted_print.h"

namespace
{
// Large enough that the two clock reads round each batch vanish in the per-call figure: 15 rounds
// make 3,000,000 calls a side.
constexpr int Calls = 200000;
// Shared by all the formatters. The longest text here, WORLD/DISTRICT_10001.BNDL, takes 25
// characters and a terminator, so nothing is cut short. Being global, it can be used by lambdas
// that capture nothing.
char g_buffer[128];

enum class Work
{
    Int,
    Real,
    Text
};

const char* const Name = "DISTRICT_10001";

// The kind of work is chosen before timing starts, so the switch costs nothing per call. Returns
// processor seconds per call.
double Ours(Work work)
{
    switch (work)
    {
    case Work::Int:
        // Runs from 1234567 to 1434566, so every value has seven digits.
        return bench::SecondsPerCall(Calls, [](int i) { benchmark::DoNotOptimize(FormatToBuffer(g_buffer, sizeof g_buffer, "%d", 1234567 + i)); });
    case Work::Real:
        // Runs from 1234.57 to 51234.32 as printed, so the whole part grows from four digits to
        // five.
        return bench::SecondsPerCall(
            Calls, [](int i) { benchmark::DoNotOptimize(FormatToBuffer(g_buffer, sizeof g_buffer, "%.2f", 1234.5678 + i * 0.25)); });
    case Work::Text:
        break;
    }
    return bench::SecondsPerCall(
        Calls, [](int) { benchmark::DoNotOptimize(FormatToBuffer(g_buffer, sizeof g_buffer, "%s/%s.BNDL", "WORLD", Name)); });
}

// Formats and values must stay the same as in Ours, or the ratio would compare different work.
double CLibrary(Work work)
{
    switch (work)
    {
    case Work::Int:
        return bench::SecondsPerCall(Calls, [](int i) { benchmark::DoNotOptimize(std::snprintf(g_buffer, sizeof g_buffer, "%d", 1234567 + i)); });
    case Work::Real:
        return bench::SecondsPerCall(
            Calls, [](int i) { benchmark::DoNotOptimize(std::snprintf(g_buffer, sizeof g_buffer, "%.2f", 1234.5678 + i * 0.25)); });
    case Work::Text:
        break;
    }
    return bench::SecondsPerCall(
        Calls, [](int) { benchmark::DoNotOptimize(std::snprintf(g_buffer, sizeof g_buffer, "%s/%s.BNDL", "WORLD", Name)); });
}

// fmt writes no terminator; it is added, as the game's texts need one.
template <typename... Args> void Fmt(fmt::format_string<Args...> format, Args&&... args)
{
    // One byte is held back for the terminator: at most 127 characters are written, so result.out
    // points at g_buffer + 127 at the furthest.
    const auto result = fmt::format_to_n(g_buffer, sizeof g_buffer - 1, format, std::forward<Args>(args)...);
    *result.out = '\0';
    benchmark::DoNotOptimize(result.size);
}

double FmtLibrary(Work work)
{
    switch (work)
    {
    case Work::Int:
        return bench::SecondsPerCall(Calls, [](int i) { Fmt("{}", 1234567 + i); });
    case Work::Real:
        return bench::SecondsPerCall(Calls, [](int i) { Fmt("{:.2f}", 1234.5678 + i * 0.25); });
    case Work::Text:
        break;
    }
    return bench::SecondsPerCall(Calls, [](int) { Fmt("{}/{}.BNDL", "WORLD", Name); });
}

// Counters: nanoseconds per call.
const char* WorkName(Work work)
{
    return work == Work::Int ? "integer" : work == Work::Real ? "real" : "texts";
}

// The factor 1e9 turns seconds into nanoseconds. With a goal of 1.0 the summary says met when the
// median ratio is 1.0 or less. The work's name keeps the pair names distinct, as the summary holds
// one line per name.
void Format_vs_snprintf(benchmark::State& state, Work work)
{
    bench::RunPair(state, std::string("FormatToBuffer ") + WorkName(work) + " vs snprintf", 1e9, 1.0, [&] { return Ours(work); }, [&] { return CLibrary(work); });
}

void Format_vs_fmt(benchmark::State& state, Work work)
{
    bench::RunPair(state, std::string("FormatToBuffer ") + WorkName(work) + " vs fmt::format_to_n", 1e9,
                   bench::NoGoal, [&] { return Ours(work); }, [&] { return FmtLibrary(work); });
}

// An odd number of rounds makes the median a real round, the eighth of 15 in order, not a mean of
// two. Our side goes first in 8 of them.
BENCHMARK_CAPTURE(Format_vs_snprintf, int, Work::Int)->Iterations(15);
BENCHMARK_CAPTURE(Format_vs_snprintf, real, Work::Real)->Iterations(15);
BENCHMARK_CAPTURE(Format_vs_snprintf, text, Work::Text)->Iterations(15);
BENCHMARK_CAPTURE(Format_vs_fmt, int, Work::Int)->Iterations(15);
BENCHMARK_CAPTURE(Format_vs_fmt, real, Work::Real)->Iterations(15);
BENCHMARK_CAPTURE(Format_vs_fmt, text, Work::Text)->Iterations(15);

void BM_StrFormatN(benchmark::State& state)
{
    int value = 1234567;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(StrFormatN(g_buffer, sizeof g_buffer, "%d", value));
        // Makes the compiler treat the buffer as read, so the characters must really be written on
        // each pass.
        benchmark::ClobberMemory();
        ++value;
    }
}
BENCHMARK(BM_StrFormatN);
} // namespace
