// Crc32Raw and Crc32NoCase against zlib's crc32 on the same bytes: 1 MiB of text, and names of
// 16 and 64 bytes, the lengths resource names have (1,024 different names a round, so that the
// branches do not learn one). Crc32NoCase also folds case and finds the text's end itself, so
// its ratio to zlib counts that work too; its goal is a rate on 1 MiB.
#include "bench/side_by_side.h"

#include <benchmark/benchmark.h>
#include <string>
#include <vector>
#include <zlib.h>

#include "core/text/crc.h"

namespace
{
constexpr size_t MiB = 1u << 20;
constexpr int NameCount = 1024;

// Text of mixed case with one terminating NUL.
std::vector<char> MakeText(size_t size, size_t seed)
{
    std::vector<char> t(size + 1);
    for (size_t i = 0; i < size; ++i)
        t[i] = char('A' + ((i + seed) * 7 + (i + seed) / 13) % 58);
    t[size] = '\0';
    return t;
}

const std::vector<char>& LongText()
{
    static const std::vector<char> text = MakeText(MiB, 0);
    return text;
}

// Names of one length, each terminated.
const std::vector<std::vector<char>>& Names(size_t length)
{
    static std::vector<std::vector<char>> names16, names64;
    std::vector<std::vector<char>>& names = length == 16 ? names16 : names64;
    if (names.empty())
        for (int i = 0; i < NameCount; ++i)
            names.push_back(MakeText(length, size_t(i) * 131));
    return names;
}

uint32_t Zlib(const char* bytes, size_t length)
{
    return uint32_t(crc32(0L, reinterpret_cast<const Bytef*>(bytes), uInt(length)));
}

// Processor seconds per text for one pass over every text; the checksums are summed so none is dropped.
template <typename F> double Pass(const std::vector<const std::vector<char>*>& texts, size_t length, int repeat, F f)
{
    uint32_t sum = 0;
    const double start = bench::ThreadSeconds();
    for (int r = 0; r < repeat; ++r)
        for (const std::vector<char>* t : texts)
            sum += f(t->data(), length);
    benchmark::DoNotOptimize(sum);
    return (bench::ThreadSeconds() - start) / (double(repeat) * double(texts.size()));
}

std::vector<const std::vector<char>*> Texts(size_t length)
{
    std::vector<const std::vector<char>*> texts;
    if (length == MiB)
        texts.push_back(&LongText());
    else
        for (const std::vector<char>& n : Names(length))
            texts.push_back(&n);
    return texts;
}

std::string LengthName(size_t length)
{
    return length == MiB ? "1 MiB" : std::to_string(length) + " B names";
}

int Repeat(size_t length)
{
    return length == MiB ? 20 : 100;
}

// Counters: nanoseconds per text.
void Crc32Raw_vs_zlib(benchmark::State& state, size_t length, double goal)
{
    const std::vector<const std::vector<char>*> texts = Texts(length);
    // The same checksum first: ours is the complement of zlib's.
    if (Crc32Raw(texts[0]->data(), int(length)) != ~Zlib(texts[0]->data(), length))
        state.SkipWithError("Crc32Raw differs from zlib");
    bench::RunPair(
        state, "Crc32Raw " + LengthName(length) + " vs zlib crc32", 1e9, goal,
        [&] { return Pass(texts, length, Repeat(length), [](const char* p, size_t n) { return Crc32Raw(p, int(n)); }); },
        [&] { return Pass(texts, length, Repeat(length), Zlib); });
}

void Crc32NoCase_vs_zlib(benchmark::State& state, size_t length)
{
    const std::vector<const std::vector<char>*> texts = Texts(length);
    std::vector<double> rounds;
    bench::RunPair(
        state, "Crc32NoCase " + LengthName(length) + " vs zlib crc32", 1e9, bench::NoGoal,
        [&]
        {
            const double s = Pass(texts, length, Repeat(length), [](const char* p, size_t) { return Crc32NoCase(p); });
            rounds.push_back(s);
            return s;
        },
        [&] { return Pass(texts, length, Repeat(length), Zlib); });
    const double gbPerSecond = double(length) / bench::Median(rounds) / 1e9;
    state.counters["ours_GB_per_s"] = gbPerSecond;
    if (length == MiB)
        bench::RecordFigure("Crc32NoCase 1 MiB rate (median round)", gbPerSecond, "GB/s", 1.0);
}

BENCHMARK_CAPTURE(Crc32Raw_vs_zlib, 1MiB, MiB, 1.0)->Iterations(21)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Crc32Raw_vs_zlib, name16, size_t(16), bench::NoGoal)->Iterations(21)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Crc32Raw_vs_zlib, name64, size_t(64), bench::NoGoal)->Iterations(21)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Crc32NoCase_vs_zlib, 1MiB, MiB)->Iterations(21)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Crc32NoCase_vs_zlib, name16, size_t(16))->Iterations(21)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Crc32NoCase_vs_zlib, name64, size_t(64))->Iterations(21)->Unit(benchmark::kMillisecond);
} // namespace
