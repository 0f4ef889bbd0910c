/*
 * Checks the shared race car helpers against hand-built data: the fade, the lane packing of the
 * render record, indexing into the vehicle list and the lookup of definition list items. The two
 * resource tests build their records inside a memory block, because the structures refer to one
 * another by raw addresses taken from that block.
 */
#include "racecar/race_car_queries.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "core/time/game_clock.h"
#include "resource/loader/loader_test_support.h"
#include "resource/loader/resource_entry.h"
#include "resource/vastrel_definition.h"
#include "resource/vehicle_list.h"

namespace race_car_queries_test
{
using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

TEST(RaceCarQueries, FadeFactorAndSecondsToMicroseconds)
{
    // The cases reach both clamps: without them 9 would give -0.8 and -3 would give 1.6.
    const struct
    {
        float v, fade;
    } fades[] = {{0.0f, 1.0f}, {2.5f, 0.5f}, {5.0f, 0.0f}, {9.0f, 0.0f}, {-3.0f, 1.0f}};
    for (const auto& f : fades)
        EXPECT_FLOAT_EQ(GetFadeFactor(f.v), f.fade) << f.v;
    MicrosecondTimer t;
    EXPECT_EQ(t.SetFromSeconds(1.5f), 1500000u);
}

TEST(RaceCarQueries, TheRenderRecordKeepsTheFourthLaneOfItsTriple)
{
    CarRenderRecord r = {};
    // 42 marks the destination's w. The source triple carries 99 there, so copying the whole
    // vector would fail the test.
    r.triple = {0.0f, 0.0f, 0.0f, 42.0f};
    Vector4 vectors[5];
    for (int i = 0; i < 5; ++i)
        vectors[i] = {float(i), float(i), float(i), float(i)};
    Matrix44 m = {};
    // The matrix's own w of -1 must not reach the record, where lanes takes its place.
    for (int i = 0; i < 4; ++i)
        m.rows[i] = {10.0f + i, 20.0f + i, 30.0f + i, -1.0f};
    const float lanes[4] = {0.5f, 0.6f, 0.7f, 0.8f};
    BuildCarRenderRecord(r, vectors, m, {7.0f, 8.0f, 9.0f, 99.0f}, lanes);
    EXPECT_EQ(r.vectors[4].w, 4.0f);
    EXPECT_EQ(r.triple.x, 7.0f);
    EXPECT_EQ(r.triple.z, 9.0f);
    EXPECT_EQ(r.triple.w, 42.0f);
    EXPECT_EQ(r.rows[2].y, 22.0f);
    EXPECT_EQ(r.rows[3].z, 33.0f);
    EXPECT_EQ(r.rows[0].w, 0.5f);
    EXPECT_EQ(r.rows[3].w, 0.8f);
}

TEST(RaceCarQueries, VehicleListEntriesByIndexStayInsideTheList)
{
    VehicleListEntry entries[2] = {};
    entries[1].id = 77;
    loader_test::LowBlock memory{1u << 12};
    std::memcpy(memory.Base(), entries, sizeof entries);
    VehicleList list = {};
    list.vehicleCount = 2;
    list.vehicles.SetRaw(memory.Address());
    // With two entries, index 1 is the last valid one and index 2 the first outside.
    ASSERT_NE(GetVehicleListEntryAt(&list, 1), nullptr);
    EXPECT_EQ(GetVehicleListEntryAt(&list, 1)->id, 77u);
    EXPECT_EQ(GetVehicleListEntryAt(&list, 2), nullptr);
    EXPECT_EQ(GetVehicleListEntryAt(nullptr, 0), nullptr);
}

// A definition with the list field and an instance whose list holds three 8-byte items, all in
// low memory with their pointers resolved.
TEST(RaceCarQueries, DefinitionListItemsComeFromTheListField)
{
    loader_test::LowBlock memory{1u << 14};
    uint8_t* base = memory.Base();
    // Layout of the block: the instance at 0, its data at 0x100, the list items at 0x300, the
    // definition at 0x1000 with its field records directly behind it, and the resource entry at
    // 0x2000.
    auto* definition = reinterpret_cast<VastrelDefinition*>(base + 0x1000);
    const VastrelFieldRecord records[] = {
        {0x1234u, 0, 1, 0, 4},
        {0xB651DE3Au, 5 | kVastrelListFlag, 1, 8, 8},
    };
    std::memcpy(base + 0x1000 + sizeof(VastrelDefinition), records, sizeof records);
    definition->fields.SetRaw(memory.Address(0x1000 + sizeof(VastrelDefinition)));
    definition->fieldCount = 2;
    auto* entry = new (base + 0x2000) ResourceEntry{};
    entry->data[MAIN] = memory.Address(0x1000);
    entry->size[MAIN] = uint32_t(sizeof(VastrelDefinition) + sizeof records);

    auto* instance = reinterpret_cast<VastrelInstance*>(base);
    std::memset(base, 0, 64);
    instance->definition.entry = entry;
    instance->data.SetRaw(memory.Address(0x100));
    const uint32_t items[6] = {1, 2, 3, 4, 5, 6};
    std::memcpy(base + 0x300, items, sizeof items);
    // Three elements of 8 bytes split the six words into the pairs {1, 2}, {3, 4} and {5, 6}.
    VastrelListHeader header = {{}, 3, 8};
    header.elements.SetRaw(memory.Address(0x300));
    std::memcpy(base + 0x100 + 8, &header, sizeof header);

    uint32_t out[2] = {0, 0};
    ASSERT_TRUE(GetDefinitionListItem(*instance, 2, out));
    EXPECT_EQ(out[0], 5u);
    EXPECT_EQ(out[1], 6u);
    ASSERT_TRUE(GetDefinitionListItem(*instance, 0, out));
    EXPECT_EQ(out[1], 2u);
    // A sentinel: the failing call must leave out untouched.
    out[0] = 99;
    EXPECT_FALSE(GetDefinitionListItem(*instance, 3, out)) << "past the end";
    EXPECT_EQ(out[0], 99u);

    // A field under that key that is not a list holds no items.
    auto* stored = reinterpret_cast<VastrelFieldRecord*>(base + 0x1000 + sizeof(VastrelDefinition)) + 1;
    // Rewrites the stored record in place without the list flag, so the lookup finds the key but
    // has to refuse the field.
    stored->type = 5;
    EXPECT_FALSE(GetDefinitionListItem(*instance, 0, out));
}
} // namespace race_car_queries_test
