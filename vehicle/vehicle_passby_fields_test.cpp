/*
 * Builds a small sound definition by hand in one raw block and checks the pass-by figures that
 * ReadPassbyParameters takes from it. PassbyVehicle writes the field table, the instance bytes the
 * table refers to and a sound record tying the two together, then hangs that record on a race car
 * through its engine sound. A test picks only how many fields the table defines.
 */
#include "core/text/crc.h"
#include "platform/virtual_memory.h"
#include "resource/vastrel_definition.h"
#include "vehicle/physics_object_classes.h"
#include "vehicle/vehicle_world_module.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>

namespace vehicle_passby_fields_test
{
// A vehicle whose sound definition carries the pass-by fields (or all but the sample count).
struct PassbyVehicle
{
    static constexpr uint32_t kBytes = 4096;
    uint8_t* base = static_cast<uint8_t*>(platform::AllocateLow(kBytes));
    std::unique_ptr<RaceCarPhysicsObject> car = std::make_unique<RaceCarPhysicsObject>();
    EngineSoundConfiguration engine;

    // At most 5, the length of the name list below. The instance gets all five values whatever the
    // count.
    explicit PassbyVehicle(uint32_t fieldsDefined)
    {
        std::memset(base, 0, kBytes);
        auto* definition = new (base) VastrelDefinition{};
        auto* fields = reinterpret_cast<VastrelFieldRecord*>(base + 16);
        const char* names[5] = {"PassbyMinimumSpeed", "PassbyMaximumDistance", "PassbyVolume",
                                "PassbyFirstSample", "PassbySampleCount"};
        // Field i lies at byte i * 4 of the instance, 4 bytes long: PassbyFirstSample, index 3, is
        // at byte 12, where the 7000 is copied.
        for (uint32_t i = 0; i < fieldsDefined; ++i)
            fields[i] = {StringCrc32(names[i]), 3, 1, i * 4, 4};
        definition->fields = fields;
        definition->fieldCount = int32_t(fieldsDefined);
        auto* instance = reinterpret_cast<uint8_t*>(base + 1024);
        const float floats[3] = {40.0f, 25.0f, 0.8f};
        const uint32_t words[2] = {7000, 3};
        std::memcpy(instance, floats, sizeof floats);
        std::memcpy(instance + 12, words, sizeof words);
        auto* record = new (base + 1200) VehicleSoundRecord{};
        record->definitionResource = base;
        record->definitionResourceBytes = 1024;
        record->instance = instance;
        record->instanceBytes = 20;
        engine.soundRecord = record;
        car->engineSound = &engine;
    }
    ~PassbyVehicle() { platform::Release(base, kBytes); }
};

TEST(VehiclePassbyFields, TheSoundDefinitionGivesThePassbyFigures)
{
    PassbyVehicle v(5);
    VehicleWorldModule::PassbyParameters p;
    ASSERT_TRUE(VehicleWorldModule::ReadPassbyParameters(*v.car, p));
    EXPECT_EQ(p.minimumSpeedMph, 40.0f);
    EXPECT_EQ(p.maximumDistance, 25.0f);
    EXPECT_EQ(p.volume, 0.8f);
    EXPECT_EQ(p.firstSample, 7000u);
    EXPECT_EQ(p.sampleCount, 3u);
}

TEST(VehiclePassbyFields, WithoutSamplesOrASoundRecordThereIsNoPassby)
{
    // Four fields leave out PassbySampleCount. The instance still holds 3 at byte 16, so it is the
    // missing field that makes the read fail.
    PassbyVehicle v(4);
    VehicleWorldModule::PassbyParameters p;
    EXPECT_FALSE(VehicleWorldModule::ReadPassbyParameters(*v.car, p));
    v.car->engineSound = nullptr;
    EXPECT_FALSE(VehicleWorldModule::ReadPassbyParameters(*v.car, p));
}
} // namespace vehicle_passby_fields_test
