// The effect kernels over one 256-sample channel block, vector and scalar paths: the dynamics
// gain block (its power law is the costly part), the 65-tap FIR run, an all-pass stage and a
// 512-point complex FFT.
#include "audio/core/mixer.h"
#include "audio/dsp/delay_nodes.h"
#include "audio/dsp/dynamics.h"
#include "audio/dsp/fft_fir.h"

#include <benchmark/benchmark.h>
#include <vector>

using namespace ko::audio::core;

namespace
{
// Times four effect kernels, each with the SSE flags set (argument 1) and cleared (argument 0).
// Each benchmark holds an EffectFeatures for its whole run and does its filling and setup before
// the loop, so an iteration times little but the kernel. The 1024 floats hold a 256-sample channel
// with room for history, or 512 complex values.
struct alignas(16) EffectBlock
{
    float samples[1024];
};

// Runs with the SSE flag as the benchmark's argument, restoring it after.
struct EffectFeatures
{
    // The copy is taken in the initialiser list, before the body overwrites both flags.
    explicit EffectFeatures(int64_t sse) : saved(GlobalCpuFeatures)
    {
        GlobalCpuFeatures.sse = GlobalCpuFeatures.sse2 = uint8_t(sse);
    }
    ~EffectFeatures() { GlobalCpuFeatures = saved; }
    CpuFeatures saved;
};

void FillEffectBlock(EffectBlock& b)
{
    // Values repeat every 200 samples within -1.00 to 0.99: i = 1 gives -0.47, i = 4 gives 212 %
    // 200 - 100 = -88, so -0.88.
    for (int i = 0; i < 1024; ++i)
        b.samples[i] = float((i * 53) % 200 - 100) * 0.01f;
}
} // namespace

static void BM_AudioDynamicsGainBlock(benchmark::State& state)
{
    EffectFeatures features(state.range(0));
    EffectBlock in, gains, envelope;
    FillEffectBlock(in);
    DynamicsState dynamics = {};
    dynamics.Init();
    dynamics.SetParams(0.1f, -0.75f, 441, 4410, 0, 44100.0f);
    for (auto _ : state)
    {
        DynamicsGainBlock(dynamics, in.samples, gains.samples, envelope.samples, 0);
        benchmark::DoNotOptimize(gains.samples[255]);
    }
}
BENCHMARK(BM_AudioDynamicsGainBlock)->Arg(1)->Arg(0);

static void BM_AudioFirRunBlock(benchmark::State& state)
{
    EffectFeatures features(state.range(0));
    EffectBlock in, out;
    FillEffectBlock(in);
    // 65 symmetric taps need 33 coefficients: 32 mirrored pairs and the centre.
    float h[33];
    FirDesignLowPass(0.8f, 64, 65, h);
    const FirFilter filter = {8, 256, 64, 1};
    for (auto _ : state)
    {
        // Starting at 64 leaves the filter's 64 earlier samples inside the block.
        FirRun(filter, out.samples, in.samples + 64, h, 256);
        benchmark::DoNotOptimize(out.samples[255]);
    }
}
BENCHMARK(BM_AudioFirRunBlock)->Arg(1)->Arg(0);

static void BM_AudioAllPassBlock(benchmark::State& state)
{
    EffectFeatures features(state.range(0));
    EffectBlock in, tap, write, out;
    FillEffectBlock(in);
    FillEffectBlock(tap);
    for (auto _ : state)
    {
        AllPassBlock(256, 0.6f, 0.9f, in.samples, tap.samples + 1, write.samples, out.samples, 1);
        benchmark::DoNotOptimize(out.samples[255]);
    }
}
BENCHMARK(BM_AudioAllPassBlock)->Arg(1)->Arg(0);

static void BM_AudioFft512(benchmark::State& state)
{
    EffectFeatures features(state.range(0));
    const int32_t n = 512;
    // Six header words, two tables of 257 and 514 work words, 1034 in all; the byte offsets below
    // are 24, 1052 and 2080.
    std::vector<uint32_t> words(6 + 2 * (n / 2 + 1) + n + 2);
    FftSetup& setup = *reinterpret_cast<FftSetup*>(words.data());
    setup = {9, n / 2 + 1, n, 24, uint32_t(24 + 4 * (n / 2 + 1)), uint32_t(24 + 8 * (n / 2 + 1))};
    FftInit(setup);
    EffectBlock data;
    FillEffectBlock(data);
    for (auto _ : state)
    {
        // Both transforms work in place, so one iteration times a forward and inverse pair.
        FftForward(setup, data.samples);
        FftInverse(setup, data.samples);
        benchmark::DoNotOptimize(data.samples[1023]);
    }
}
BENCHMARK(BM_AudioFft512)->Arg(1)->Arg(0);
