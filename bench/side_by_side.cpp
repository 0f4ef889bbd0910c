#include "bench/side_by_side.h"

#include "core/memory/singleton_manager.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <thread>
#include <unistd.h>

namespace bench
{
namespace
{
struct SummaryLine
{
    double value;
    double goal;
    std::string unit; // empty for a ratio (lower is better); else a figure (higher is better)
};

std::map<std::string, SummaryLine>& Summary()
{
    static std::map<std::string, SummaryLine> lines;
    return lines;
}
} // namespace

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void PairRounds::Add(double ours, double theirs)
{
    m_ours.push_back(ours);
    m_theirs.push_back(theirs);
    m_ratios.push_back(theirs > 0 ? ours / theirs : 0);
}

void PairRounds::Report(benchmark::State& state, const std::string& pair, double unitScale, double goal) const
{
    const double ratio = Median(m_ratios);
    state.counters["ours"] = Median(m_ours) * unitScale;
    state.counters["theirs"] = Median(m_theirs) * unitScale;
    state.counters["ratio"] = ratio;
    Summary()[pair] = {ratio, goal, ""};
}

void RecordFigure(const std::string& name, double value, const char* unit, double goal)
{
    Summary()[name] = {value, goal, unit};
}
} // namespace bench

namespace
{
// jemalloc keeps more thread-local storage than the loader sets aside for a library opened at
// run time; the loader's tunable must be set before the process starts, so start again with it.
void EnsureRoomForOpenedAllocators(char** argv)
{
    const char* tunables = std::getenv("GLIBC_TUNABLES");
    if (tunables != nullptr && std::strstr(tunables, "glibc.rtld.optional_static_tls") != nullptr)
        return;
    std::string value = "glibc.rtld.optional_static_tls=16384";
    if (tunables != nullptr && *tunables)
        value = std::string(tunables) + ":" + value;
    setenv("GLIBC_TUNABLES", value.c_str(), 1);
    // The new image keeps the process id, so it would find this image's singleton record by its
    // variable and adopt an address that the exec throws away.
    char singletons[32];
    ko::core::SingletonManager::BuildName(singletons);
    unsetenv(singletons);
    execv("/proc/self/exe", argv);
    // Not fatal: the jemalloc pairs report that they could not open it.
}

void PrintSummary()
{
    std::printf("\nSide by side (ours / theirs; lower is better unless a unit is shown)\n");
    std::printf("%-62s %10s %8s  %s\n", "pair", "value", "goal", "");
    for (const auto& [name, line] : bench::Summary())
    {
        const bool hasGoal = line.goal != bench::NoGoal;
        const bool met = line.unit.empty() ? line.value <= line.goal : line.value >= line.goal;
        char goal[32] = "-";
        if (hasGoal)
            std::snprintf(goal, sizeof goal, line.unit.empty() ? "<= %.2f" : ">= %.2f", line.goal);
        std::printf("%-62s %10.3f %8s  %s%s\n", name.c_str(), line.value, goal, line.unit.c_str(),
                    hasGoal ? (met ? "  met" : "  NOT MET") : "");
    }
}
} // namespace

int main(int argc, char** argv)
{
    EnsureRoomForOpenedAllocators(argv);
    // The game runs many threads, and the C library's malloc takes its locks only once a second
    // thread has existed: start one, so that every pair measures the library as the game has it.
    std::thread([] {}).join();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintSummary();
    return 0;
}
