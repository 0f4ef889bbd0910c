// An impulse-response file as the game hands it to the reverb: one byte of the slot and the size
// it claims (which may be short of the bytes), then the file. A file the check accepts must set
// up, convert and play without leaving its bytes; the conversion word must end in range.
#include <cstring>

#include "audio/core/convolution_test_support.h"
#include "audio/plugins/plugin_test_support.h"
#include "audio/plugins/reverb_ir.h"
#include "fuzz/fuzz_harness.h"

namespace
{
using namespace ko::audio::core;

void Run(const uint8_t* input, size_t size)
{
    static dovfuzz::GuardedBlock block(1u << 20);
    dovfuzz::Input in(input, size);
    const uint8_t control = in.U8();
    const std::string rest = in.Rest();
    if (rest.size() > block.Capacity() - 64)
        return;
    uint8_t* file = block.Place(uint32_t(rest.size()));
    std::memcpy(file, rest.data(), rest.size());
    // Sometimes the caller claims fewer bytes than there are; never more.
    const uint32_t claimed = (control & 0x80) != 0 ? uint32_t(rest.size()) / 2 : uint32_t(rest.size());
    ReverbFileHeader header = {};
    const bool accepted = ReadReverbFile(file, claimed, header);
    if (accepted)
    {
        const uint64_t segments = (uint64_t(header.w[3]) + header.w[5] - 1) / header.w[5];
        DOV_FUZZ_CHECK(48u + segments * header.w[0] * header.w[7] <= claimed);
    }

    dovfuzz::MallocAllocator allocator;
    {
        FakeMix mix(48000.0f);
        mix.system.allocator = &allocator;
        auto* reverb = mix.Create<ReverbIR1>(ReverbIR1::Descriptor(), 1 + (control & 1), 2, nullptr);
        reverb->Apply(file, float((control >> 1) & 1), claimed);
        DOV_FUZZ_CHECK(accepted || reverb->slotState[(control >> 1) & 1] == ReverbIR1::kIdle);
        for (uint32_t frame = 0; frame < 3; ++frame)
        {
            mix.FillInput(frame);
            ReverbIR1::Process(reverb, &mix.mixer, 0);
        }
        if (accepted)
        {
            const int32_t word = int32_t(uint32_t(file[32]) << 24 | uint32_t(file[33]) << 16 |
                                         uint32_t(file[34]) << 8 | file[35]);
            DOV_FUZZ_CHECK(word == 0 || word == 1 || word < 0);
        }
        reverb->OnRelease();
    }
    DOV_FUZZ_CHECK(allocator.Live() == 0);
}

std::vector<std::string> Seeds()
{
    std::vector<std::vector<float>> h = {std::vector<float>(600), std::vector<float>(600)};
    for (size_t n = 0; n < 600; ++n)
    {
        h[0][n] = float(n % 7) / 7.0f - 0.5f;
        h[1][n] = float(n % 5) / 5.0f - 0.5f;
    }
    const std::vector<uint8_t> file = BuildReverbFile(BuildSpectra(h, 256), 256);
    std::string seed(1, '\0');
    seed.append(reinterpret_cast<const char*>(file.data()), file.size());
    std::string second = seed;
    second[0] = 3;
    return {seed, second};
}
} // namespace

DOV_FUZZ_HARNESS(audio_reverb_file, Run, Seeds)
