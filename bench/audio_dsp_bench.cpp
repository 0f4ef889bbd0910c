// The mixer's innermost loops: a gain, a mix and a ramped mix of one 256-sample channel block,
// vector and scalar paths, and the linear resampler at a pitch shift.
#include "audio/dsp/gain_kernels.h"
#include "audio/dsp/resampler.h"
#include "audio/codecs/layer3_granule.h"

#include <benchmark/benchmark.h>

using namespace ko::audio::core;

namespace
{
struct alignas(16) Block
{
    float samples[1024];
};

// Runs with the SSE flag as the benchmark's argument, restoring it after.
struct FeatureArgument
{
    explicit FeatureArgument(int64_t sse) : saved(GlobalCpuFeatures)
    {
        GlobalCpuFeatures.sse = GlobalCpuFeatures.sse2 = uint8_t(sse);
    }
    ~FeatureArgument() { GlobalCpuFeatures = saved; }
    CpuFeatures saved;
};

void FillBlock(Block& b)
{
    for (int i = 0; i < 1024; ++i)
        b.samples[i] = float((i * 37) % 200 - 100) * 0.01f;
}
} // namespace

static void BM_AudioScaleBlock(benchmark::State& state)
{
    FeatureArgument features(state.range(0));
    Block in, out;
    FillBlock(in);
    for (auto _ : state)
    {
        Scale(out.samples, in.samples, 0.7f, 256);
        benchmark::DoNotOptimize(out.samples[255]);
    }
}
BENCHMARK(BM_AudioScaleBlock)->Arg(1)->Arg(0);

static void BM_AudioMixScaledBlock(benchmark::State& state)
{
    FeatureArgument features(state.range(0));
    Block in, out;
    FillBlock(in);
    FillBlock(out);
    for (auto _ : state)
    {
        MixScaled(out.samples, in.samples, 1e-3f, 256);
        benchmark::DoNotOptimize(out.samples[255]);
    }
}
BENCHMARK(BM_AudioMixScaledBlock)->Arg(1)->Arg(0);

static void BM_AudioMixScaledRampBlock(benchmark::State& state)
{
    FeatureArgument features(state.range(0));
    Block in, out;
    FillBlock(in);
    FillBlock(out);
    for (auto _ : state)
    {
        MixScaledRamp(out.samples, in.samples, 0.2f, 1e-4f, 256);
        benchmark::DoNotOptimize(out.samples[255]);
    }
}
BENCHMARK(BM_AudioMixScaledRampBlock)->Arg(1)->Arg(0);

static void BM_AudioResampleLinearBlock(benchmark::State& state)
{
    FeatureArgument features(state.range(0));
    Block source, out;
    FillBlock(source);
    for (auto _ : state)
    {
        uint32_t index = 0, fraction = 0;
        ResampleLinear(256, source.samples, out.samples, index, fraction, 91234);
        benchmark::DoNotOptimize(out.samples[255]);
    }
}
BENCHMARK(BM_AudioResampleLinearBlock)->Arg(1)->Arg(0);

// One Layer-III granule's polyphase synthesis (18 steps of matrixing and windowing), vector and
// scalar paths.
static void BM_Layer3SynthesizeGranule(benchmark::State& state)
{
    FeatureArgument features(state.range(0));
    alignas(16) static float history[576];
    alignas(16) static float lines[576];
    alignas(16) static float out[576];
    for (int i = 0; i < 576; ++i)
        lines[i] = float((i * 53) % 211 - 105) * 0.004f;
    uint8_t phase = 1;
    for (auto _ : state)
    {
        SynthesizeLayer3Granule(history, out, lines, phase);
        benchmark::DoNotOptimize(out[575]);
    }
}
BENCHMARK(BM_Layer3SynthesizeGranule)->Arg(1)->Arg(0);
