// An engine recording as it arrives in a bundle: two query words (rpm and jitter of the player
// run), then the recording's bytes. Data the check accepts must load, read and play without
// leaving its bytes.
#include <cstring>
#include <new>

#include "audio/plugins/plugin_test_support.h"
#include "audio/plugins/tavri_player.h"
#include "audio/plugins/tavri_reader.h"
#include "fuzz/fuzz_harness.h"

namespace
{
using namespace ko::audio::core;

void Run(const uint8_t* input, size_t size)
{
    static dovfuzz::GuardedBlock block(1u << 20);
    dovfuzz::Input in(input, size);
    const uint32_t q1 = in.U32();
    const uint32_t q2 = in.U32();
    const std::string rest = in.Rest();
    if (rest.size() > block.Capacity() - 64)
        return;
    uint8_t* data = block.Place(uint32_t(rest.size()));
    std::memcpy(data, rest.data(), rest.size());
    if (!TavriReader::Check(data, rest.size()))
        return;

    // The reader with table space for exactly the data's tables behind it.
    const uint64_t tableBytes = TavriReader::DataSize(data);
    std::vector<uint64_t> storage((sizeof(TavriReader) + tableBytes) / 8 + 2);
    auto* reader = new (storage.data()) TavriReader;
    auto* tables = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(storage.data()) + sizeof(TavriReader));
    DOV_FUZZ_CHECK(reader->Load(data, tables, uint32_t(tableBytes)));
    const float rpm = float(q1 % 30000u);
    const int32_t p = reader->SampleForRpm(rpm);
    const float c = reader->CycleForSample(p);
    DOV_FUZZ_CHECK(c >= 0.0f && c <= float(reader->cycleCount));
    DOV_FUZZ_CHECK(reader->CycleLength(c) > 0.0f);
    float out[256], scratch[256];
    reader->ReadResampled(p, int32_t(q2 % 65u), int32_t((q2 >> 8) % 200u) + 1, out, scratch, false);
    reader->CacheBlocks(p);
    reader->ReadResampled(p, 16, 16, out, scratch, true);

    // A short run of the player over the same data, when it fits a voice.
    if (tableBytes + sizeof(TavriPlayer) > 0xFFF0u)
        return;
    FakeMix mix(48000.0f);
    const ValueCell cells[1] = {ValueCell::FromPointer(data)};
    auto* player = mix.Create<TavriPlayer>(TavriPlayer::Descriptor(), 0, 1, cells);
    ValueCell argument = cells[0];
    static_cast<PlugIn*>(player)->OnEvent(TavriPlayer::kEventSetData, &argument);
    TavriPlayer::PostSetRpm(player, &mix.system, rpm, float(q2 % 9u));
    mix.RunCommands();
    DOV_FUZZ_CHECK(player->hasData == (reader->sampleRate != 0));
    for (uint32_t frame = 0; frame < 6; ++frame)
    {
        TavriPlayer::Prepare(player, &mix.mixer, 0, 256);
        TavriPlayer::Process(player, &mix.mixer, 0);
        mix.mixer.time += 256.0 / 48000.0;
    }
}

std::vector<std::string> Seeds()
{
    TavriLayout t;
    t.a = {100, 300, 900};
    t.b = {0, 200, 420, 700, 960};
    t.totalSamples = 1000;
    const std::vector<uint8_t> bytes = BuildTavri(t);
    std::string seed;
    dovfuzz::PutU32(seed, 3000);
    dovfuzz::PutU32(seed, 2);
    seed.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return {seed};
}
} // namespace

DOV_FUZZ_HARNESS(audio_tavri, Run, Seeds)
