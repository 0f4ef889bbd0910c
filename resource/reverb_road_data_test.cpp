/*
 * Builds a small reverb table in one memory block, laid out as the lookups expect it, and checks
 * which record each search returns. Duplicate ids, keys and overlapping ranges show that the first
 * match wins, and empty tables that nothing is read. The identifier test compares the flow graph
 * constants with their texts.
 */
#include "resource/reverb_road_data.h"

#include "platform/virtual_memory.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
TEST(ReverbRoadDataTest, FindsTheFirstRoadAndEntry)
{
    constexpr size_t kBytes = 4096;
    // Ptr32 slots hold 32-bit addresses, so the records they point to come from AllocateLow and
    // not from the stack.
    auto* block = static_cast<uint8_t*>(platform::AllocateLow(kBytes));
    ASSERT_NE(block, nullptr);
    // The non-zero fill means that the null handles and references checked below must come from
    // the init functions.
    std::memset(block, 0xCD, kBytes);
    auto& data = *reinterpret_cast<ReverbRoadData*>(block);
    // The header takes 56 bytes and three roads of 60 bytes end at 64 + 180 = 244, well before the
    // entries at 512.
    auto* roads = reinterpret_cast<ReverbRoad*>(block + 64);
    auto* entries = reinterpret_cast<ReverbRoadEntry*>(block + 512);
    data.roads.Set(roads);
    data.roadCount = 3;
    const uint32_t ids[3] = {40, 41, 41};
    for (int i = 0; i < 3; ++i)
        ReverbRoad::Init(roads[i], ids[i]);
    EXPECT_TRUE(roads[0].variants[5].IsNull());
    roads[1].entries.Set(entries);
    roads[1].entryCount = 3;
    const uint32_t keys[3] = {7, 8, 7};
    for (int i = 0; i < 3; ++i)
        InitReverbRoadEntry(entries[i], keys[i]);
    EXPECT_EQ(entries[0].reference.Raw(), 0u);

    EXPECT_EQ(data.FindRoad(41), &roads[1]);
    EXPECT_EQ(data.FindRoad(40), &roads[0]);
    EXPECT_EQ(data.FindRoad(42), nullptr);
    EXPECT_EQ(roads[1].FindEntry(7), &entries[0]);
    EXPECT_EQ(roads[1].FindEntry(8), &entries[1]);
    EXPECT_EQ(roads[1].FindEntry(9), nullptr);
    EXPECT_EQ(roads[0].FindEntry(7), nullptr) << "no entries";
    data.roadCount = 0;
    // The raw value 1 is not null, so only the count of zero keeps the lookup from reading that
    // address.
    data.roads.SetRaw(1); // an empty array is not read
    EXPECT_EQ(data.FindRoad(40), nullptr);
    platform::Release(block, kBytes);
}

TEST(ReverbRoadDataTest, RangeEntriesAreHalfOpen)
{
    // The third range overlaps both others: 19 lies in the first and third, 20 in the second and
    // third, and the earlier one must be returned.
    const ReverbRangeEntry ranges[3] = {{10, 20, 1}, {20, 30, 2}, {15, 25, 3}};
    EXPECT_EQ(FindReverbRangeEntry(ranges, 3, 10), &ranges[0]);
    EXPECT_EQ(FindReverbRangeEntry(ranges, 3, 19), &ranges[0]);
    EXPECT_EQ(FindReverbRangeEntry(ranges, 3, 20), &ranges[1]) << "the high bound is out";
    EXPECT_EQ(FindReverbRangeEntry(ranges, 3, 30), nullptr);
    EXPECT_EQ(FindReverbRangeEntry(ranges, 3, 9), nullptr);
    EXPECT_EQ(FindReverbRangeEntry(ranges, 0, 15), nullptr);
    EXPECT_EQ(FindReverbRangeEntry(nullptr, 3, 15), nullptr);
}

TEST(FlowGraphIdsTest, MadeFromTheirTexts)
{
    const DovCore::UniqueId ids[] = {
        FlowGraphIds::BehaviourInvalid, FlowGraphIds::EntryInvalid, FlowGraphIds::ExitInvalid,
        FlowGraphIds::ParameterInvalid, FlowGraphIds::Enter,        FlowGraphIds::Exit,
        FlowGraphIds::Reset,            FlowGraphIds::True,         FlowGraphIds::False,
        FlowGraphIds::Bundle,           FlowGraphIds::IsShader,     FlowGraphIds::EnterTime,
        FlowGraphIds::UpdateTime,       FlowGraphIds::LeaveTime,    FlowGraphIds::Active,
        FlowGraphIds::NoneActive};
    const char* const texts[] = {"BEHAVINVALID", "ENTRYINVALID", "EXITINVALID", "PRM_INVALID",
                                 "ENTER",        "EXIT",         "RESET",       "TRUE",
                                 "FALSE",        "Bundle",       "IsShader",    "EnterTime",
                                 "UpdateTime",   "LeaveTime",    "ACTIVE",      "NONE_ACTIVE"};
    for (size_t i = 0; i < 16; ++i)
    {
        EXPECT_EQ(ids[i], DovCore::UniqueId::FromString(texts[i])) << texts[i];
        // Comparing each identifier with those before it covers all 120 pairs once, so two texts
        // giving the same id would be noticed.
        for (size_t j = 0; j < i; ++j)
            EXPECT_NE(ids[i], ids[j]) << texts[i] << " " << texts[j];
    }
}
} // namespace
