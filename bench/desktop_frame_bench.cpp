// The whole frame on the desktop path: the drive of BM_DriveFrameEightCars (eight race cars in
// the test district) in a desktop window on SDL's offscreen driver with OpenGL under the device
// (Mesa's software rasteriser here), 640 x 360 and 1280 x 720, one 60 Hz step a frame and no hold; each iteration
// runs one frame: the module update, the collation, the render and the present.
#include "bench/drive_bench_support.h"
#include "bench/game_run_bench.h"

#include "desktop/gl_graphics.h"
#include "platform/gl/gl_backend.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

namespace
{
void BM_DrawFrameGl(benchmark::State& state)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    GameEntryOptions options;
    options.window = GameWindowSystem::Sdl;
    options.graphics = GameGraphics::Gl;
    options.windowOverride = true;
    options.windowWidth = uint32_t(state.range(0));
    options.windowHeight = uint32_t(state.range(1));
    options.fixedStep = true;
    DriveBench run;
    run.state = &state;
    run.wholeFrames = true;
    std::string error;
    GameRunBench::RunGame("dovgame-draw-bench", WriteDriveBenchFolder, WatchDriveBench, &run, &error, options);
    if (!run.measured)
        state.SkipWithError(error.empty() ? "the eight cars did not reach the vehicle world, or OpenGL did not start"
                                          : error.c_str());
}
// Milliseconds of wall time a frame: the renderer's draws run on llvmpipe's threads as well.
BENCHMARK(BM_DrawFrameGl)
    ->Args({640, 360})
    ->Args({1280, 720})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(300)
    ->UseRealTime();
} // namespace
