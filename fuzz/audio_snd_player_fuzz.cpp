// A sample in the players' format as it lies in RAM: a word of play settings (seek, loop of the
// run, output channels), then the sample's bytes. The player walks only the bytes it is given,
// decodes what its blocks hold, and gives everything back when the voice goes.
#include <cstring>
#include <vector>

#include "audio/codecs/decoder_rows.h"
#include "audio/core/voice.h"
#include "audio/plugins/plugin_test_support.h"
#include "audio/plugins/snd_player.h"
#include "fuzz/fuzz_harness.h"

namespace
{
using namespace ko::audio::core;

// Stores the high byte first, so 0x11223344 becomes 11 22 33 44. The sample's own words use this
// order; the settings word goes through dovfuzz::PutU32 to match in.U32().
void Put32(std::string& s, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        s.push_back(char(uint8_t(v >> shift)));
}

void Run(const uint8_t* input, size_t size)
{
    // The block, allocator and system are built on the first input and reused by later ones, so a
    // voice left alive on return would meet data that the next input overwrites.
    static dovfuzz::GuardedBlock block(1u << 18);
    static dovfuzz::MallocAllocator allocator;
    static System* system = [] {
        System* s = System::Create(&allocator, 1u << 16);
        RegisterAudioDecoders(GetDecoderRegistry(s));
        s->sampleRate = 48000.0f;
        return s;
    }();
    dovfuzz::Input in(input, size);
    const uint32_t settings = in.U32();
    const std::string rest = in.Rest();
    if (rest.size() > block.Capacity() - 64 || system == nullptr)
        return;
    uint8_t* data = block.Place(uint32_t(rest.size()));
    std::memcpy(data, rest.data(), rest.size());

    const ValueCell max = ValueCell::FromFloat(2.0f);
    // The low two bits give 1 to 4 output channels; the seeds' 2 and 1 give 3 and 2.
    const PlugInSpec plugIn = {&max, &SndPlayer1::Descriptor(), uint8_t(1 + (settings & 3))};
    Voice* voice = CreateVoice(system, 0, 1, &plugIn);
    DOV_FUZZ_CHECK(voice != nullptr);
    auto* player = static_cast<SndPlayer1*>(voice->instances[0]);
    system->Update();
    ValueCell args[SndPlayer1::kPlayParamCount] = {};
    // Bits 4 to 15 become a seek time from 0 to 4095/4096, always below one.
    args[SndPlayer1::kPlaySeekTime] = ValueCell::FromDouble(double((settings >> 4) & 0xFFF) / 4096.0);
    args[SndPlayer1::kPlayRamData] = ValueCell::FromPointer(data);
    args[SndPlayer1::kPlayRamDataSize] = ValueCell::FromUnsigned(uint32_t(rest.size()));
    // OnEvent is called directly on the player, so the system lock is held around both plays.
    Lock(system);
    static_cast<PlugIn*>(player)->OnEvent(SndPlayer1::kEventPlay1, args);
    if (settings & 0x10000)
        static_cast<PlugIn*>(player)->OnEvent(SndPlayer1::kEventPlay1, args);
    Unlock(system);

    FakeMix mix(48000.0f);
    // Between 8 and 71 mixes: 0x00310001 holds 3 in these bits, hence 11, and its bit 16 asks for
    // the second play.
    const uint32_t frames = 8 + ((settings >> 20) & 63);
    for (uint32_t f = 0; f < frames; ++f)
    {
        system->Update();
        SndPlayer1::Pull(player, &mix.mixer, 0, 256);
        SndPlayer1::Process(player, &mix.mixer, 0);
        DOV_FUZZ_CHECK(mix.mixer.framesProduced <= 256);
        // Time moves on by the 256 frames just pulled, about 5.33 ms.
        mix.mixer.time += 256.0 / 48000.0;
    }
    Lock(system);
    voice->Release();
    Unlock(system);
    system->Update();
    system->Update();
}

std::vector<std::string> Seeds()
{
    // Stereo 16-bit, 48000 Hz, RAM, 100 samples in one block; and a version 1 sample looping.
    std::string plain;
    dovfuzz::PutU32(plain, 0x00000002u);
    Put32(plain, 0x02000000u | 1u << 18 | 48000u);
    Put32(plain, 100u);
    // The size counts this word and the sample count (8 bytes) plus 100 frames of two 16-bit
    // channels (400 bytes).
    Put32(plain, 0x80000000u | (8u + 400u));
    Put32(plain, 100u);
    for (uint32_t i = 0; i < 400; ++i)
        plain.push_back(char(i * 37));
    std::string looped;
    dovfuzz::PutU32(looped, 0x00310001u);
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

DOV_FUZZ_HARNESS(audio_snd_player, Run, Seeds)
