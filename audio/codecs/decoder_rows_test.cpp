#include "audio/codecs/decoder_rows.h"

#include <gtest/gtest.h>

#include "audio/codecs/pcm_decoder.h"
#include "audio/core/audio_core_test_support.h"
#include "audio/core/plugin.h"

namespace ko::audio::core
{
namespace
{
TEST(DecoderRowsTest, RegisteredRowsMakeTheirDecoders)
{
    SystemRig rig;
    RegisterDefaultDecoders();
    RegisterDefaultDecoders(); // registering twice keeps one row
    EXPECT_EQ(FindDecoderType(PlugInId("Xas1")), GetXasDecoderRow());
    RegisterAudioDecoders();
    for (const char* tag : {"F3B0", "F3L0", "P6B0", "P6L0", "P2B0", "P2L0", "P8S0", "P8U0", "PFN0"})
    {
        const uint32_t id = uint32_t(uint8_t(tag[0])) << 24 | uint32_t(uint8_t(tag[1])) << 16 |
                            uint32_t(uint8_t(tag[2])) << 8 | uint32_t(uint8_t(tag[3]));
        DecoderType* type = nullptr;
        uint32_t work = 99;
        PacketQueue* d = CreateDecoder(rig.system, id, 2, &work, &type);
        ASSERT_NE(d, nullptr) << tag;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(d) % 16, 0u);
        EXPECT_EQ(GetPcmFormatInfo(static_cast<PcmDecoder*>(d)->Format()).tag, id) << tag;
        EXPECT_EQ(d->GetChannelCount(), 2);
        DestroyDecoder(rig.system, type, d);
    }
    DecoderType* type = nullptr;
    PacketQueue* xas = CreateDecoder(rig.system, PlugInId("Xas1"), 1, nullptr, &type);
    ASSERT_NE(xas, nullptr);
    EXPECT_EQ(type, GetXasDecoderRow());
    DestroyDecoder(rig.system, type, xas);
    EXPECT_EQ(CreateDecoder(rig.system, PlugInId("TXm0"), 1, nullptr, nullptr), nullptr);
}
} // namespace
} // namespace ko::audio::core
