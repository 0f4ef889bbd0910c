#pragma once
// Pairs measured side by side: both sides run in one process, one round each per benchmark
// iteration (the order swapped every round), so a noisy machine slows both alike. A pair
// reports each side's median round and the median of the per-round ratios ours / theirs, where
// lower is better; the closing summary lists every pair's ratio against its goal.
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <string>
#include <vector>

namespace bench
{
using Clock = std::chrono::steady_clock;

inline double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double Median(std::vector<double> values);

// No goal for the pair: it is reported, not judged.
constexpr double NoGoal = 0;

class PairRounds
{
public:
    // Both results in the same unit, lower is better (seconds, nanoseconds per step...).
    void Add(double ours, double theirs);
    // Sets the counters ours, theirs and ratio, and files the ratio for the summary under the
    // pair's name. unitScale turns a result into the counters' unit.
    void Report(benchmark::State& state, const std::string& pair, double unitScale, double goal) const;

private:
    std::vector<double> m_ours;
    std::vector<double> m_theirs;
    std::vector<double> m_ratios;
};

// Runs one round of each side per iteration, alternating which goes first. Each side returns
// its result for the round (lower is better).
template <typename Ours, typename Theirs>
void RunPair(benchmark::State& state, const std::string& pair, double unitScale, double goal, Ours ours,
             Theirs theirs)
{
    PairRounds rounds;
    bool oursFirst = true;
    for (auto _ : state)
    {
        double a, b;
        if (oursFirst)
        {
            a = ours();
            b = theirs();
        }
        else
        {
            b = theirs();
            a = ours();
        }
        oursFirst = !oursFirst;
        rounds.Add(a, b);
    }
    rounds.Report(state, pair, unitScale, goal);
}

// Processor time of the calling thread: on a machine shared with other work, time spent
// waiting for a processor is left out, so one-thread pairs compare the work itself.
inline double ThreadSeconds()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Times count calls of f on this thread and returns its processor seconds per call.
template <typename F> double SecondsPerCall(int count, F f)
{
    const double start = ThreadSeconds();
    for (int i = 0; i < count; ++i)
        f(i);
    return (ThreadSeconds() - start) / count;
}

// An absolute figure for the summary (a rate with a floor as its goal), higher is better.
void RecordFigure(const std::string& name, double value, const char* unit, double goal);
} // namespace bench
