#include "tools/world_data/ui_sound_data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace ui_sound_data_test
{
uint32_t Word(const std::vector<uint8_t>& b, size_t at)
{
    uint32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

// The button sound is a Wave resource (type 0x81) stored under {610001, 0x01000000} in the game
// mode sounds: the entry's data word 0x40 and gain 1.0, then the sample: its header (version 0,
// codec 4, one channel, 48000 Hz, held in memory, no loop, 9600 frames), one last block of
// 8 + 75 x 76 bytes holding 9600 frames, then the 75 groups.
TEST(UISoundData, TheButtonSoundIsAnEntryWithOneAdpcmBlock)
{
    const WorldData::Bundle bundle = WorldData::BuildGameModeSoundsBundle();
    EXPECT_EQ(bundle.path, "SOUND/GAMEMODESOUNDS.BIN");
    EXPECT_FALSE(bundle.compressed);
    ASSERT_EQ(bundle.resources.size(), 1u);
    const WorldData::Resource& r = bundle.resources[0];
    EXPECT_EQ(r.typeId, 0x81u);
    EXPECT_EQ(r.id, 0x0100000000094ED1ull) << "610001 with the numbered tag";
    EXPECT_TRUE(r.references.empty()) << "the entry type's own fix-up makes word 0 an address";
    EXPECT_TRUE(r.imports.empty());
    ASSERT_EQ(r.main.size(), 0x40u + 16u + 75u * 76u);
    const uint32_t entry[9] = {0x40, 0, 0, 0, 0x3F800000u, 0, 0, 0, 0};
    for (uint32_t w = 0; w < 9; ++w)
        EXPECT_EQ(Word(r.main, 4 * w), entry[w]) << "entry word " << w;
    for (uint32_t at = 36; at < 0x40; ++at)
        EXPECT_EQ(r.main[at], 0) << at;
    const uint8_t head[16] = {0x04, 0x00, 0xBB, 0x80, 0x00, 0x00, 0x25, 0x80,
                              0x80, 0x00, 0x16, 0x4C, 0x00, 0x00, 0x25, 0x80};
    EXPECT_EQ(std::vector<uint8_t>(r.main.begin() + 0x40, r.main.begin() + 0x50), std::vector<uint8_t>(head, head + 16));
}

// The first group: sub-block 0 starts at sample 0 (0.0) and sample 1 (0.4 sin(2 pi / 48), 1711
// kept to 0x06A0) with predictor 0 and shift 1; its samples 2 and 3 (0.1035 and 0.1531) are the
// nibbles 2 and 2 of the first row. Sub-block 1 starts at samples 32 and 33, -0.3464 (-11351,
// 0xD3A9, kept to 0xD3A0) and -0.3696 (-12109, 0xD0B3, kept to 0xD0B0 with the shift); its samples
// 34 and 35 (-0.3864 and -0.3966) are the nibbles -6 and -6. The tone's peak, 0.4 at sample 12
// (nibble 6), sits in row 5 of sub-block 0.
TEST(UISoundData, TheGroupsHoldTheToneAsNibblesOfOneSixteenth)
{
    const WorldData::Resource r = WorldData::BuildButtonSoundEntry();
    const uint8_t* group = r.main.data() + 0x50;
    const uint8_t header[8] = {0x00, 0x00, 0xA1, 0x06, 0xA0, 0xD3, 0xB1, 0xD0};
    EXPECT_EQ(std::vector<uint8_t>(group, group + 8), std::vector<uint8_t>(header, header + 8));
    EXPECT_EQ(group[16], 0x22) << "samples 2 and 3 of sub-block 0";
    EXPECT_EQ(group[17], 0xAA) << "samples 34 and 35 of sub-block 1";
    EXPECT_EQ(group[16 + 4 * 5] >> 4, 6) << "sample 12 of sub-block 0";
}
} // namespace ui_sound_data_test
