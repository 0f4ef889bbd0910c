// The simulation cost of one 60 Hz frame with eight race cars in the loaded test district: the
// game runs in-process in a folder the world data tool wrote, the cars are added through the
// game logic's competitors (each asks the race cars for its car and drives it with controls of its
// own), and once the vehicle world holds all eight each iteration runs one frame's module update
// (every module's sub-steps, no rendering).
#include "bench/drive_bench_support.h"
#include "bench/game_run_bench.h"

#include "tools/world_data/world_data.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{
void BM_DriveFrameEightCars(benchmark::State& state)
{
    std::string error;
    DriveBench run;
    run.state = &state;
    GameRunBench::RunGame("dovgame-drive-bench", WriteDriveBenchFolder, WatchDriveBench, &run, &error);
    if (!run.measured)
        state.SkipWithError(error.empty() ? "the eight cars did not reach the vehicle world with their bodies"
                                          : error.c_str());
}
// One run of the game: the benchmark's own loop runs inside it. The physics runs on the job
// workers too, so the CPU time is the whole process's.
BENCHMARK(BM_DriveFrameEightCars)->Unit(benchmark::kMillisecond)->Iterations(600)->MeasureProcessCPUTime();
} // namespace
