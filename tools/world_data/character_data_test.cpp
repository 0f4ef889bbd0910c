#include "tools/world_data/character_data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace character_data_test
{
using WorldData::Bundle;
using WorldData::Resource;

uint32_t Word(const std::vector<uint8_t>& bytes, uint32_t at)
{
    uint32_t v = 0;
    if (at + 4 <= bytes.size())
        std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

// The list bundle and one bundle per driver, under the names the character module and its
// slot cache ask for.
TEST(CharacterData, TheListAndEachDriversBundleCarryWhatTheCharacterModuleAsksFor)
{
    const std::vector<Bundle> bundles = WorldData::BuildCharacterDataSet();
    ASSERT_EQ(bundles.size(), 4u);
    EXPECT_EQ(bundles[0].path, "CHARACTERS/CHARACTERLIST.BNDL");
    ASSERT_EQ(bundles[0].resources.size(), 1u);
    const Resource& list = bundles[0].resources[0];
    EXPECT_EQ(list.name, "CharacterList");
    EXPECT_EQ(list.typeId, 0x20Au);
    // Entries at the header's first word, the count in its third; 8 bytes an entry.
    const uint32_t entries = Word(list.main, 0);
    ASSERT_EQ(Word(list.main, 8), 3u);
    const uint32_t ids[3] = {117042, 283195, 283199};
    for (uint32_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(Word(list.main, entries + 8 * i), ids[i]);
        EXPECT_EQ(Word(list.main, entries + 8 * i + 4), 0u);
    }

    for (uint32_t i = 0; i < 3; ++i)
    {
        const Bundle& b = bundles[1 + i];
        EXPECT_EQ(b.path, "CHARACTERS/CHR_" + std::to_string(ids[i]) + "_GR.BNDL");
        ASSERT_EQ(b.resources.size(), 12u) << "record, skeleton, animations and the mesh's nine records";
        const Resource& record = b.resources[0];
        EXPECT_EQ(record.typeId, 0x209u);
        EXPECT_EQ(record.id, uint64_t(0x01000000u) << 32 | ids[i]);
        // The mesh table at 16, inside the record, and one mesh.
        ASSERT_EQ(record.main.size(), 20u);
        EXPECT_EQ(Word(record.main, 0), 16u);
        EXPECT_EQ(Word(record.main, 12), 1u);
        ASSERT_EQ(record.imports.size(), 3u);
        EXPECT_EQ(record.imports[2].site, 16u);
        EXPECT_EQ(record.imports[2].target, b.resources.back().name);
        EXPECT_FALSE(record.imports[2].handle);
        EXPECT_EQ(b.resources.back().typeId, 0x51u) << "the mesh is a model";
        // The skeleton at 4 and the animations at 8, each a 32-bit address.
        EXPECT_EQ(record.imports[0].site, 4u);
        EXPECT_EQ(record.imports[0].target, b.resources[1].name);
        EXPECT_FALSE(record.imports[0].handle);
        EXPECT_EQ(record.imports[1].site, 8u);
        EXPECT_EQ(record.imports[1].target, b.resources[2].name);
        EXPECT_FALSE(record.imports[1].handle);
        EXPECT_EQ(b.resources[1].typeId, 178u);
        EXPECT_EQ(b.resources[2].typeId, 176u);
    }
}

// The skeleton names the three seatbelt bones by their reflected CRC-32 (all ones in, no final
// inversion) and the animation set has the twenty clips the driver's states play.
TEST(CharacterData, TheSkeletonNamesTheSeatbeltBonesAndTheSetHasTwentyClips)
{
    const std::vector<Bundle> bundles = WorldData::BuildCharacterDataSet();
    const Resource& skeleton = bundles[1].resources[1];
    ASSERT_GE(skeleton.main.size(), 16u);
    const uint32_t count = skeleton.main[12] | uint32_t(skeleton.main[13]) << 8;
    ASSERT_EQ(count, 4u);
    const uint32_t hashes = Word(skeleton.main, 8);
    std::vector<uint32_t> names;
    for (uint32_t b = 0; b < count; ++b)
        names.push_back(Word(skeleton.main, hashes + 4 * b));
    // "SeatbeltBottomRight", "SeatbeltBottomLeft" and "SeatbeltTop": the complement of zlib's
    // crc32 of each name (Python's zlib.crc32(name) ^ 0xFFFFFFFF).
    const uint32_t seatbelts[3] = {0x242D1E82u, 0x2D7B9041u, 0x04B2DE15u};
    for (uint32_t b = 0; b < 3; ++b)
        EXPECT_EQ(names[1 + b], seatbelts[b]) << b;
    EXPECT_NE(names[0], seatbelts[0]);
    EXPECT_NE(names[0], seatbelts[1]);
    EXPECT_NE(names[0], seatbelts[2]);
    const Resource& set = bundles[1].resources[2];
    const uint32_t clipCount = set.main[2] | uint32_t(set.main[3]) << 8;
    EXPECT_EQ(clipCount, 20u);
    const uint32_t table = Word(set.main, 8);
    for (uint32_t k = 0; k < clipCount; ++k)
    {
        const uint32_t at = Word(set.main, table + 4 * k);
        ASSERT_NE(at, 0u) << k;
        EXPECT_EQ(at % 16, 0u) << k;
        EXPECT_EQ(Word(set.main, at), 31u) << "keys";
        EXPECT_EQ(Word(set.main, at + 4), 4u) << "channels";
        float rate;
        const uint32_t w = Word(set.main, at + 32);
        std::memcpy(&rate, &w, 4);
        EXPECT_EQ(rate, 30.0f);
        EXPECT_EQ(Word(set.main, at + 16), 16u) << "4 bytes a channel";
        // Every channel's weight is 1 in all four lanes, and no channel has a translation slot
        // (-1): the blocks after 31 root translations of 16 bytes.
        const uint32_t weights = at + 64 + 16 * 31;
        for (uint32_t lane = 0; lane < 16; ++lane)
        {
            float weight;
            const uint32_t bits = Word(set.main, weights + 4 * lane);
            std::memcpy(&weight, &bits, 4);
            EXPECT_EQ(weight, 1.0f) << k << " " << lane;
        }
        for (uint32_t ch = 0; ch < 4; ++ch)
            EXPECT_EQ(set.main[weights + 64 + ch], 0xFFu) << k << " " << ch;
    }
    // What the loader fixes up: the list's entries at 0; the skeleton's bones at 0 and names at 8;
    // the set's clip table at 8.
    EXPECT_EQ(bundles[0].resources[0].references, std::vector<uint32_t>{0});
    EXPECT_EQ(skeleton.references, (std::vector<uint32_t>{0, 8}));
    EXPECT_EQ(set.references, std::vector<uint32_t>{8});
    // Every resource goes into the first table the character module and its cache load into.
    for (const Bundle& b : bundles)
        for (const Resource& r : b.resources)
            EXPECT_EQ(r.tableSlot, 0u) << r.name;
}
} // namespace character_data_test
