// The maths hot paths: per-frame shake and noise for every camera, quantised transforms for
// every networked car each tick, and the generator the vehicle code draws from.
#include "core/math/hermite_spline.h"
#include "core/math/noise.h"
#include "core/math/quaternion.h"
#include "core/math/random.h"
#include "network/quantised_transfer.h"

#include <benchmark/benchmark.h>

using namespace KoMathVPU;

static void BM_RandomGetU32(benchmark::State& state)
{
    // One generator serves the whole run, so each draw carries on from the state the last one left
    // and construction stays outside the timing.
    ko::core::Random r;
    for (auto _ : state)
        benchmark::DoNotOptimize(r.GetU32());
}
BENCHMARK(BM_RandomGetU32);

static void BM_PerlinNoise3D(benchmark::State& state)
{
    float x = 0.1f;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(PerlinNoise3D(x, x * 0.7f, 3.3f - x));
        // Moving x gives each call a new point: (0.1, 0.07, 3.2) first, then about (0.113, 0.079,
        // 3.187).
        x += 0.013f;
    }
}
BENCHMARK(BM_PerlinNoise3D);

static void BM_SampledShakeRotation(benchmark::State& state)
{
    Transform out;
    const Vector4 amplitude = Vector4Splat(static_cast<float>(state.range(0)));
    float t = 0.0f;
    for (auto _ : state)
    {
        SampledShakeRotation(out, nullptr, Vector4Splat(t), amplitude);
        benchmark::DoNotOptimize(out);
        t += 0.0167f;
        // At 0.0167 a pass the time starts over after roughly 780 passes, so the same stretch of
        // samples repeats however long the run is.
        if (t > 13.0f)
            t = 0.0f;
    }
}
// 1: neighbouring samples close, the normalised blend; 25: the sine form.
BENCHMARK(BM_SampledShakeRotation)->Arg(1)->Arg(25);

static void BM_QuantisedTransformRoundTrip(benchmark::State& state)
{
    Matrix44 m;
    MatrixFromQuaternion(m, Transform{Vector4{0.1f, 0.7f, -0.1f, 0.69999f}, Vector4{812.5f, 3.25f, -1200.0f, 1}});
    // The translation (812.5, 3.25, -1200) lies inside these bounds. Writer and reader must be
    // given the same three vectors, since the reader takes its ranges and step from its arguments.
    const Vector4 minimum{-4096, -512, -4096, 0}, maximum{4096, 512, 4096, 0}, precision = Vector4Splat(0.01f);
    uint64_t words[4];
    for (auto _ : state)
    {
        BitStream w;
        w.InitForWrite(words, sizeof(words));
        QuantisedTransformWrite(w, m, minimum, maximum, precision);
        // The reader starts at the beginning of the words just written; fresh streams each pass
        // let the same 32 bytes be used again.
        BitStream r;
        r.InitForRead(words, sizeof(words));
        Matrix44 back{};
        QuantisedTransformRead(r, back, minimum, maximum, precision);
        benchmark::DoNotOptimize(back);
    }
}
BENCHMARK(BM_QuantisedTransformRoundTrip);

static void BM_SplineSegmentTable(benchmark::State& state)
{
    SplineControlPoint points[3] = {{Vector4{0, 0, 0, 0}, Vector4{1, 0, 0, 0}, 0, {}},
                                    {Vector4{1, 1, 0, 0}, Vector4{0, 1, 0, 0}, 0, {}},
                                    {Vector4{0, 2, 1, 0}, Vector4{-1, 0, 0, 0}, 0, {}}};
    float table[32];
    Spline s;
    s.points = points;
    s.pointCount = 3;
    s.lengthTable = table;
    s.samplesPerSegment = 32;
    uint32_t segment = 0;
    for (auto _ : state)
    {
        s.BuildSegmentTable(segment);
        // Three points make two segments, so the index flips 0, 1, 0, 1 and both are built equally
        // often.
        segment ^= 1;
        benchmark::DoNotOptimize(table);
    }
}
BENCHMARK(BM_SplineSegmentTable);
