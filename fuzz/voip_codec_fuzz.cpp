// Voice records as they arrive from other players: the conduit table checks the record's length
// against what arrived and the selected codec decodes the payload into one mixer frame.
#include "fuzz/fuzz_harness.h"
#include "netsdk/base/net_lib.h"
#include "netsdk/voip/voip_codec.h"
#include "netsdk/voip/voip_mixer.h"

#include <cstring>
#include <vector>

namespace
{
void Run(const uint8_t* data, size_t size)
{
    dovfuzz::Input input(data, size);
    const bool dvi = input.Bool();
    const uint8_t level = input.U8();
    const std::string rest = input.Rest();
    VoipCodecRegister(NetSelector("dvi "), &VoipDviCodec);
    VoipCodecRegister(NetSelector("lpcm"), &VoipLpcmCodec);
    DOV_FUZZ_CHECK(VoipCodecSelect(dvi ? NetSelector("dvi ") : NetSelector("lpcm"), 2) == 0);
    VoipCodecControl(NetSelector("plvl"), int32_t(level) << 6);

    VoipMixerT* mixer = VoipMixerCreate(kVoipFrameSamples);
    VoipConduitTableT* table = VoipConduitCreate(2, mixer);
    VoipConduitRegister(table, "peer", 1);
    // The record is copied to a block of exactly its size so a read past it is caught.
    std::vector<uint8_t> record(rest.begin(), rest.end());
    const int32_t result = VoipConduitReceive(table, "peer", record.data(), int32_t(record.size()));
    DOV_FUZZ_CHECK(result == -1 || result == 1);
    std::vector<int16_t> out(kVoipFrameSamples);
    const int32_t played = VoipMixerProcess(mixer, out.data());
    DOV_FUZZ_CHECK(played == (result == 1 ? kVoipFrameBytes : 0));
    VoipConduitDestroy(table);
    VoipMixerDestroy(mixer);
    VoipCodecDestroy(-1);
}

std::vector<std::string> Seeds()
{
    auto record = [](bool dvi, uint32_t length, size_t payload)
    {
        std::string bytes(1, char(dvi ? 1 : 0));
        bytes += char(0x40);
        std::string body(26 + payload, '\x11');
        std::memcpy(body.data(), &length, 4);
        return bytes + body;
    };
    return {record(true, 424, 426), record(true, 3, 5), record(false, 2240, 2242), record(true, 5000, 40),
            record(false, 0xFFFFFFF0u, 8)};
}
} // namespace

DOV_FUZZ_HARNESS(voip_codec, Run, Seeds)
