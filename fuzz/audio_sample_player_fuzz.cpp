// A sample in the players' format as a sample reader finds it in RAM: a word of play settings
// (output channels, seek, a second play, a stop to the looping, mix frames), then the asset's
// bytes. The reader walks only the bytes it is given, the player decodes what its blocks hold,
// and everything goes back when the player goes.
#include <cstring>
#include <new>
#include <vector>

#include "audio/codecs/decoder_rows.h"
#include "audio/plugins/plugin_test_support.h"
#include "audio/plugins/sample_player.h"
#include "fuzz/fuzz_harness.h"
#include "platform/virtual_memory.h"

namespace
{
using namespace ko::audio::core;

void Put32(std::string& s, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        s.push_back(char(uint8_t(v >> shift)));
}

void Run(const uint8_t* input, size_t size)
{
    static dovfuzz::GuardedBlock block(1u << 18);
    static dovfuzz::MallocAllocator allocator;
    static System* system = [] {
        System* s = System::Create(&allocator, 1u << 16);
        if (s != nullptr)
            RegisterAudioDecoders(GetDecoderRegistry(s));
        s->SetSampleRate(48000.0f);
        return s;
    }();
    // The factory and the reader parameters, where the event's 32-bit cells reach them.
    static uint8_t* low = static_cast<uint8_t*>(platform::AllocateLow(4096));
    dovfuzz::Input in(input, size);
    const uint32_t settings = in.U32();
    const std::string rest = in.Rest();
    if (rest.size() > block.Capacity() - 64 || system == nullptr || low == nullptr)
        return;
    uint8_t* data = block.Place(uint32_t(rest.size()));
    std::memcpy(data, rest.data(), rest.size());
    auto* factory = new (low) SndReaderFactory();
    factory->system = system;
    auto* parameters = reinterpret_cast<CreateSampleReaderParameters*>(low + 256);
    auto* asset = new (low + 1024) DataRef{data, nullptr, 0, 0};
    *parameters = CreateSampleReaderParameters{asset, 0, uint32_t(rest.size()), nullptr, 0, 0, nullptr, 0, 0};

    const ValueCell max = ValueCell::FromFloat(2.0f);
    const PlugInSpec plugIn = {&max, &SamplePlayer::Descriptor(), uint8_t(1 + (settings & 3))};
    std::vector<uint64_t> memory(SamplePlayer::GetInstanceSize(&plugIn) / 8 + 2, 0);
    auto* player = static_cast<SamplePlayer*>(InitInstance(memory.data(), nullptr, system, plugIn, 0));
    DOV_FUZZ_CHECK(player != nullptr);
    ValueCell args[SamplePlayer::kPlayParamCount] = {};
    args[SamplePlayer::kPlayFactory] = ValueCell::FromPointer(factory);
    args[SamplePlayer::kPlayParameters] = ValueCell::FromPointer(parameters);
    args[SamplePlayer::kPlaySeekTime] = ValueCell::FromFloat(float((settings >> 4) & 0xFFF) / 4096.0f);
    PlugInEvent(player, SamplePlayer::kEventPlay, args);
    if (settings & 0x10000)
        PlugInEvent(player, SamplePlayer::kEventPlay, args);

    FakeMix mix(48000.0f);
    const uint32_t frames = 8 + ((settings >> 20) & 63);
    for (uint32_t f = 0; f < frames; ++f)
    {
        system->Update();
        SamplePlayer::Pull(player, &mix.mixer, 0, 256);
        mix.mixer.input = &mix.buffers[0];
        mix.mixer.output = &mix.buffers[1];
        SamplePlayer::Process(player, &mix.mixer, 0);
        DOV_FUZZ_CHECK(mix.mixer.framesProduced <= 256);
        mix.mixer.time += 256.0 / 48000.0;
        system->AdvanceTime();
        if (f == 4 && (settings & 0x20000))
            PlugInEvent(player, SamplePlayer::kEventStop, nullptr);
    }
    SamplePlayer::OnRelease(player);
    factory->~SndReaderFactory();
}

std::vector<std::string> Seeds()
{
    // Stereo 16-bit 48000 Hz, 100 frames in one block; and a looping mono one with a 'U' block.
    std::string plain;
    dovfuzz::PutU32(plain, 0x00000001u);
    Put32(plain, uint32_t('H') << 24 | 12u);
    Put32(plain, 0x12000000u | 1u << 18 | 48000u);
    Put32(plain, 100u);
    Put32(plain, uint32_t('D') << 24 | (8u + 400u));
    Put32(plain, 100u);
    for (uint32_t i = 0; i < 400; ++i)
        plain.push_back(char(i * 37));
    Put32(plain, uint32_t('E') << 24 | 4u);
    std::string looped;
    dovfuzz::PutU32(looped, 0x00310000u);
    Put32(looped, uint32_t('H') << 24 | 16u);
    Put32(looped, 0x12000000u | 48000u);
    Put32(looped, 1u << 29 | 60u);
    Put32(looped, 20u);
    Put32(looped, uint32_t('U') << 24 | 6u);
    looped += "uu";
    Put32(looped, uint32_t('D') << 24 | (8u + 120u));
    Put32(looped, 60u);
    for (uint32_t i = 0; i < 120; ++i)
        looped.push_back(char(i * 11));
    Put32(looped, uint32_t('E') << 24 | 4u);
    return {plain, looped};
}
} // namespace

DOV_FUZZ_HARNESS(audio_sample_player, Run, Seeds)
