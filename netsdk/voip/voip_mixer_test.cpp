/*
 * Checks the mixer and the conduit table with uncompressed samples, so that the expected sums can
 * be worked out by hand. A mixer of four samples is fed either directly or through records routed
 * by name, then played with VoipMixerProcess, which clears the frame and moves to the other one.
 * The tests therefore depend on the order of adding and playing, and follow which of the two
 * frames is current.
 */
#include "netsdk/voip/voip_mixer.h"

#include "netsdk/base/net_lib.h"
#include "netsdk/voip/voip_codec.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace
{
// Big-endian 16-bit samples, as the 'lpcm' codec carries them.
std::vector<uint8_t> Lpcm(const std::vector<int16_t>& samples)
{
    std::vector<uint8_t> bytes;
    for (int16_t s : samples)
    {
        // The cast to unsigned comes before the shift: -2 is 0xFFFE and gives the bytes FF and FE.
        bytes.push_back(uint8_t(uint16_t(s) >> 8));
        bytes.push_back(uint8_t(s));
    }
    return bytes;
}

// A received voice record: payload length, the 22 header bytes of the packet with its tag at
// packet byte 20, then the payload and the two padding bytes.
std::vector<uint8_t> Record(const std::vector<uint8_t>& payload, uint8_t tag)
{
    // Four samples make 4 + 22 + 8 + 2 = 36 bytes. The length field holds 8, without the padding.
    std::vector<uint8_t> record(4 + 22 + payload.size() + 2, 0);
    const uint32_t length = uint32_t(payload.size());
    std::memcpy(record.data(), &length, 4);
    record[24] = tag;
    std::memcpy(record.data() + 26, payload.data(), payload.size());
    return record;
}

class VoipMixerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The codec must be selected before anything is added, because the mixer decodes with
        // whichever one is active.
        ASSERT_EQ(VoipCodecRegister(NetSelector("lpcm"), &VoipLpcmCodec), 0);
        ASSERT_EQ(VoipCodecSelect(NetSelector("lpcm"), 4), 0);
        m_mixer = VoipMixerCreate(4);
        ASSERT_NE(m_mixer, nullptr);
    }
    void TearDown() override
    {
        VoipMixerDestroy(m_mixer);
        VoipCodecDestroy(-1);
    }
    VoipMixerT* m_mixer = nullptr;
};

TEST_F(VoipMixerTest, FramesConvertWholeByTheirPeak)
{
    struct Case
    {
        const char* what;
        std::vector<int16_t> first, second;
        // The frame VoipMixerProcess should write, with rounding down included.
        int16_t expected[4];
    };
    // In the second case the peak is 40000, so -3000 becomes -2457.5 and is rounded down to -2458.
    // In the third, 100 comes out just under 100 and is cut to 99.
    const Case cases[] = {
        {"one talker below the limit passes", {32766, -32766, 7, -1}, {}, {32766, -32766, 7, -1}},
        {"two talkers at 20000 scale the frame", {20000, 1000, -3000, 0}, {20000, 0, 0, 10000},
         {32766, 819, -2458, 8191}},
        {"a sum of 32767 is over the limit", {32767, 100, 0, 0}, {}, {32766, 99, 0, 0}},
    };
    for (const Case& c : cases)
    {
        const std::vector<uint8_t> first = Lpcm(c.first);
        // One mixer serves all cases and changes frames with each play, so the frame to fill is
        // read from current.
        EXPECT_EQ(VoipMixerAccumulate(m_mixer, first.data(), int32_t(first.size()), m_mixer->current, 1, 0),
                  m_mixer->current ^ 1);
        // An empty second list means a single talker.
        if (!c.second.empty())
        {
            const std::vector<uint8_t> second = Lpcm(c.second);
            VoipMixerAccumulate(m_mixer, second.data(), int32_t(second.size()), m_mixer->current, 2, 1);
        }
        int16_t out[4] = {};
        const int32_t before = m_mixer->current;
        // Four samples of two bytes each.
        ASSERT_EQ(VoipMixerProcess(m_mixer, out), 8) << c.what;
        EXPECT_EQ(m_mixer->current, before ^ 1) << c.what;
        for (int32_t i = 0; i < 4; ++i)
            EXPECT_EQ(out[i], c.expected[i]) << c.what << " sample " << i;
    }
}

TEST_F(VoipMixerTest, AChannelAddsOncePerFrameAndTheNextRecordGoesToTheOtherFrame)
{
    const std::vector<uint8_t> voice = Lpcm({100, 200, 300, 400});
    // Bit 4 is 1 << 2, the bit of channel 2. The result 1 names the frame for this channel's next
    // record.
    ASSERT_EQ(VoipMixerAccumulate(m_mixer, voice.data(), 8, 0, 4, 2), 1);
    EXPECT_EQ(VoipMixerAccumulate(m_mixer, voice.data(), 8, 0, 4, 2), -1);
    EXPECT_EQ(m_mixer->count[0], 1);
    ASSERT_EQ(VoipMixerAccumulate(m_mixer, voice.data(), 8, 1, 4, 2), 0);
    int16_t out[4] = {};
    ASSERT_EQ(VoipMixerProcess(m_mixer, out), 8);
    // 400 and not 800: the refused record was not decoded into the sums.
    EXPECT_EQ(out[3], 400);
    // The cleared frame takes the channel again; the second frame still holds its record.
    EXPECT_EQ(VoipMixerAccumulate(m_mixer, voice.data(), 8, 0, 4, 2), 1);
    // Plays frame 1, which was filled before frame 0 was filled again.
    ASSERT_EQ(VoipMixerProcess(m_mixer, out), 8);
    EXPECT_EQ(out[0], 100);
    ASSERT_EQ(VoipMixerProcess(m_mixer, out), 8);
    EXPECT_EQ(out[1], 200) << "not doubled: the frame was cleared when it was played";
    // Both frames have been played and nothing was added since.
    EXPECT_EQ(VoipMixerProcess(m_mixer, out), 0);
}

TEST_F(VoipMixerTest, ConduitsRouteRecordsByExactNameAndKeepTheTag)
{
    VoipConduitTableT* table = VoipConduitCreate(3, m_mixer);
    ASSERT_NE(table, nullptr);
    const std::string longName = "abcdefghijklmnopqrstuvwxy"; // 25 characters
    VoipConduitRegister(table, "ann", 1);
    VoipConduitRegister(table, longName.c_str(), 1);
    EXPECT_STREQ(table->entries[1].name, "abcdefghijklmnopqrs");
    const std::vector<uint8_t> record = Record(Lpcm({1000, -1000, 5, 6}), 0x4D);
    const int32_t bytes = int32_t(record.size());
    // The stored name ends after 19 characters where the long one goes on with a t, so they
    // differ.
    EXPECT_EQ(VoipConduitReceive(table, longName.c_str(), record.data(), bytes), -1);
    EXPECT_EQ(VoipConduitReceive(table, "abcdefghijklmnopqrs", record.data(), bytes), 1);
    EXPECT_EQ(table->entries[1].tag, 0x4D);
    EXPECT_EQ(table->entries[1].frame, 1);
    // Entry 1 adds under bit 1 << 1; ann in entry 0 then adds bit 1, which makes 3.
    EXPECT_EQ(m_mixer->channels[0], 2u);
    EXPECT_EQ(VoipConduitReceive(table, "ann", record.data(), bytes), 1);
    EXPECT_EQ(m_mixer->channels[0], 3u);
    int16_t out[4] = {};
    ASSERT_EQ(VoipMixerProcess(m_mixer, out), 8);
    EXPECT_EQ(out[0], 2000);
    EXPECT_EQ(out[1], -2000);
    // The record's own length is checked against what arrived.
    EXPECT_EQ(VoipConduitReceive(table, "ann", record.data(), bytes - 3), -1);
    EXPECT_EQ(VoipConduitReceive(table, "ann", record.data(), 20), -1);
    // Neither refused record moved the talker to another frame.
    EXPECT_EQ(table->entries[0].frame, 1);
    // Removing takes the exact name; the free entry answers the empty name.
    VoipConduitRegister(table, "ann", 0);
    EXPECT_EQ(table->entries[0].name[0], '\0');
    // The cleared entry starts at frame 0 again, which has been played and can take channel 0.
    EXPECT_EQ(VoipConduitReceive(table, "", record.data(), bytes), 1);
    EXPECT_EQ(table->entries[0].tag, 0x4D);
    VoipConduitRegister(table, "x", 1);
    VoipConduitRegister(table, "y", 1);
    // x takes entry 0 and y entry 2, as entry 1 still holds the long name. The table is then full
    // and z is dropped.
    VoipConduitRegister(table, "z", 1);
    EXPECT_STREQ(table->entries[0].name, "x");
    EXPECT_STREQ(table->entries[2].name, "y");
    VoipConduitDestroy(table);
}

TEST(VoipMemGroup, SetIsWhatQueryGives)
{
    uint32_t id = 1;
    uintptr_t user = 1;
    VoipMemGroupSet(NetSelector("game"), 77);
    VoipMemGroupQuery(&id, &user);
    EXPECT_EQ(id, NetSelector("game"));
    EXPECT_EQ(user, 77u);
    // Restores the default group so that later tests do not allocate under this one.
    VoipMemGroupSet(0, 0);
}
} // namespace
