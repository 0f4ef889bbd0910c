// The SDL audio callback's work per 512-frame device buffer: the copy out of the ring (across
// its end) in stereo and 5.1, as the callback runs it and through the channel-slot table.
#include "desktop/sdl_sound_output.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
constexpr uint32_t kRingFrames = 24064;
constexpr uint32_t kDeviceFrames = 512;

platform::SoundFormat Pcm(uint16_t channels)
{
    platform::SoundFormat f = {};
    f.channels = channels;
    f.rate = 48000;
    f.bits = 16;
    f.blockAlign = uint16_t(2 * channels);
    return f;
}
} // namespace

// The callback itself: Fill over the ring, wrapping once a lap.
static void BM_SdlCallbackFill(benchmark::State& state)
{
    const auto channels = uint16_t(state.range(0));
    std::vector<int16_t> ring(size_t(kRingFrames) * channels, 1234);
    std::vector<uint8_t> out(size_t(kDeviceFrames) * channels * 2);
    desktop::SdlSoundOutput output(nullptr);
    output.OpenForTest(Pcm(channels), reinterpret_cast<const uint8_t*>(ring.data()), uint32_t(ring.size() * 2),
                       kDeviceFrames);
    for (auto _ : state)
    {
        output.Fill(out.data(), int(out.size()));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kDeviceFrames);
}
BENCHMARK(BM_SdlCallbackFill)->Arg(2)->Arg(6);

// The copy through a table that moves channels, across the ring's end.
static void BM_SdlReorderedCopy(benchmark::State& state)
{
    const auto channels = uint32_t(state.range(0));
    std::vector<int16_t> ring(size_t(kRingFrames) * channels, 1234);
    std::vector<uint8_t> out(size_t(kDeviceFrames) * channels * 2);
    // Every channel moves: the last to the first slot and so on.
    std::vector<uint8_t> table(channels);
    for (uint32_t c = 0; c < channels; ++c)
        table[c] = uint8_t(channels - 1 - c);
    for (auto _ : state)
    {
        desktop::CopyRingFrames(out.data(), reinterpret_cast<const uint8_t*>(ring.data()), kRingFrames,
                                channels * 2, kRingFrames - 100, kDeviceFrames, table.data(), channels);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kDeviceFrames);
}
BENCHMARK(BM_SdlReorderedCopy)->Arg(2)->Arg(6);
