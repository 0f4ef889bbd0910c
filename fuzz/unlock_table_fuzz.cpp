// The game's data tables as they arrive in a bundle (the unlock table, the score types, the event
// groups): a root whose word at byte 32 points to an array of record pointers and whose word at
// byte 36 counts them. The harness resolves the pointers the way the loader's fix-up does (each an
// offset from the resource until then) and runs the managers' indexing and every query over it.
// Event groups come as bare keyed entries or, when the kind byte says so, as data records (the
// groups' definition, their data with the side byte and the list of event ids).
#include "fuzz/fuzz_harness.h"
#include "fuzz/resource_entry_support.h"
#include "core/text/crc.h"
#include "gamelogic/game_logic_module.h"
#include "gamelogic/managers/event_group_record.h"
#include "resource/loader/resource_manager.h"
#include "player/save/profile_database.h"
#include "resource/vastrel_definition.h"

#include <algorithm>
#include <initializer_list>
#include <cstring>
#include <new>

namespace
{
uint32_t WordAt(const uint8_t* base, size_t size, size_t at)
{
    uint32_t v = 0;
    if (at + 4 <= size)
        std::memcpy(&v, base + at, 4);
    return v;
}

// The offset the resolved pointer at `at` held, or SIZE_MAX.
size_t Target(const dovfuzz::LowBlock& block, size_t at)
{
    const uint32_t v = WordAt(block.Base(), block.Used(), at);
    return v >= block.Address() && v - block.Address() < block.Used() ? size_t(v - block.Address()) : SIZE_MAX;
}

// Resolves the array of `count` pointers at the resolved pointer `at`, then calls each(record).
template <class Each> void ResolveArray(dovfuzz::LowBlock& block, size_t at, uint32_t count, Each each)
{
    block.ResolveOffset(at);
    const size_t array = Target(block, at);
    if (array == SIZE_MAX)
        return;
    for (uint32_t i = 0; i < count && i < 64 && array + 4 * i + 4 <= block.Used(); ++i)
    {
        block.ResolveOffset(array + 4 * i);
        const size_t record = Target(block, array + 4 * i);
        if (record != SIZE_MAX)
            each(record);
    }
}

// A loaded definition resource of those field records, in its own block.
DovResource::THandle LoadedDefinition(dovfuzz::LowBlock& block, std::initializer_list<VastrelFieldRecord> records)
{
    uint8_t* base = block.Zeros(512);
    auto* entry = reinterpret_cast<ResourceEntry*>(base);
    auto* definition = reinterpret_cast<VastrelDefinition*>(base + 256);
    auto* fields = reinterpret_cast<VastrelFieldRecord*>(base + 256 + sizeof(VastrelDefinition));
    std::memcpy(fields, records.begin(), records.size() * sizeof(VastrelFieldRecord));
    definition->fields = fields;
    definition->fieldCount = int32_t(records.size());
    entry->data[MAIN] = uint32_t(reinterpret_cast<uintptr_t>(definition));
    entry->size[MAIN] = uint32_t(sizeof(VastrelDefinition) + records.size() * sizeof(VastrelFieldRecord));
    return DovResource::THandle{entry, 0};
}

// The definition of the score types' fields.
DovResource::THandle ScoreTypeDefinition()
{
    static dovfuzz::LowBlock block(1 << 10);
    static const DovResource::THandle handle =
        LoadedDefinition(block, {{StringCrc32("Value"), 0, 1, 0, 4},
                                 {StringCrc32("Category"), 0, 1, 4, 4},
                                 {StringCrc32("String"), 0, 1, 8, 4},
                                 {StringCrc32("Message"), 0, 1, 12, 4},
                                 {0xD55201C9, 1, 1, 16, 1}});
    return handle;
}

// The definition of the event groups' fields ("Cop" and "Events").
DovResource::THandle EventGroupDefinition()
{
    static dovfuzz::LowBlock block(1 << 10);
    static const DovResource::THandle handle =
        LoadedDefinition(block, {{StringCrc32(EventGroupRecord::kCopField), 2, 1, 0, 1},
                                 {StringCrc32(EventGroupRecord::kEventsField), kVastrelListFlag, 1, 4, 12}});
    return handle;
}

// The careers' groups the unlock queries see: one racer group listing event 5 (the seed's event
// asset).
DovResource::THandle CareerGroups()
{
    static dovfuzz::LowBlock block(1 << 10);
    static DovResource::THandle handle = [] {
        uint8_t* base = block.Zeros(512);
        auto* entry = reinterpret_cast<ResourceEntry*>(base);
        uint8_t* root = base + 128;
        uint8_t* array = root + 48;
        uint8_t* record = root + 64;
        uint8_t* data = root + 96;
        uint8_t* events = root + 128;
        const auto address = [](const uint8_t* p) { return uint32_t(reinterpret_cast<uintptr_t>(p)); };
        const uint32_t words[][2] = {{32, address(array)}, {36, 1}, {48, address(record)}, {128, 5}};
        for (const auto& w : words)
            std::memcpy(root + w[0], &w[1], 4);
        const DovResource::THandle definition = EventGroupDefinition();
        std::memcpy(record, &definition, sizeof definition);
        const uint32_t dataAddress = address(data), key = 1;
        std::memcpy(record + 8, &dataAddress, 4);
        std::memcpy(record + EventGroupRecord::kKeyByte, &key, 4);
        const VastrelListHeader list{events, 1, 4};
        std::memcpy(data + 4, &list, sizeof list);
        entry->data[MAIN] = address(root);
        entry->size[MAIN] = 256;
        return DovResource::THandle{entry, 0};
    }();
    return handle;
}

// The challenge instances the event requirements name, as the instances bundle holds them: event
// 1 with three medal times (20, 25 and 30 s, any position, busts and damage) and event 5 with the
// racers' position medals. A medal needs the challenge the event is.
DovResource::THandle ChallengeInstances()
{
    static dovfuzz::LowBlock block(1 << 12);
    static DovResource::THandle handle = [] {
        uint8_t* base = block.Zeros(2048);
        auto* definitionEntry = reinterpret_cast<ResourceEntry*>(base);
        auto* tableEntry = reinterpret_cast<ResourceEntry*>(base + 128);
        auto* definition = reinterpret_cast<VastrelDefinition*>(base + 256);
        auto* fields = reinterpret_cast<VastrelFieldRecord*>(base + 256 + sizeof(VastrelDefinition));
        const VastrelFieldRecord records[] = {{StringCrc32("Time"), 1, 3, 0, 4},
                                              {StringCrc32("MedalPosition"), 0, 3, 12, 4},
                                              {StringCrc32("MedalBusts"), 0, 3, 24, 4},
                                              {StringCrc32("MedalMaxDamage"), 0, 3, 36, 4},
                                              {StringCrc32("RacerPositionMedals"), 2, 1, 48, 1}};
        std::memcpy(fields, records, sizeof records);
        definition->fields = fields;
        definition->fieldCount = int32_t(std::size(records));
        definitionEntry->data[MAIN] = uint32_t(reinterpret_cast<uintptr_t>(definition));
        definitionEntry->size[MAIN] = uint32_t(sizeof(VastrelDefinition) + sizeof records);
        const float times[3] = {20.0f, 25.0f, 30.0f};
        const uint32_t anyDamage[3] = {99, 99, 99};
        uint8_t* medals = base + 1024;
        std::memcpy(medals, times, sizeof times);
        std::memcpy(medals + 36, anyDamage, sizeof anyDamage);
        uint8_t* positions = base + 1152;
        std::memcpy(positions + 36, anyDamage, sizeof anyDamage);
        positions[48] = 1;
        auto* instances = reinterpret_cast<VastrelInstance*>(base + 768);
        instances[0].definition = {definitionEntry, 0};
        instances[0].data = medals;
        instances[1].definition = {definitionEntry, 0};
        instances[1].data = positions;
        auto* header = reinterpret_cast<ChallengeInstanceTableHeader*>(base + 512);
        auto* entries = reinterpret_cast<ChallengeInstanceTableEntry*>(base + 512 + sizeof *header);
        header->count = 2;
        entries[0].number = 1;
        entries[0].instance = &instances[0];
        entries[1].number = 5;
        entries[1].instance = &instances[1];
        tableEntry->data[MAIN] = uint32_t(reinterpret_cast<uintptr_t>(header));
        tableEntry->size[MAIN] = uint32_t(sizeof *header + 2 * sizeof(ChallengeInstanceTableEntry));
        return DovResource::THandle{tableEntry, 0};
    }();
    return handle;
}

// The profile's saved results: event 1 in 22 s (silver), event 5 in fourth place (no medal).
void SaveResults(SaveGameInterface& profile)
{
    const struct
    {
        int32_t event;
        uint64_t time;
        uint32_t position;
    } results[] = {{1, 22000000, 2}, {5, 40000000, 4}};
    for (const auto& r : results)
    {
        ProfileQuery query("events");
        query.AddKey("event_id", kProfileInt32, uint32_t(r.event));
        query.AddUpdate("success", kProfileBool, 1, kProfileOr);
        query.AddUpdate("time", kProfileInt64, r.time, kProfileSet);
        query.AddUpdate("position", kProfileInt8, r.position, kProfileSet);
        query.AddUpdate("damage", kProfileInt8, 10, kProfileSet);
        profile.RunUpdate(query);
    }
}

void Run(const uint8_t* data, size_t size)
{
    static dovfuzz::LowBlock block(1 << 16);
    static dovfuzz::LowBlock entries(1 << 12);
    static GameLogicModuleData* module = [] {
        // Zeroed first: the object heap's block starts out clear, as a new module's does.
        void* raw = ::operator new(sizeof(GameLogicModuleData));
        std::memset(raw, 0, sizeof(GameLogicModuleData));
        auto* m = new (raw) GameLogicModuleData();
        m->PrepareObjectHeap();
        m->competitors.records[0].active = 1;
        m->competitors.localIndex = 0;
        m->saveGame.StartFreshProfile();
        m->progression.Construct(m);
        m->progression.profile = &m->saveGame.profile;
        m->saveGame.profile.SetStat(0x52434254, 2500);
        m->saveGame.profile.racerBountyTotal = 2500;
        m->saveGame.profile.SetStat(0x43504254, 700);
        m->saveGame.profile.copBountyTotal = 700;
        m->eventGroups.eventGroups = CareerGroups();
        m->challenges.instanceIndex.Build(ChallengeInstances());
        m->challenges.state = 3;
        return m;
    }();
    if (size < 40)
        return;
    dovfuzz::Input input(data, 1);
    const uint8_t kindByte = input.U8();
    const uint8_t kind = kindByte % 3;
    const bool groupRecords = kind == 2 && (kindByte / 3) % 2 == 1;
    dovfuzz::PlacedResource placed = dovfuzz::PlaceResource(block, entries, data + 1, size - 1);
    if (placed.bytes == nullptr)
        return;
    const uint32_t count = WordAt(block.Base(), block.Used(), 36);
    ResolveArray(block, 32, count, [&](size_t record) {
        if (kind == 1)
        {
            // A score type: its definition is an import the loader resolves to a loaded
            // definition; its data pointer is fixed up like the others.
            if (record + 12 <= block.Used())
            {
                const DovResource::THandle definition = ScoreTypeDefinition();
                std::memcpy(block.Base() + record, &definition, sizeof definition);
                block.ResolveOffset(record + 8);
            }
            return;
        }
        if (groupRecords)
        {
            // An event group: its definition an import, its data pointer and its list of event
            // ids fixed up.
            if (record + EventGroupRecord::kHeadBytes > block.Used())
                return;
            const DovResource::THandle definition = EventGroupDefinition();
            std::memcpy(block.Base() + record, &definition, sizeof definition);
            block.ResolveOffset(record + 8);
            const size_t groupData = Target(block, record + 8);
            if (groupData != SIZE_MAX)
                block.ResolveOffset(groupData + 4);
            return;
        }
        if (kind != 0)
            return;
        for (const size_t nested : {size_t(48), size_t(76)})
            ResolveArray(block, record + nested, WordAt(block.Base(), block.Used(), record + nested + 4),
                         [](size_t) {});
        block.ResolveOffset(record + 64);
    });

    volatile uint64_t sink = 0;
    if (kind == 0)
    {
        module->eventGroups.eventGroups = CareerGroups();
        DOV_FUZZ_CHECK(module->progression.IsEventAsset(5));
        SaveResults(module->saveGame.profile);
        // The medal path the event requirements take: silver for event 1, none for event 5.
        DOV_FUZZ_CHECK(module->progression.GetEventMedal(1, false) == 2);
        DOV_FUZZ_CHECK(!module->progression.HasEventMedal(5, false));
        UnlockManager& u = module->unlocks;
        u.Initialise(module);
        u.table = placed.handle;
        u.BuildIndexes();
        for (int pass = 0; pass < 2; ++pass)
        {
            for (uint32_t i = 0; i < u.GetAssetCount() && i < 16; ++i)
            {
                const uint32_t asset = u.GetAssetAt(i);
                sink = sink + u.IsUnlocked(asset) + u.GetUnlockBounty(asset) + u.GetUnlockId(asset) +
                       u.GetUnlockValue(asset) + u.GetUnlockListValue(asset, 0) +
                       u.GetUnlockListValue(asset, int32_t(std::max<int64_t>(int64_t(u.GetUnlockListCount(asset)) - 1, -1))) + u.MatchesCareer(asset, true) +
                       u.IsMilestoneUnlock(asset, 2, 3) + u.CountLockedChallengesForEvent(asset);
            }
            for (const bool cop : {false, true})
            {
                sink = sink + u.CountNewUnlocks(cop) + u.GetNewUnlock(cop, 0);
                const uint8_t* next = u.FindNextUnlock(cop, 0, 0);
                sink = sink + (next != nullptr ? next[0] : 0);
            }
            u.Update();
        }
        u.MarkNewUnlocksSeen(false);
        u.ClearSeenOfLocked();
        u.Release();
        module->saveGame.StartFreshProfile();
    }
    else if (kind == 1)
    {
        for (uint32_t id : {0u, 1u, 618440u, WordAt(block.Base(), block.Used(), 52)})
        {
            const DovResource::THandle type = ScoreTypeRecord::Find(placed.handle, id);
            sink = sink + ScoreTypeRecord::GetId(type);
            // A record's definition is an import the loader resolves; records that overlap
            // others in the input may hold anything there, which no loaded table can.
            DovResource::THandle definition = {};
            if (type.GetData() != nullptr)
                std::memcpy(&definition, type.GetData(), sizeof definition);
            if (definition.entry.Get() != ScoreTypeDefinition().entry.Get())
                continue;
            int32_t value = 0;
            sink = sink + ScoreTypeRecord::GetValue(type, value) + uint32_t(value) + ScoreTypeRecord::GetCategory(type) +
                   ScoreTypeRecord::GetString(type) + ScoreTypeRecord::GetMessage(type) +
                   ScoreTypeRecord::IsResultListed(type);
        }
    }
    else
    {
        // Only the groups' definition is a loaded resource: a definition handle the input made up
        // names nothing.
        const ScopedHeldResourceEntryCheck held(
            [](const ResourceEntry* entry, uint32_t) { return entry == EventGroupDefinition().entry.Get(); });
        EventGroupIndex& groups = module->eventGroups;
        groups.Initialise(module);
        module->gameplayBundles.state = 0;
        groups.Load();
        groups.eventGroups = placed.handle;
        groups.BuildIndex();
        const EventGroupIndex::Pair* pairs = groups.GetPairs();
        for (uint32_t i = 1; i < groups.GetCount(); ++i)
            if (!(pairs[i - 1].key < pairs[i].key))
                dovfuzz::Fail("event group keys sorted and distinct", __FILE__, __LINE__);
        sink = sink + uint32_t(groups.Find(7));
        // The walk over the groups: each side's events as the groups give them, the same count
        // either way.
        for (const bool cop : {false, true})
        {
            uint32_t visited = 0;
            groups.ForEachEvent(cop, [&](uint32_t event) {
                ++visited;
                sink = sink + event;
                return true;
            });
            uint32_t listed = 0;
            for (uint32_t i = 0; i < groups.GetGroupCount() && i < 64; ++i)
            {
                EventGroupIndex::Group group;
                if (groups.GetGroup(i, group) && group.cop == cop)
                    listed += group.count;
            }
            if (groups.GetGroupCount() <= 64 && (visited != listed || visited != groups.CountEvents(cop)))
                dovfuzz::Fail("the walk visits every event its groups list", __FILE__, __LINE__);
            sink = sink + groups.HasEvent(1101, cop) + module->progression.GetCareerStatTotalMicros(cop);
        }
        groups.ReleaseStep();
        groups.eventGroups = CareerGroups();
    }
    (void)sink;
}

void Put(std::string& s, size_t at, uint32_t v)
{
    if (s.size() < at + 4)
        s.resize(at + 4, '\0');
    std::memcpy(&s[at], &v, 4);
}

std::vector<std::string> Seeds()
{
    // An unlock table of two entries: offsets from the resource's start (the byte after the kind).
    std::string unlock(1, '\0');
    std::string t(512, '\0');
    Put(t, 32, 64);
    Put(t, 36, 2);
    Put(t, 64, 96);
    Put(t, 68, 200);
    // Entry 0: asset 5 (an event) at 1000 either career, one event requirement (event 1).
    Put(t, 96 + 16, 11);
    Put(t, 96 + 40, 5);
    Put(t, 96 + 44, 1000);
    Put(t, 96 + 48, 320);
    Put(t, 96 + 52, 1);
    Put(t, 96 + 64, 360);
    Put(t, 96 + 68, 2);
    Put(t, 96 + 88, 3);
    Put(t, 320, 400);
    Put(t, 400 + 32, 1);
    Put(t, 360, 77);
    Put(t, 364, 78);
    // Entry 1: asset 9 with a milestone requirement (milestone 2, level 3).
    Put(t, 200 + 16, 12);
    Put(t, 200 + 40, 9);
    Put(t, 200 + 76, 440);
    Put(t, 200 + 80, 1);
    Put(t, 440, 300);
    Put(t, 300 + 32, 3);
    Put(t, 300 + 36, 2);
    unlock += t;
    // A score table of one type, and event groups keyed 7, 3, 7.
    std::string score(1, '\1');
    std::string s(128, '\0');
    Put(s, 32, 64);
    Put(s, 36, 1);
    Put(s, 64, 80);
    Put(s, 80 + 8, 104);
    Put(s, 80 + 16, 618440);
    Put(s, 104, 1000);
    Put(s, 108, 1);
    score += s;
    std::string groups(1, '\2');
    std::string g(192, '\0');
    Put(g, 32, 64);
    Put(g, 36, 3);
    Put(g, 64, 96);
    Put(g, 68, 128);
    Put(g, 72, 96);
    Put(g, 96 + 16, 7);
    Put(g, 128 + 16, 3);
    groups += g;
    // Two event groups as data records: the police's {1102, 1101} keyed 7, the racers' {1101}
    // keyed 3.
    std::string records(1, '\5');
    std::string r(224, '\0');
    Put(r, 32, 64);
    Put(r, 36, 2);
    Put(r, 64, 96);
    Put(r, 68, 160);
    Put(r, 96 + 8, 128);
    Put(r, 96 + 16, 7);
    r[128] = 1;
    Put(r, 132, 144);
    Put(r, 136, 2);
    Put(r, 140, 4);
    Put(r, 144, 1102);
    Put(r, 148, 1101);
    Put(r, 160 + 8, 192);
    Put(r, 160 + 16, 3);
    Put(r, 196, 208);
    Put(r, 200, 1);
    Put(r, 204, 4);
    Put(r, 208, 1101);
    records += r;
    return {unlock, score, groups, records};
}
} // namespace

DOV_FUZZ_HARNESS(unlock_table, Run, Seeds)
