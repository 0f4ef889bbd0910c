#include "tools/world_data/world_data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace race_car_data_test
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

float Real(const std::vector<uint8_t>& bytes, uint32_t at)
{
    const uint32_t w = Word(bytes, at);
    float f;
    std::memcpy(&f, &w, 4);
    return f;
}

// The vehicle list: a 32-byte head with the vehicle and manufacturer counts and the offsets of
// their arrays, then two 96-byte vehicles sorted by id (the race car, then the same car as a
// police car, which alone has bit 0 of its flags byte at 80), then the one manufacturer.
TEST(RaceCarData, TheVehicleListHoldsTheRaceCarAndThePoliceCar)
{
    const std::vector<Bundle> bundles = WorldData::BuildRaceCarDataSet();
    const Resource* list = nullptr;
    for (const Bundle& b : bundles)
        if (b.path == "VEHICLES/VehicleList.bundle")
            list = &b.resources.at(0);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->typeId, 0x105u);
    ASSERT_EQ(list->main.size(), 32u + 2 * 96 + 16);
    EXPECT_EQ(Word(list->main, 4), 2u);
    EXPECT_EQ(Word(list->main, 8), 1u);
    EXPECT_EQ(Word(list->main, 12), 32u);
    EXPECT_EQ(Word(list->main, 16), 32u + 2 * 96);
    EXPECT_EQ(list->references, (std::vector<uint32_t>{12, 16}));
    const struct
    {
        uint32_t id;
        uint8_t police;
    } vehicles[] = {{2101, 0}, {2102, 1}};
    for (uint32_t i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(vehicles[i].id);
        const uint32_t at = 32 + 96 * i;
        EXPECT_EQ(Word(list->main, at), vehicles[i].id);
        EXPECT_EQ(Word(list->main, at + 20), 3u) << "the manufacturer";
        EXPECT_EQ(Real(list->main, at + 40), 150.0f);
        EXPECT_EQ(Real(list->main, at + 44), 150.0f);
        EXPECT_EQ(list->main[at + 80], vehicles[i].police);
        EXPECT_EQ(list->main[at + 88] | list->main[at + 89] << 8, 1) << "tier";
    }
    EXPECT_EQ(Word(list->main, 32 + 2 * 96), 3u) << "the manufacturer's id";

    // Each vehicle has its record bundle and both engine-sound banks.
    std::set<std::string> paths;
    for (const Bundle& b : bundles)
        paths.insert(b.path);
    for (const char* v : {"2101", "2102"})
        for (const char* kind : {"_MS.bin", "_EN.bin", "_ENCMP.bin"})
            EXPECT_EQ(paths.count(std::string("VEHICLES/VEH_") + v + kind), 1u) << v << kind;
}
} // namespace race_car_data_test
