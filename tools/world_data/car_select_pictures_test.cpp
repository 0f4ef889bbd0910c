#include "tools/world_data/car_select_data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <vector>

namespace car_select_pictures_test
{
using WorldData::Bundle;
using WorldData::Resource;

uint32_t TexelWord(const std::vector<uint8_t>& bytes, uint32_t at)
{
    uint32_t v = 0;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

// Every picture's texels start at disposable 0 (word 0 of its record) and fill 4 x 4 words of
// 32 bits: opaque, of many colours with no two neighbours in a row or a column alike, and each
// picture number has texels of its own, the same in every bundle that holds it.
TEST(CarSelectPictures, EachPictureStoresOpaqueTexelsOfItsOwn)
{
    std::map<uint64_t, std::vector<uint8_t>> byPicture;
    std::set<std::vector<uint8_t>> distinct;
    size_t pictures = 0;
    for (const Bundle& bundle : WorldData::BuildCarSelectDataSet())
        for (const Resource& r : bundle.resources)
        {
            SCOPED_TRACE(r.name);
            ++pictures;
            ASSERT_EQ(r.main.size(), 28u);
            EXPECT_EQ(TexelWord(r.main, 0), 0u) << "texels at the disposable block's start";
            EXPECT_EQ(r.main[27], 0u) << "no flag: a texture made and uploaded";
            ASSERT_EQ(r.disposable.size(), 64u);
            std::set<uint32_t> colours;
            for (uint32_t y = 0; y < 4; ++y)
                for (uint32_t x = 0; x < 4; ++x)
                {
                    const uint32_t texel = TexelWord(r.disposable, 16 * y + 4 * x);
                    EXPECT_EQ(texel >> 24, 0xFFu) << x << "," << y;
                    colours.insert(texel);
                    if (x > 0)
                    {
                        EXPECT_NE(texel, TexelWord(r.disposable, 16 * y + 4 * (x - 1))) << x << "," << y;
                    }
                    if (y > 0)
                    {
                        EXPECT_NE(texel, TexelWord(r.disposable, 16 * (y - 1) + 4 * x)) << x << "," << y;
                    }
                }
            EXPECT_GE(colours.size(), 12u);
            const auto [it, added] = byPicture.emplace(r.id, r.disposable);
            if (!added)
                EXPECT_EQ(it->second, r.disposable) << "the same picture in another bundle";
            else
                EXPECT_TRUE(distinct.insert(r.disposable).second) << "a picture of its own";
        }
    EXPECT_EQ(pictures, 11u);
    EXPECT_EQ(byPicture.size(), 9u);
}
} // namespace car_select_pictures_test
