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
TEST(DecoderRowsTest, TheFullSetHoldsFifteenRowsInOrder)
{
    const char* order[15] = {"TL31", "L32P", "L32S", "MP30", "F3B0", "F3L0", "P6B0", "P6L0",
                             "P2B0", "P2L0", "P8S0", "P8U0", "Xas1", "PFN0", "Tsp0"};
    const DecoderRowEntry* rows = GetAudioDecoderRows();
    for (uint32_t i = 0; i < 15; ++i)
    {
        const char* t = order[i];
        EXPECT_EQ(rows[i].tag, uint32_t(uint8_t(t[0])) << 24 | uint32_t(uint8_t(t[1])) << 16 |
                                   uint32_t(uint8_t(t[2])) << 8 | uint32_t(uint8_t(t[3])))
            << i;
        EXPECT_NE(rows[i].type, nullptr) << t;
    }
    EXPECT_EQ(rows[0].type, GetTl31DecoderRow());
    EXPECT_EQ(rows[1].type, GetL32pDecoderRow());
    EXPECT_EQ(rows[2].type, GetL32sDecoderRow());
    EXPECT_EQ(rows[3].type, GetMp30DecoderRow());
    EXPECT_EQ(rows[12].type, GetXasDecoderRow());
    EXPECT_EQ(rows[14].type, GetSpeexDecoderRow());

    SystemRig rig;
    for (uint32_t i = 0; i < 15; ++i)
        if (rows[i].type != nullptr)
            UnregisterDecoderType(rows[i].type);
    RegisterAudioDecoders();
    DecoderType* type = nullptr;
    PacketQueue* speex = CreateDecoder(rig.system, PlugInId("Tsp0"), 2, nullptr, &type);
    ASSERT_NE(speex, nullptr);
    EXPECT_EQ(type, GetSpeexDecoderRow());
    EXPECT_EQ(speex->GetChannelCount(), 2);
    EXPECT_EQ(speex->InternalBuffer()->stride, 640);
    DestroyDecoder(rig.system, type, speex);
    // The rows were pushed at the head in table order: a walk meets them last row first.
    const KeyedNodeA* node = FindDecoderType(PlugInId("Tsp0"));
    for (int32_t i = 14; i >= 0; --i, node = node->next)
    {
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node, rows[i].type) << order[i];
        EXPECT_EQ(node->key, rows[i].tag) << order[i];
    }
}
} // namespace
} // namespace ko::audio::core
