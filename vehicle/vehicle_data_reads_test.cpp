/*
 * Builds a six-field definition and a matching 32-byte record in static storage, then reads the
 * fields back by hash. BindVehicleData refills both and returns a new binding, so a test can
 * shrink or null one member to reach a failing path, then bind again for the next case. The first
 * test covers values that are found, the second the fallback to zero.
 */
#include "vehicle/vehicle_data_reads.h"

#include <cstring>

#include "resource/vastrel_definition.h"

#include <gtest/gtest.h>

namespace
{
struct VehicleDataDefinition
{
    VastrelDefinition head;
    VastrelFieldRecord records[6];
};
VehicleDataDefinition g_vehicleDataDefinition;
alignas(8) uint8_t g_vehicleData[32];
const uint32_t g_vehicleDataTarget = 0;

VehicleDataBinding BindVehicleData()
{
    // The fourth value of each record must match the offset its data is copied to below: 0, 4, 16,
    // 20, 24 and 28.
    g_vehicleDataDefinition.records[0] = {0xCDE72B9Bu, 0, 1, 0, 4};
    g_vehicleDataDefinition.records[1] = {0xB651DE3Au, 5 | kVastrelListFlag, 1, 4, 12};
    g_vehicleDataDefinition.records[2] = {0x54B7AB1Eu, 0, 1, 16, 4};
    g_vehicleDataDefinition.records[3] = {0x747EDC60u, 0, 1, 20, 4};
    g_vehicleDataDefinition.records[4] = {0xDC665B65u, 0, 1, 24, 4};
    g_vehicleDataDefinition.records[5] = {0x54841717u, 0, 1, 28, 4};
    g_vehicleDataDefinition.head = {{0, 0}, g_vehicleDataDefinition.records, 6};
    const float f = 2.5f;
    std::memcpy(g_vehicleData + 0, &f, 4);
    const uint32_t list[3] = {0x100, 7, 8};
    std::memcpy(g_vehicleData + 4, list, 12);
    // The record holds 32-bit pointers, so the pointer test can pass only while this static
    // object's address fits in 32 bits.
    const auto target = uint32_t(reinterpret_cast<uintptr_t>(&g_vehicleDataTarget));
    std::memcpy(g_vehicleData + 16, &target, 4);
    const uint32_t words[3] = {11, 22, 33};
    std::memcpy(g_vehicleData + 20, words, 12);
    return {reinterpret_cast<const uint8_t*>(&g_vehicleDataDefinition), sizeof g_vehicleDataDefinition, 0,
            g_vehicleData, sizeof g_vehicleData};
}

TEST(VehicleDataReadsTest, EachFieldIsReadAtItsOffsetByHash)
{
    const VehicleDataBinding b = BindVehicleData();
    EXPECT_EQ(ReadVehicleDataFloat(b, 0xCDE72B9Bu), 2.5f);
    EXPECT_EQ(ReadVehicleDataWord(b, 0xB651DE3Au, 1), 7u) << "the list's second word";
    EXPECT_EQ(ReadVehicleDataPointer(b, 0x54B7AB1Eu), &g_vehicleDataTarget);
    EXPECT_EQ(ReadVehicleDataWord(b, 0x747EDC60u), 11u);
    EXPECT_EQ(ReadVehicleDataWord(b, 0xDC665B65u), 22u);
    EXPECT_EQ(ReadVehicleDataWord(b, 0x54841717u), 33u);
}

TEST(VehicleDataReadsTest, AnAbsentFieldOrAValueOutsideTheRecordReadsZero)
{
    VehicleDataBinding b = BindVehicleData();
    EXPECT_EQ(ReadVehicleDataWord(b, 0x12345678u), 0u);
    EXPECT_EQ(ReadVehicleDataPointer(b, 0x12345678u), nullptr);
    // The field at 24 still fits, as 24 + 4 = 28, while the one at 28 would end at 32.
    b.dataBytes = 28;
    EXPECT_EQ(ReadVehicleDataWord(b, 0x54841717u), 0u) << "the value's last byte past the record";
    EXPECT_EQ(ReadVehicleDataWord(b, 0xDC665B65u), 22u);
    EXPECT_EQ(ReadVehicleDataWord(b, 0xB651DE3Au, 7), 0u);
    // Room for two of the six records the head counts. The float's record is the first, yet it
    // reads zero: a table that does not fit is refused whole.
    b.definitionResourceBytes = sizeof(VastrelDefinition) + 2 * sizeof(VastrelFieldRecord);
    EXPECT_EQ(ReadVehicleDataFloat(b, 0xCDE72B9Bu), 0.0f) << "records past the resource are not read";
    b = BindVehicleData();
    b.data = nullptr;
    EXPECT_EQ(ReadVehicleDataFloat(b, 0xCDE72B9Bu), 0.0f);
    b = BindVehicleData();
    b.definitionOffset = b.definitionResourceBytes;
    EXPECT_EQ(ReadVehicleDataWord(b, 0x747EDC60u), 0u);
}
} // namespace
