/*
 * Builds challenge data in memory for tests, without loading a bundle. WriteDefinition turns a
 * short Python body into XML text, while ChallengeData lays the field table, the instances and the
 * definition texts at fixed offsets of one low memory block. A test fills InstanceValues, passes
 * them to Table and reads the result back through the returned handle. The records all point at
 * the field table, which the constructor places before anything else. Handles and record pointers
 * lead into the block, so they are good only as long as the ChallengeData that gave them.
 */
#pragma once
// Challenge definitions for tests, written by Python's xml.etree and checked by xmllint, so the
// reader is never tested only against text of our own.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/text/crc.h"
#include "flow/script/xml_test_support.h"
#include "gamelogic/challenge_instances.h"
#include "resource/loader/loader_test_support.h"
#include "resource/loader/resource_entry.h"

namespace challenge_test
{
// The body builds `root` with ET (xml.etree.ElementTree); the file it writes comes back as text,
// empty when python3 or xmllint fails.
inline std::string WriteDefinition(const std::string& body, const std::string& name)
{
    return xml_test::WriteWithRealWriter(
        body + "\nET.ElementTree(root).write(sys.argv[1], encoding='utf-8', xml_declaration=True)\n",
        "challenge_" + name);
}

// Parts 0 (timed: StartTimer), 1 (as_team, in_order: Reach, Wait), 2 (timeout, all_teams) with
// its child 3 (an element other than "Primitive": Hidden), in depth-first order.
inline const char* kTreeDefinition = R"(
root = ET.Element('Challenge')
p0 = ET.SubElement(root, 'Part', timed='true', as_team='false')
ET.SubElement(p0, 'Primitive', type='StartTimer')
a = ET.SubElement(p0, 'Part', as_team='true', in_order='true')
ET.SubElement(a, 'Primitive', type='Reach', checkpoint='12', score_target='3', label='')
ET.SubElement(a, 'Primitive', type='Wait', time='2.5', note='a<b & "c"')
b = ET.SubElement(p0, 'Part', timeout='true', all_teams='true')
c = ET.SubElement(b, 'Part')
ET.SubElement(c, 'Objective', type='Hidden')
)";
// The instance fields as the data lays them out in one 156-byte record.
struct InstanceValues
{
    // Goes into the instance's table entry; the record itself does not hold it.
    int32_t number = 0;
    uint32_t definition = 0;
    uint32_t aiRacers = 0;
    uint32_t aiCops = 0;
    // The three flags take bytes 12 to 14 of the record and byte 15 stays unused, so car starts at
    // 16.
    uint8_t team = 0;
    uint8_t racerPositionMedals = 0;
    uint8_t copPositionMedals = 0;
    uint32_t car = 0;
    uint32_t onlineCar = 0;
    // Stored under the field name Time, unlike the other medal arrays, whose field names begin
    // with Medal.
    float medalTime[3] = {};
    uint32_t medalPosition[3] = {};
    uint32_t medalBusts[3] = {};
    uint32_t medalMaxDamage[3] = {};
    uint32_t medalBounty[3] = {};
    uint32_t name = 0;
    uint32_t description = 0;
    uint32_t resultsTitle = 0;
    float timeOfDay = 0.0f;
    uint32_t raceBounty[8] = {};
    // A count alone reads the weather words as the checkpoint ids; given ids (with their roads)
    // make the route.
    uint32_t checkpoints = 0;
    // Table copies at most 16 elements of weather, checkpointIds and roads, so keep each list
    // within 16.
    std::vector<uint32_t> weather{};
    std::vector<uint32_t> checkpointIds{};
    std::vector<uint32_t> roads{};
    // The definition the instance takes its unset values from.
    const VastrelInstance* parent = nullptr;
    uint32_t type = 0;
    // The first part's start position ids by grid slot.
    uint32_t startPositions[8] = {};
    // The loading-screen layouts of the cop and of the racer side.
    uint32_t copLoadingLayout = 0;
    uint32_t racerLoadingLayout = 0;
    // The loading-screen layouts (plain and with a time to beat), the outro screen, the route.
    uint32_t loadingScreen = 0;
    uint32_t timedLoadingScreen = 0;
    uint32_t outroScreen = 0;
    uint32_t route = 0;
    // The online boards of the cop and of the racer side.
    uint32_t copBoard = 0;
    uint32_t racerBoard = 0;
    // The record the game-mode link names (null: the invalid reference), and the event's vehicles.
    const VastrelInstance* modeLink = nullptr;
    std::vector<uint32_t> vehicles{};
};

// Challenge instances and definition texts laid out in low memory as the loaded bundles hold them.
class ChallengeData
{
public:
    // The regions share one block of 0x10000 bytes and must not run into each other. The records
    // are the tightest: from 0x8000 to the end at 0x200 bytes each there is room for 64 instances,
    // although the 16-byte steps at kInstances would allow 256.
    static constexpr size_t kDefinition = 0x1000;
    static constexpr size_t kEntries = 0x2000;
    static constexpr size_t kInstances = 0x3000;
    static constexpr size_t kRecords = 0x8000;
    static constexpr size_t kRecordStride = 0x200;
    static constexpr size_t kTable = 0x4000;
    // Two texts of up to 0x1000 bytes fit below kRecords: slot 0 at 0x6000 and slot 1 at 0x7000.
    // Slot 2 would begin at 0x8000, on top of the first record.
    static constexpr size_t kTexts = 0x6000;

    ChallengeData()
    {
        // Zeroed before anything is placed, so whatever a test leaves unwritten reads as zero.
        std::memset(m_memory.Base(), 0, m_memory.Size());
        // The last three values of a row are the element count, the byte offset in the record and
        // the element size. RaceBounty, for example, has 8 elements of 4 bytes from offset 100 and
        // so ends at 132, where the checkpoint list's header begins. An offset changed here must
        // be changed in Table's copies too, or a reader gets the bytes of another value.
        const VastrelFieldRecord fields[] = {
            {StringCrc32("DefinitionNumber"), 4, 1, 0, 4},{StringCrc32("AIRacers"), 4, 1, 4, 4},
            {StringCrc32("AICops"), 4, 1, 8, 4},          {StringCrc32("TeamChallenge"), 1, 1, 12, 1},
            {StringCrc32("RacerPositionMedals"), 1, 1, 13, 1}, {StringCrc32("CopPositionMedals"), 1, 1, 14, 1},
            {StringCrc32("Car"), 4, 1, 16, 4},            {StringCrc32("OnlineCar"), 4, 1, 20, 4},
            {StringCrc32("Time"), 5, 3, 24, 4},           {StringCrc32("MedalPosition"), 4, 3, 36, 4},
            {StringCrc32("MedalBusts"), 4, 3, 48, 4},     {StringCrc32("MedalMaxDamage"), 4, 3, 60, 4},
            {StringCrc32("MedalBounty"), 4, 3, 72, 4},    {StringCrc32("Name"), 4, 1, 84, 4},
            {StringCrc32("Description"), 4, 1, 88, 4},   {StringCrc32("ResultsTitle"), 4, 1, 92, 4},
            {StringCrc32("TimeOfDay"), 5, 1, 96, 4},     {StringCrc32("RaceBounty"), 4, 8, 100, 4},
            {ChallengeInstanceFields::kCheckpointsField, kVastrelListFlag | 4, 1, 132, 4},
            {ChallengeInstanceFields::kWeatherIconsField, kVastrelListFlag | 4, 1, 144, 4},
            {StringCrc32(ChallengeInstanceFields::kRoadField), kVastrelListFlag | 4, 1, 156, 4},
            {StringCrc32(ChallengeInstanceFields::kParentField), 11, 1, 168, 8},
            {StringCrc32("Type"), 4, 1, 176, 4},
            // The first part's start positions, read by their field ids.
            {0x262F2069, 4, 1, 180, 4},                  {0x262F206A, 4, 1, 184, 4},
            {0x262F206B, 4, 1, 188, 4},                  {0x262F206C, 4, 1, 192, 4},
            {0x262F206D, 4, 1, 196, 4},                  {0x262F206E, 4, 1, 200, 4},
            {0x262F206F, 4, 1, 204, 4},                  {0x262F2060, 4, 1, 208, 4},
            {StringCrc32("CopLoadingLayout"), 4, 1, 212, 4}, {StringCrc32("RacerLoadingLayout"), 4, 1, 216, 4},
            {StringCrc32("LoadingScreen"), 4, 1, 220, 4}, {StringCrc32("TimedLoadingScreen"), 4, 1, 224, 4},
            {StringCrc32("OutroScreen"), 4, 1, 228, 4},  {StringCrc32("Route"), 4, 1, 232, 4},
            {StringCrc32("CopBoardId"), 4, 1, 236, 4},   {StringCrc32("RacerBoardId"), 4, 1, 240, 4},
            {VastrelFieldHash::Link, 11, 1, 244, 8},
            {VastrelFieldHash::Vehicles, kVastrelListFlag | 4, 1, 448, 4},
        };
        auto* definition = At<VastrelDefinition>(kDefinition);
        // The rows follow the definition directly, which is why the entry's size below is the sum
        // of the two.
        auto* placed = At<VastrelFieldRecord>(kDefinition + sizeof(VastrelDefinition));
        std::memcpy(placed, fields, sizeof fields);
        definition->fields = placed;
        definition->fieldCount = int32_t(std::size(fields));
        m_definitionEntry = Entry(0, kDefinition, uint32_t(sizeof(VastrelDefinition) + sizeof fields));
    }

    // The table of the instances, in this order.
    DovResource::THandle Table(const std::vector<InstanceValues>& instances, uint32_t countOverride = 0)
    {
        auto* header = At<ChallengeInstanceTableHeader>(kTable);
        // An override lets a table claim a count other than that of the entries written: two
        // instances with an override of 5 give a header of 5, while the resource's byte size still
        // covers two entries. Zero means no override.
        header->count = countOverride != 0 ? countOverride : uint32_t(instances.size());
        auto* entries = At<ChallengeInstanceTableEntry>(kTable + sizeof *header);
        for (size_t i = 0; i < instances.size(); ++i)
        {
            const InstanceValues& v = instances[i];
            uint8_t* data = m_memory.Base() + kRecords + kRecordStride * i;
            std::memcpy(data + 0, &v.definition, 4);
            std::memcpy(data + 4, &v.aiRacers, 4);
            std::memcpy(data + 8, &v.aiCops, 4);
            data[12] = v.team;
            data[13] = v.racerPositionMedals;
            data[14] = v.copPositionMedals;
            std::memcpy(data + 16, &v.car, 4);
            std::memcpy(data + 20, &v.onlineCar, 4);
            std::memcpy(data + 24, v.medalTime, 12);
            std::memcpy(data + 36, v.medalPosition, 12);
            std::memcpy(data + 48, v.medalBusts, 12);
            std::memcpy(data + 60, v.medalMaxDamage, 12);
            std::memcpy(data + 72, v.medalBounty, 12);
            std::memcpy(data + 84, &v.name, 4);
            std::memcpy(data + 88, &v.description, 4);
            std::memcpy(data + 92, &v.resultsTitle, 4);
            std::memcpy(data + 96, &v.timeOfDay, 4);
            std::memcpy(data + 100, v.raceBounty, 32);
            // The lists' elements lie after the record's fields.
            uint32_t* words = reinterpret_cast<uint32_t*>(data + 256);
            // The weather words have bytes 256 to 319, the ids 320 to 383, the roads 384 to 447
            // and the vehicles 464 to 511. The limits of 16 and 12 words keep the copies inside
            // these ranges, and the last one inside the 0x200 stride.
            uint32_t* ids = reinterpret_cast<uint32_t*>(data + 320);
            uint32_t* roads = reinterpret_cast<uint32_t*>(data + 384);
            for (size_t k = 0; k < v.weather.size() && k < 16; ++k)
                words[k] = v.weather[k];
            for (size_t k = 0; k < v.checkpointIds.size() && k < 16; ++k)
                ids[k] = v.checkpointIds[k];
            for (size_t k = 0; k < v.roads.size() && k < 16; ++k)
                roads[k] = v.roads[k];
            // With checkpoints at 2 and no ids, the list's elements are the first two weather
            // words. Once ids are given, checkpoints is ignored and the count is the number of
            // ids.
            const VastrelListHeader checkpoints =
                v.checkpointIds.empty()
                    ? VastrelListHeader{reinterpret_cast<const uint8_t*>(words), v.checkpoints, 4}
                    : VastrelListHeader{reinterpret_cast<const uint8_t*>(ids), uint32_t(v.checkpointIds.size()), 4};
            const VastrelListHeader weather{reinterpret_cast<const uint8_t*>(words), uint32_t(v.weather.size()), 4};
            const VastrelListHeader road{reinterpret_cast<const uint8_t*>(roads), uint32_t(v.roads.size()), 4};
            const VastrelReference parent{v.parent, 0};
            // Copied as bytes because offsets such as 132 and 244 are multiples of 4 but not of 8.
            std::memcpy(data + 132, &checkpoints, sizeof checkpoints);
            std::memcpy(data + 144, &weather, sizeof weather);
            std::memcpy(data + 156, &road, sizeof road);
            std::memcpy(data + 168, &parent, sizeof parent);
            std::memcpy(data + 176, &v.type, 4);
            std::memcpy(data + 180, v.startPositions, sizeof v.startPositions);
            std::memcpy(data + 212, &v.copLoadingLayout, 4);
            std::memcpy(data + 216, &v.racerLoadingLayout, 4);
            std::memcpy(data + 220, &v.loadingScreen, 4);
            std::memcpy(data + 224, &v.timedLoadingScreen, 4);
            std::memcpy(data + 228, &v.outroScreen, 4);
            std::memcpy(data + 232, &v.route, 4);
            std::memcpy(data + 236, &v.copBoard, 4);
            std::memcpy(data + 240, &v.racerBoard, 4);
            // An unset parent is stored as a null pointer, an unset link as
            // VastrelInvalidReference.
            const VastrelReference link = v.modeLink != nullptr ? VastrelReference{v.modeLink, 0} : VastrelInvalidReference;
            std::memcpy(data + 244, &link, sizeof link);
            uint32_t* vehicles = reinterpret_cast<uint32_t*>(data + 464);
            for (size_t k = 0; k < v.vehicles.size() && k < 12; ++k)
                vehicles[k] = v.vehicles[k];
            // The vehicle count is cut to 12 along with the copy, so the header never tells of
            // words that were not written.
            const uint32_t vehicleCount = uint32_t(v.vehicles.size() < 12 ? v.vehicles.size() : 12);
            const VastrelListHeader vehicleList{reinterpret_cast<const uint8_t*>(vehicles), vehicleCount, 4};
            std::memcpy(data + 448, &vehicleList, sizeof vehicleList);
            auto* record = At<VastrelInstance>(kInstances + 16 * i);
            // The records share the one definition the constructor placed; they differ only in
            // their data.
            record->definition = {m_definitionEntry, 0};
            record->data = data;
            entries[i].number = v.number;
            entries[i].instance = record;
        }
        const uint32_t bytes = uint32_t(sizeof *header + sizeof(ChallengeInstanceTableEntry) * instances.size());
        return {Entry(1, kTable, bytes), 0};
    }
    // The address depends on the index alone, so Record(1) can be given as the parent or modeLink
    // of instance 0 before Table has filled either of them.
    const VastrelInstance* Record(size_t i) { return At<VastrelInstance>(kInstances + 16 * i); }
    // A definition text as its resource.
    DovResource::THandle Text(uint32_t slot, const std::string& text)
    {
        // No terminator is written: the text's length is the size in its entry. Using a slot again
        // rewrites that same entry, so a handle given earlier then leads to the newer text.
        std::memcpy(m_memory.Base() + kTexts + 0x1000 * slot, text.data(), text.size());
        return {Entry(2 + slot, kTexts + 0x1000 * slot, uint32_t(text.size())), 0};
    }

private:
    template <class T> T* At(size_t offset) { return reinterpret_cast<T*>(m_memory.Base() + offset); }
    ResourceEntry* Entry(uint32_t index, size_t dataOffset, uint32_t bytes)
    {
        // Index 0 is the definition, 1 the table, and 2 plus the slot a text. The step rounds the
        // entry's size up to a multiple of 16, so an entry of 40 bytes would take 48.
        auto* entry = At<ResourceEntry>(kEntries + index * ((sizeof(ResourceEntry) + 15) & ~size_t(15)));
        entry->data[MAIN] = m_memory.Address(dataOffset);
        entry->size[MAIN] = bytes;
        return entry;
    }

    loader_test::LowBlock m_memory{0x10000};
    // Set at the end of the constructor and then put into each record by Table.
    ResourceEntry* m_definitionEntry = nullptr;
};

} // namespace challenge_test
