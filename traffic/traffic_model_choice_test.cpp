// Which traffic vehicle models are wanted around the watched car.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/text/crc.h"
#include "resource/loader/resource_entry.h"
#include "resource/vastrel_definition.h"
#include "traffic/traffic_data_test_support.h"
#include "traffic/traffic_test_support.h"

namespace traffic_model_choice_test
{
using namespace TrafficLimits;

// Six listed models (numbers 301..306); zones 0..3, zone 1 using slots 2 and 4 and zone 2 slots 9
// (past the list) and 5; the request mix's one entry a description of model number 305.
class TrafficModelChoiceTest : public traffic_test::TrafficModuleFixture
{
protected:
    // Builds the zones, the description and the mixes first, then hands the data to the system and
    // the same ids to its streamer.
    void SetUp() override
    {
        TrafficModuleFixture::SetUp();
        data = builder.Build(4);
        auto* numbers = builder.Take<uint32_t>(6);
        for (uint32_t m = 0; m < 6; ++m)
            numbers[m] = 301 + m;
        data->modelNumbers = numbers;
        data->modelCount = 6;
        ZoneUsing(1, {2, 4});
        builder.AddZone(0, 0, 0, 0);
        ZoneUsing(2, {9, 5});
        builder.AddZone(3, 0, 0, 0);

        auto* definition = builder.Take<VastrelDefinition>(3);
        auto* records = reinterpret_cast<VastrelFieldRecord*>(definition + 1);
        records[0] = {StringCrc32("VehicleComponent"), 0, 1, 0, 4};
        definition->fields = records;
        definition->fieldCount = 1;
        auto* definitionEntry = builder.Take<ResourceEntry>(1);
        // The entry holds the address in 32 bits, so the builder's memory must lie in the low 4 GB
        // or the pointer would be cut.
        definitionEntry->data[MAIN] = uint32_t(uintptr_t(definition));
        // The size spans the definition and the one field record placed directly behind it.
        definitionEntry->size[MAIN] = uint32_t(uintptr_t(records + 1) - uintptr_t(definition));
        auto* component = builder.Take<uint32_t>(2);
        // The component's first word is the model number the request mix should lead to: 305,
        // which is index 4 of the list.
        component[0] = 305;
        auto* instance = builder.Take<VastrelInstance>(1);
        instance->definition.entry = definitionEntry;
        instance->data = reinterpret_cast<uint8_t*>(component);
        auto* instanceEntry = builder.Take<ResourceEntry>(1);
        instanceEntry->data[MAIN] = uint32_t(uintptr_t(instance));
        instanceEntry->size[MAIN] = sizeof(VastrelInstance);
        DovResource::THandle description;
        description.entry = instanceEntry;
        builder.SetMixes({{{1.0f, 0}}, {{1.0f, 7}}});
        auto* entry = const_cast<TrafficVehicleMixEntry*>(data->GetVehicleMix(1)->entries.Get()[0].Get());
        // The handle's bytes are copied straight over the entry's type field, which the code under
        // test reads back through type.Handle().
        std::memcpy(&entry->type, &description, sizeof description);
        data->requestMix = 1;
        // Mix 0's entry names no description.
        auto* other = const_cast<TrafficVehicleMixEntry*>(data->GetVehicleMix(0)->entries.Get()[0].Get());
        other->type = {};
        S().SetData(data);
        // The ids repeat the data's numbers in the same order, so index m means the same model in
        // the data and in the streamer.
        const uint32_t ids[6] = {301, 302, 303, 304, 305, 306};
        S().modelStreamer.SetModels(6, ids);
    }
    void ZoneUsing(uint16_t id, std::vector<uint8_t> slots)
    {
        // The slot numbers follow the zone record.
        auto* zone = builder.AddZone(id, 0, 0, 0);
        auto* after = reinterpret_cast<uint8_t*>(zone + 1);
        // The streaming code finds the slots by their distance from the zone, so the builder must
        // hand out the bytes right behind the record. The 16 bytes taken bound how many slots a
        // zone can use here.
        ASSERT_EQ(builder.Take<uint8_t>(16), after);
        zone->modelSlotCount = uint8_t(slots.size());
        for (size_t k = 0; k < slots.size(); ++k)
            after[k] = slots[k];
    }
    TrafficSystem& S() { return traffic->system; }
    // Reads bit 0 alone, so a model kept only for having been seen is not in the result.
    std::vector<uint32_t> Wanted() const
    {
        std::vector<uint32_t> out;
        for (uint32_t m = 0; m < TrafficModelStreamer::kModels; ++m)
            if ((traffic->system.modelStreamer.wantedFlags[m] & 1u) != 0)
                out.push_back(m);
        return out;
    }
    // Entries past the new count keep their old values, which lets a test leave stale zones
    // behind.
    void CarInZones(uint32_t car, std::vector<uint16_t> zones)
    {
        TrafficZoneSet& set = S().carZones[car];
        set.count = uint32_t(zones.size());
        for (size_t k = 0; k < zones.size(); ++k)
            set.zones[k] = zones[k];
    }

    traffic_test::TrafficDataBuilder builder;
    TrafficData* data = nullptr;
};

TEST_F(TrafficModelChoiceTest, TheZonesAroundTheWatchedCarAndTheRequestMixAreWanted)
{
    CarInZones(2, {1, 0, 2, 3});
    CarInZones(5, {3});
    S().MarkNeededModels(2);
    // Zone 1 gives 2 and 4, zone 2 gives 5 while its 9 fails the test against six listed models,
    // and the mix's 305 marks 4 a second time.
    EXPECT_EQ(Wanted(), (std::vector<uint32_t>{2, 4, 5})) << "slot 9 is not listed; 305 is slot 4";

    // Only the request mix names a model used nowhere around car 5; the zones past its set's
    // count are left over from before.
    S().carZones[5].zones[1] = 1;
    S().carZones[5].zones[2] = 2;
    S().modelStreamer.ClearWanted();
    S().MarkNeededModels(5);
    // Reading past the count of 1 would bring in zones 1 and 2, and with them models 2 and 5.
    EXPECT_EQ(Wanted(), std::vector<uint32_t>{4});
    // Mix 0 has an entry without a description, so no model number comes from it and nothing is
    // marked.
    data->requestMix = 0;
    S().modelStreamer.ClearWanted();
    S().MarkNeededModels(5);
    EXPECT_TRUE(Wanted().empty());
}

TEST_F(TrafficModelChoiceTest, WithoutAWatchedCarOnlyTheModelsSeenLatelyStay)
{
    CarInZones(2, {1, 2});
    // The indices just below and just past the valid range. Both return before the request mix is
    // read, so not even model 4 is wanted.
    for (int32_t car : {-1, int32_t(kRaceCars)})
    {
        S().modelStreamer.ClearWanted();
        S().MarkNeededModels(car);
        EXPECT_TRUE(Wanted().empty()) << car;
    }
    // A step of the streaming: the earlier wants are cleared, model 3 was seen lately.
    S().modelStreamer.wantedFlags[1] = 1;
    // Update shifts this to bit 62, which is still nonzero, so the unwanted model 3 takes one of
    // the kept places.
    S().modelStreamer.usageWords[3] = TrafficModelStreamer::kSeenBit;
    S().UpdateModelStreaming(-1);
    EXPECT_TRUE(Wanted().empty());
    uint8_t unwanted[TrafficModelStreamer::kModels];
    uint32_t count = 0;
    S().modelStreamer.ListUnwanted(unwanted, count);
    // Model 1 lost its flag in the clearing and has no usage bits, which leaves model 3 alone.
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(unwanted[0], 3);
    // With the watched car its zones' models are wanted in the same step.
    S().UpdateModelStreaming(2);
    // Model 3 is still kept through bit 1, but Wanted does not look at that bit.
    EXPECT_EQ(Wanted(), (std::vector<uint32_t>{2, 4, 5}));
}

TEST_F(TrafficModelChoiceTest, TheWatchedCarIsTheCamerasCompetitorsElseTheLocalPlayers)
{
    EXPECT_EQ(traffic->WatchedRaceCar(), kLocalCar);
    // Without a local competitor the result is -1, which MarkNeededModels takes as no car to mark
    // for.
    logic->competitors.localIndex = -1;
    EXPECT_EQ(traffic->WatchedRaceCar(), -1);
}
} // namespace traffic_model_choice_test
