/*
 * Builds game-mode, challenge and pursuit data by hand inside one 64 KB block, so lookups can walk
 * it through 32-bit pointers. The constructor writes the definitions that say where each field
 * lies, and the Add methods append records laid out to match. Space is handed out by counters that
 * only grow, so returned pointers and handles stay valid as long as the object lives. Records are
 * built from the bottom up: a mode must exist before the list that names it, and a challenge
 * before its instance table.
 */
#pragma once
// Game-mode definition lists, game-mode definitions and challenge records laid out in low memory
// as the loaded data holds them (32-bit pointers, fixed up), for the mode manager's lookups.
#include <cstdint>
#include <cstring>
#include <iterator>
#include <utility>
#include <vector>

#include "core/text/crc.h"
#include "gamelogic/challenge_instances.h"
#include "gamelogic/modes/mode_manager.h"
#include "resource/loader/loader_test_support.h"
#include "resource/loader/resource_entry.h"
#include "resource/vastrel_definition.h"

namespace mode_test
{
// A definition placed at `at` of a block: its head, then its field records; the bytes it takes.
inline uint32_t PlaceDefinition(uint8_t* at, const VastrelFieldRecord* fields, size_t count)
{
    // The field records follow the head directly, and the head points at them. The caller passes
    // the returned size on to the resource entry.
    auto* head = reinterpret_cast<VastrelDefinition*>(at);
    auto* placed = reinterpret_cast<VastrelFieldRecord*>(at + sizeof(VastrelDefinition));
    std::memcpy(placed, fields, sizeof(VastrelFieldRecord) * count);
    head->fields = placed;
    head->fieldCount = int32_t(count);
    return uint32_t(sizeof(VastrelDefinition) + sizeof(VastrelFieldRecord) * count);
}

// The index-th resource entry of the entry area at `entries` (16-byte steps), naming the data.
inline ResourceEntry* PlaceEntry(uint8_t* entries, uint32_t index, const uint8_t* data, uint32_t bytes)
{
    // Rounds the entry size up to the next multiple of 16, so a 20-byte entry, for example, would
    // take 32 bytes. Every entry then starts on a 16-byte step.
    auto* entry = reinterpret_cast<ResourceEntry*>(entries + index * ((sizeof(ResourceEntry) + 15) & ~size_t(15)));
    // The address is cut to 32 bits, which keeps its value only for memory below 4 GB. That is why
    // the data has to come from a low block.
    entry->data[MAIN] = uint32_t(reinterpret_cast<uintptr_t>(data));
    entry->size[MAIN] = bytes;
    return entry;
}

class GameModeData
{
public:
    // The areas lie one behind the other, and each ends where the next begins. With a stride of
    // 0x100, the records from 0x4000 to 0x8000 number 64, and one of them is used by the
    // constructor. A test has to stay within these limits, because the counters do not check them.
    static constexpr size_t kEntries = 0x100;
    static constexpr size_t kDefinitions = 0x1000;
    static constexpr size_t kInstances = 0x2000;
    static constexpr size_t kRecords = 0x4000;
    static constexpr size_t kRecordStride = 0x100;
    static constexpr size_t kReferences = 0x8000;

    // Tests fill this by position, as in {7, 1, 2, 3, 901}, so the order of the first five fields
    // is part of its use. A new field belongs behind them.
    struct Mode
    {
        uint32_t id = 0;
        uint8_t openPlay = 0;
        uint32_t copSounds = 0;
        uint32_t racerSounds = 0;
        uint32_t positionBountyId = 0;
        // The score category records of each side.
        std::vector<const VastrelInstance*> copCategories = {};
        std::vector<const VastrelInstance*> racerCategories = {};
        // The car-choice seconds of the public and of the private timing record; -1 names no
        // record.
        int32_t publicCarSeconds = -1;
        // Zero is a real time and still creates a record, which is why absence needs a negative
        // value.
        int32_t privateCarSeconds = -1;
        // MinCops, MaxCops, MinRacers, MaxRacers.
        int32_t teamLimits[4] = {};
    };

    GameModeData()
    {
        // Later code relies on the zeros: a reference or list that is never written reads as
        // invalid or empty.
        std::memset(m_memory.Base(), 0, m_memory.Size());
        using namespace GameModeDefinitionFields;
        // In these records the fourth number is the byte offset of the field in its data, and the
        // fifth its size, or the size of one element for a list. The offsets must agree with those
        // the Add methods write to.
        const VastrelFieldRecord list[] = {{kGameModes, kVastrelListFlag | 11, 1, 0, 8}};
        const VastrelFieldRecord mode[] = {
            {kGameModeId, 0, 1, 0, 4},           {kIsOpenPlay, 1, 1, 4, 1},
            {kCopSounds, kVastrelListFlag | 11, 1, 8, 8}, {kRacerSounds, kVastrelListFlag | 11, 1, 20, 8},
            {kSpeedwallOfflineRacer, kVastrelTypeString, 1, 32, 8}, {kSpeedwallOfflineCop, kVastrelTypeString, 1, 40, 8},
            {kSpeedwallOnlineRacer, kVastrelTypeString, 1, 48, 8}, {kSpeedwallOnlineCop, kVastrelTypeString, 1, 56, 8},
            {kPositionBountyId, 0, 1, 64, 4},
            {StringCrc32("CopScoreCategories"), kVastrelListFlag | 11, 1, 72, 8},
            {StringCrc32("RacerScoreCategories"), kVastrelListFlag | 11, 1, 84, 8},
            {kPublicGameSettings, 11, 1, 96, 8},   {kPrivateGameSettings, 11, 1, 104, 8},
            {StringCrc32("MinCops"), 0, 1, 112, 4},  {StringCrc32("MaxCops"), 0, 1, 116, 4},
            {StringCrc32("MinRacers"), 0, 1, 120, 4}, {StringCrc32("MaxRacers"), 0, 1, 124, 4}};
        const VastrelFieldRecord category[] = {
            {StringCrc32("Category"), 0, 1, 0, 4}, {StringCrc32("Name"), 0, 1, 4, 4}, {StringCrc32("Multiplier"), 5, 1, 8, 4}};
        const VastrelFieldRecord challenge[] = {{kChallengeGameMode, 11, 1, 0, 8}};
        // Uses the same field name as the mode definition, so a challenge can point at a small
        // record that holds nothing but the id.
        const VastrelFieldRecord link[] = {{kGameModeId, 0, 1, 0, 4}};
        const VastrelFieldRecord timing[] = {{kSettingsTime, 0, 1, 0, 4}};
        m_list = Definition(0, list, std::size(list));
        m_mode = Definition(1, mode, std::size(mode));
        m_challenge = Definition(2, challenge, std::size(challenge));
        m_link = Definition(3, link, std::size(link));
        m_category = Definition(4, category, std::size(category));
        // Slot 7 is taken because AddPursuitTable puts its own two definitions in slots 5 and 6.
        m_timing = Definition(7, timing, std::size(timing));
        // The container the sound references name.
        m_instanceBase = Instance(m_link, NextRecord());
    }

    // A game-mode definition with its sound lists (references to records 0x4000 + i) and texts.
    const VastrelInstance* AddMode(const Mode& m)
    {
        // The fields fill the first 0x80 bytes and the four texts the next 0x40, so a mode fits
        // its 0x100-byte record.
        uint8_t* data = NextRecord();
        std::memcpy(data + 0, &m.id, 4);
        data[4] = m.openPlay;
        const uint32_t counts[2] = {m.copSounds, m.racerSounds};
        // List 0 is the cop side and list 1 the racer side. Their headers go to bytes 8 and 20,
        // and their references count from 1000 and 2000. The sounds are told apart by this offset
        // alone, since they share one container.
        for (uint32_t list = 0; list < 2; ++list)
        {
            auto* refs = reinterpret_cast<VastrelReference*>(m_memory.Base() + kReferences + m_referenceBytes);
            for (uint32_t i = 0; i < counts[list]; ++i)
                refs[i] = {m_instanceBase, (list + 1) * 1000 + i};
            const VastrelListHeader header{reinterpret_cast<const uint8_t*>(refs), counts[list], 8};
            std::memcpy(data + 8 + 12 * list, &header, sizeof header);
            // One spare reference is reserved behind each list, so 2 sounds take 24 bytes. Even an
            // empty list gets an address of its own.
            m_referenceBytes += 8 * (counts[list] + 1);
        }
        // The four texts, each 16 bytes after its own field.
        static const char* const kTexts[] = {"racer_offline", "cop_offline", "racer_online", "cop_online"};
        for (uint32_t t = 0; t < 4; ++t)
        {
            // The offset counts from the text's own field, not from the start of the record. Text
            // 1 lies at byte 144 and its field at 40, which gives 104.
            const VastrelString text{uint32_t(0x80 + 0x10 * t - (32 + 8 * t)), 16};
            std::memcpy(data + 32 + 8 * t, &text, sizeof text);
            std::strcpy(reinterpret_cast<char*>(data + 0x80 + 0x10 * t), kTexts[t]);
        }
        std::memcpy(data + 64, &m.positionBountyId, 4);
        const int32_t seconds[2] = {m.publicCarSeconds, m.privateCarSeconds};
        for (uint32_t kind = 0; kind < 2; ++kind)
        {
            // Skipping leaves the reference zeroed, which is how a mode without this timing record
            // looks.
            if (seconds[kind] < 0)
                continue;
            uint8_t* time = NextRecord();
            std::memcpy(time, &seconds[kind], 4);
            const VastrelReference reference{Instance(m_timing, time), 0};
            std::memcpy(data + 96 + 8 * kind, &reference, sizeof reference);
        }
        // The four limits are consecutive 4-byte fields from byte 112 to 127, so one copy fills
        // them in the order of the array.
        std::memcpy(data + 112, m.teamLimits, sizeof m.teamLimits);
        const std::vector<const VastrelInstance*>* categories[2] = {&m.copCategories, &m.racerCategories};
        // Same scheme as the sound lists, with headers at bytes 72 and 84, but here each reference
        // names a separate category record at offset 0.
        for (uint32_t side = 0; side < 2; ++side)
        {
            auto* refs = reinterpret_cast<VastrelReference*>(m_memory.Base() + kReferences + m_referenceBytes);
            for (size_t i = 0; i < categories[side]->size(); ++i)
                refs[i] = {(*categories[side])[i], 0};
            const VastrelListHeader header{reinterpret_cast<const uint8_t*>(refs), uint32_t(categories[side]->size()), 8};
            std::memcpy(data + 72 + 12 * side, &header, sizeof header);
            m_referenceBytes += 8 * (categories[side]->size() + 1);
        }
        return Instance(m_mode, data);
    }

    // A score category record: its id, name text id and multiplier.
    const VastrelInstance* AddCategory(uint32_t category, uint32_t name, float multiplier)
    {
        uint8_t* data = NextRecord();
        std::memcpy(data + 0, &category, 4);
        std::memcpy(data + 4, &name, 4);
        std::memcpy(data + 8, &multiplier, 4);
        return Instance(m_category, data);
    }

    // A definition list whose "GameModes" names the definitions, in order.
    DovResource::THandle AddList(const std::vector<const VastrelInstance*>& modes)
    {
        uint8_t* data = NextRecord();
        auto* refs = reinterpret_cast<VastrelReference*>(m_memory.Base() + kReferences + m_referenceBytes);
        for (size_t i = 0; i < modes.size(); ++i)
            refs[i] = {modes[i], 0};
        m_referenceBytes += 8 * (modes.size() + 1);
        const VastrelListHeader header{reinterpret_cast<const uint8_t*>(refs), uint32_t(modes.size()), 8};
        std::memcpy(data, &header, sizeof header);
        // The handle returned below names this instance as the resource's data, so the lookup
        // reaches the list through its definition, as it does for a mode.
        const VastrelInstance* list = Instance(m_list, data);
        return {Entry(reinterpret_cast<const uint8_t*>(list), sizeof(VastrelInstance)), 0};
    }

    // A challenge record whose game-mode reference names a record of that game mode id.
    const VastrelInstance* AddChallenge(uint32_t modeId)
    {
        // Takes two records: one with the id, and the challenge that refers to it. The id is not
        // checked against existing modes, which lets tests build a challenge with an unknown mode.
        uint8_t* linkData = NextRecord();
        std::memcpy(linkData, &modeId, 4);
        const VastrelInstance* link = Instance(m_link, linkData);
        uint8_t* data = NextRecord();
        const VastrelReference reference{link, 0};
        std::memcpy(data, &reference, sizeof reference);
        return Instance(m_challenge, data);
    }
    // A pursuit table of one position-bounty record with that id: its base bounty and bounty
    // per level, and per side count n (index n - 1) the percentages by position.
    DovResource::THandle AddPursuitTable(uint32_t settingsId, int32_t base, int32_t perLevel,
                                         const std::vector<std::vector<int32_t>>& percentages)
    {
        using namespace GameModeDefinitionFields;
        // The two definitions are written by the first call and shared by later ones, so further
        // tables cost records but no definition slots.
        if (m_bounty == nullptr)
        {
            const VastrelFieldRecord bounty[] = {
                {kBaseBounty, 0, 1, 0, 4}, {kBountyPerLevel, 0, 1, 4, 4}, {kPlayers, kVastrelListFlag | 11, 1, 8, 8}};
            const VastrelFieldRecord percent[] = {{kPositionPercentages, kVastrelListFlag, 1, 0, 4}};
            m_bounty = Definition(5, bounty, std::size(bounty));
            m_percent = Definition(6, percent, std::size(percent));
        }
        // Space for the player references is reserved before the loop, because the loop appends
        // the percentage values to the same area and would overwrite them otherwise.
        auto* players = reinterpret_cast<VastrelReference*>(m_memory.Base() + kReferences + m_referenceBytes);
        m_referenceBytes += 8 * (percentages.size() + 1);
        for (size_t n = 0; n < percentages.size(); ++n)
        {
            auto* values = reinterpret_cast<int32_t*>(m_memory.Base() + kReferences + m_referenceBytes);
            // Rounds the 4-byte values up to whole 8-byte units, so the references placed later
            // stay aligned: 3 values need 12 bytes and take 16.
            m_referenceBytes += 8 * (percentages[n].size() / 2 + 1);
            std::memcpy(values, percentages[n].data(), 4 * percentages[n].size());
            uint8_t* data = NextRecord();
            const VastrelListHeader header{reinterpret_cast<const uint8_t*>(values), uint32_t(percentages[n].size()), 4};
            std::memcpy(data, &header, sizeof header);
            players[n] = {Instance(m_percent, data), 0};
        }
        uint8_t* data = NextRecord();
        std::memcpy(data + 0, &base, 4);
        std::memcpy(data + 4, &perLevel, 4);
        const VastrelListHeader header{reinterpret_cast<const uint8_t*>(players), uint32_t(percentages.size()), 8};
        std::memcpy(data + 8, &header, sizeof header);
        // The entry: its data record first, its id at byte 16.
        uint8_t* entry = NextRecord();
        auto* record = reinterpret_cast<VastrelInstance*>(entry);
        record->definition = {m_bounty, 0};
        record->data = data;
        std::memcpy(entry + 16, &settingsId, 4);
        // The root: the list of record pointers at byte 32, its count at 36.
        auto* pointers = reinterpret_cast<uint32_t*>(m_memory.Base() + kReferences + m_referenceBytes);
        // A single 4-byte pointer is stored, but 8 bytes are taken to keep the area aligned.
        m_referenceBytes += 8;
        pointers[0] = uint32_t(reinterpret_cast<uintptr_t>(entry));
        uint8_t* root = NextRecord();
        const uint32_t list = uint32_t(reinterpret_cast<uintptr_t>(pointers));
        const int32_t count = 1;
        std::memcpy(root + 32, &list, 4);
        std::memcpy(root + 36, &count, 4);
        // The entry spans the whole block, and the root is found by its offset within it. A root
        // in record 5, for example, has offset 0x4500.
        ResourceEntry* whole = Entry(m_memory.Base(), uint32_t(m_memory.Size()));
        return {whole, uint32_t(root - m_memory.Base())};
    }

    // The challenge instances' table: each number with its record, in order.
    DovResource::THandle ChallengeTable(const std::vector<std::pair<int32_t, const VastrelInstance*>>& instances)
    {
        uint8_t* data = NextRecord();
        const uint32_t count = uint32_t(instances.size());
        std::memcpy(data, &count, 4);
        for (uint32_t i = 0; i < count; ++i)
        {
            ChallengeInstanceTableEntry entry{instances[i].first, {}};
            // The table's field takes a pointer to non-const data, while the builders hand out
            // const ones. The record itself is not changed here.
            entry.instance = const_cast<VastrelInstance*>(instances[i].second);
            std::memcpy(data + 4 + 8 * i, &entry, sizeof entry);
        }
        // The size is a 4-byte count plus 8 bytes per entry, so 3 challenges give 28 bytes.
        return {Entry(data, 4 + 8 * count), 0};
    }

    // A challenge record whose reference is the invalid one.
    const VastrelInstance* AddChallengeWithoutMode() { return Instance(m_challenge, NextRecord()); }

    // The instances table of the challenges bundle: one challenge number and its record.
    DovResource::THandle AddInstanceTable(int32_t number, const VastrelInstance* record)
    {
        uint8_t* data = NextRecord();
        const ChallengeInstanceTableHeader header{1};
        ChallengeInstanceTableEntry entry{number, {}};
        entry.instance = const_cast<VastrelInstance*>(record);
        std::memcpy(data, &header, sizeof header);
        std::memcpy(data + sizeof header, &entry, sizeof entry);
        return {Entry(data, uint32_t(sizeof header + sizeof entry)), 0};
    }

private:
    ResourceEntry* Definition(uint32_t slot, const VastrelFieldRecord* fields, size_t count)
    {
        // Slots are 0x200 bytes apart and slot 7 is the last one before the instance area. A
        // definition with its field records has to fit into one slot.
        uint8_t* at = m_memory.Base() + kDefinitions + 0x200 * slot;
        return Entry(at, PlaceDefinition(at, fields, count));
    }
    ResourceEntry* Entry(const uint8_t* data, uint32_t bytes)
    {
        return PlaceEntry(m_memory.Base() + kEntries, m_entries++, data, bytes);
    }
    // Each call uses up a record, so a method that needs the same record twice must keep the
    // pointer.
    uint8_t* NextRecord() { return m_memory.Base() + kRecords + kRecordStride * m_records++; }
    const VastrelInstance* Instance(ResourceEntry* definition, uint8_t* data)
    {
        // Instances have their own area with 16-byte steps, apart from the data they point to.
        auto* instance = reinterpret_cast<VastrelInstance*>(m_memory.Base() + kInstances + 16 * m_instances++);
        instance->definition = {definition, 0};
        instance->data = data;
        return instance;
    }

    loader_test::LowBlock m_memory{0x10000};
    ResourceEntry* m_list = nullptr;
    ResourceEntry* m_mode = nullptr;
    ResourceEntry* m_challenge = nullptr;
    ResourceEntry* m_link = nullptr;
    ResourceEntry* m_category = nullptr;
    ResourceEntry* m_timing = nullptr;
    // Null until the first pursuit table is built, which is the test for writing both pursuit
    // definitions.
    ResourceEntry* m_bounty = nullptr;
    ResourceEntry* m_percent = nullptr;
    uint32_t m_entries = 0;
    uint32_t m_records = 0;
    uint32_t m_instances = 0;
    // Bytes used in the reference area, which holds reference lists, percentage values and record
    // pointers alike. It grows in multiples of 8.
    size_t m_referenceBytes = 0;
    const VastrelInstance* m_instanceBase = nullptr;
};
} // namespace mode_test
