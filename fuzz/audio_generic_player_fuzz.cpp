// A user's sound file as the generic player reads it from memory: a word of play settings
// (output channels, a second request, a stop, mix frames), then the file's bytes. Whatever the
// bytes, the player identifies, cuts and decodes only what it was given, outputs at most what the
// mix asked for, and gives everything back when it goes.
#include <cstring>
#include <vector>

#include "audio/codecs/decoder_rows.h"
#include "audio/plugins/generic_player.h"
#include "audio/plugins/plugin_test_support.h"
#include "fuzz/fuzz_harness.h"

namespace
{
using namespace ko::audio::core;

void Run(const uint8_t* input, size_t size)
{
    static dovfuzz::GuardedBlock block(1u << 18);
    static dovfuzz::MallocAllocator allocator;
    static System* system = [] {
        System* s = System::Create(&allocator, 1u << 16);
        if (s != nullptr)
            RegisterAudioDecoders(GetDecoderRegistry(s));
        s->SetSampleRate(48000.0f);
        GenericFormatRegistry* registry = GenericFormatRegistry::GetInstance(s);
        registry->RegisterFormat(AiffFormat::GetFormatDesc());
        registry->RegisterFormat(Mp3Format::GetFormatDesc());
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
    const PlugInSpec plugIn = {&max, &GenericPlayer::Descriptor(), uint8_t(1 + (settings & 3))};
    std::vector<uint64_t> memory(GenericPlayer::GetInstanceSize(&plugIn) / 8 + 2, 0);
    auto* player = static_cast<GenericPlayer*>(InitInstance(memory.data(), nullptr, system, plugIn, 0));
    DOV_FUZZ_CHECK(player != nullptr);
    ValueCell args[GenericPlayer::kPlayParamCount] = {};
    args[GenericPlayer::kPlayRamData] = ValueCell::FromPointer(data);
    args[GenericPlayer::kPlayAssetSize] = ValueCell::FromDouble(double(rest.size()));
    PlugInEvent(player, GenericPlayer::kEventPlay, args);
    if (settings & 0x10000)
        PlugInEvent(player, GenericPlayer::kEventPlay, args);

    FakeMix mix(48000.0f);
    const uint32_t frames = 8 + ((settings >> 20) & 63);
    for (uint32_t f = 0; f < frames; ++f)
    {
        system->Update();
        GenericPlayer::Service(player, 0.0f);
        GenericPlayer::Pull(player, &mix.mixer, 0, 256);
        mix.mixer.output = &mix.buffers[1];
        GenericPlayer::Process(player, &mix.mixer, 0);
        DOV_FUZZ_CHECK(mix.mixer.framesProduced <= 256);
        mix.mixer.time += 256.0 / 48000.0;
        system->AdvanceTime();
        if (f == 4 && (settings & 0x20000))
            PlugInEvent(player, GenericPlayer::kEventStop, nullptr);
    }
    GenericPlayer::OnRelease(player);
    system->Update();
}

void PutBe32(std::string& s, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        s.push_back(char(uint8_t(v >> shift)));
}

std::vector<std::string> Seeds()
{
    // A stereo 16-bit AIFF of 300 frames; and four MPEG-1 Layer III frames after a tag.
    std::string aiff;
    dovfuzz::PutU32(aiff, 0x00200001u);
    aiff += "FORM";
    PutBe32(aiff, 0);
    aiff += "AIFFCOMM";
    PutBe32(aiff, 18);
    const uint8_t comm[18] = {0, 2, 0, 0, 1, 44, 0, 16, 0x40, 0x0E, 0xBB, 0x80, 0, 0, 0, 0, 0, 0};
    aiff.append(reinterpret_cast<const char*>(comm), 18);
    aiff += "SSND";
    PutBe32(aiff, 8 + 1200);
    PutBe32(aiff, 0);
    PutBe32(aiff, 0);
    for (int i = 0; i < 1200; ++i)
        aiff.push_back(char(i * 29));
    std::string mp3;
    dovfuzz::PutU32(mp3, 0x00400001u);
    mp3 += "ID3";
    mp3.append(7, '\0');
    for (int k = 0; k < 4; ++k)
    {
        PutBe32(mp3, 0xFFFB9000u);
        for (int i = 0; i < 413; ++i)
            mp3.push_back(char(i * 7 + k));
    }
    return {aiff, mp3};
}
} // namespace

DOV_FUZZ_HARNESS(audio_generic_player, Run, Seeds)
