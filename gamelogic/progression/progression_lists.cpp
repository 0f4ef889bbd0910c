/*
 * Turns two game-data tables into plain structs the careers can use. Load fetches the list handles
 * step by step, or SetLists takes them directly; both then run TakeRankEntries, which keeps a
 * handle for each usable rank record. Rank reads go through those kept handles, while milestone
 * reads walk the table again on each call. Both find fields by name hash through FieldBytes, and
 * the callers here turn an absent field into zero or a refusal. Construct has to come before Load,
 * which waits on the module's gameplay bundle.
 */
#include "gamelogic/progression/progression_lists.h"

#include <cstring>

#include "core/text/crc.h"
#include "gamelogic/game_logic_module.h"
#include "gamelogic/managers/data_record_fields.h"
#include "gamelogic/managers/data_table.h"
#include "resource/loader/resource_manager.h"
#include "resource/loader/resource_table.h"
#include "resource/vastrel_definition.h"

namespace
{
const uint8_t* FieldBytes(const DataTableView& view, const uint8_t* record, uint32_t nameHash, uint32_t bytes,
                          const VastrelFieldRecord** fieldOut = nullptr)
{
    return DataRecordField(view, record, nameHash, bytes, fieldOut);
}

// Writes out in both cases, so callers that ignore the result still get 0 for an absent field.
bool FieldWord(const DataTableView& view, const uint8_t* record, uint32_t nameHash, uint32_t& out)
{
    const uint8_t* p = FieldBytes(view, record, nameHash, 4);
    out = p != nullptr ? DataTableView::Word<uint32_t>(p) : 0;
    return p != nullptr;
}

uint8_t FieldByte(const DataTableView& view, const uint8_t* record, uint32_t nameHash)
{
    const uint8_t* p = FieldBytes(view, record, nameHash, 1);
    return p != nullptr ? *p : 0;
}

// The record a handle of the list names, with the bytes a record needs.
const uint8_t* RecordOf(const DataTableView& view, const DovResource::THandle& handle)
{
    const uint8_t* record = handle.GetData();
    return record != nullptr ? view.At(uint32_t(uintptr_t(record)), ProgressionLists::kRecordBytes) : nullptr;
}
} // namespace

void ProgressionLists::Construct(GameLogicModuleData* owner)
{
    module = owner;
    loadState = 0;
    rankList = milestoneList = {};
    rankCount = 0;
}

bool ProgressionLists::Load()
{
    // Each call resumes at the saved step and falls through as far as it can, so one call may run
    // from 0 to 5. The owner keeps calling until it returns true.
    switch (loadState)
    {
    case 0:
    case 1:
        loadState = 1;
        if (module == nullptr || module->gameplayBundles.state != 2)
            return false;
        loadState = 2;
        [[fallthrough]];
    case 2:
        // State 2 is left in the call that enters it, so the lists are requested once per load.
        // The request is given the addresses of the two handle members, so this object must stay
        // in place until it is answered.
        acquireList.Reset();
        acquireList.AddResourceByNumber(kRankList, kListType, &rankList, 0, 0);
        acquireList.AddResourceByNumber(kMilestoneList, kListType, &milestoneList, 0, 0);
        acquireList.Submit();
        loadState = 3;
        [[fallthrough]];
    case 3:
        if (Contract::IsPending(acquireList.state))
            return false;
        loadState = 4;
        [[fallthrough]];
    case 4:
        TakeRankEntries();
        loadState = kLoaded;
        [[fallthrough]];
    case kLoaded:
        return true;
    default:
        return false;
    }
}

void ProgressionLists::Shutdown()
{
    // The module pointer stays, so a later Load can start again from the bundle wait. Old handles
    // remain in rankEntries, but a count of 0 puts them out of reach.
    loadState = 0;
    rankList = milestoneList = {};
    rankCount = 0;
}

void ProgressionLists::SetLists(const DovResource::THandle& ranks, const DovResource::THandle& milestones)
{
    rankList = ranks;
    milestoneList = milestones;
    TakeRankEntries();
    loadState = kLoaded;
}

void ProgressionLists::TakeRankEntries()
{
    // Records that are null or lead outside are skipped without a gap, so an entry's index can
    // differ from its table position: null, good, outside, good gives entries 0 and 1. The cap
    // counts kept entries, not positions.
    rankCount = 0;
    const DataTableView view(rankList);
    for (int32_t i = 0; i < view.GetReadableCount() && rankCount < kMaxRanks; ++i)
        if (const uint8_t* record = view.Record(i, kRecordBytes))
            rankEntries[rankCount++] = view.HandleOf(record);
}

bool ProgressionLists::ReadRankEntry(uint32_t index, RankEntryView& out) const
{
    out = RankEntryView{};
    if (index >= rankCount)
        return false;
    const DataTableView view(rankList);
    const uint8_t* record = RecordOf(view, rankEntries[index]);
    uint32_t rank = 0;
    // An entry without "Rank" is refused, but one without a side is accepted and reads as side 0.
    if (record == nullptr || !FieldWord(view, record, StringCrc32("Rank"), rank))
        return false;
    out.id = DataTableView::Word<uint32_t>(record + kIdByte);
    out.rank = int32_t(rank);
    out.side = FieldByte(view, record, ProgressionFields::kSide) == 1 ? 1 : 0;
    return true;
}

uint32_t ProgressionLists::GetRankField(int32_t rank, bool cop, uint32_t fieldHash) const
{
    const DataTableView view(rankList);
    for (uint32_t i = 0; i < rankCount; ++i)
    {
        // The first entry matching both rank and side wins, and the search ends there even when it
        // lacks the field. A result of 0 can therefore mean no entry, no field or a stored 0.
        RankEntryView entry;
        if (!ReadRankEntry(i, entry) || entry.rank != rank || (entry.side != 0) != cop)
            continue;
        uint32_t value = 0;
        FieldWord(view, RecordOf(view, rankEntries[i]), fieldHash, value);
        return value;
    }
    return 0;
}

uint32_t ProgressionLists::GetMilestoneCount() const
{
    const DataTableView view(milestoneList);
    // Counts table positions, so GetMilestone can still fail for an index below it when that
    // record cannot be read.
    return uint32_t(view.GetReadableCount());
}

bool ProgressionLists::ReadMilestone(const uint8_t* record, MilestoneDefinitionRecord& out) const
{
    out = MilestoneDefinitionRecord{};
    const DataTableView view(milestoneList);
    if (record == nullptr)
        return false;
    MilestoneDefinitionView& d = out.view;
    d.id = DataTableView::Word<uint32_t>(record + kIdByte);
    uint32_t word = 0;
    FieldWord(view, record, StringCrc32("Type"), word);
    d.type = int32_t(word);
    FieldWord(view, record, StringCrc32("Message"), d.message);
    d.distanceInMiles = FieldByte(view, record, StringCrc32("Distance")) != 0;
    // The view points into this same record, so a plain copy of the record would still point at
    // the levels of the original.
    d.levels = out.levels;
    // The levels: a list of pointers to level records.
    const VastrelFieldRecord* field = nullptr;
    const uint8_t* header = FieldBytes(view, record, StringCrc32("Levels"), sizeof(VastrelListHeader), &field);
    // A milestone without a usable level list is still valid and simply has no levels. The header
    // is tested first, so field is not followed when the lookup found nothing.
    if (header == nullptr || (field->type & kVastrelListFlag) == 0)
        return true;
    VastrelListHeader list;
    std::memcpy(&list, header, sizeof list);
    if (list.elementSize != 4 || list.count == 0)
        return true;
    // Clamped before the range check, so a count of 20 asks for 16 pointers, or 64 bytes, and a
    // huge count asks for no more than that.
    const uint32_t count = list.count < MilestoneDefinitionRecord::kMaxLevels ? list.count
                                                                              : MilestoneDefinitionRecord::kMaxLevels;
    const uint8_t* pointers = view.At(list.elements.Raw(), uint64_t(count) * 4u);
    if (pointers == nullptr)
        return true;
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint8_t* level = view.At(DataTableView::Word<uint32_t>(pointers + 4 * i), sizeof(VastrelInstance));
        uint32_t value = 0, bounty = 0;
        // A level that cannot be read ends the levels: the thresholds after it would be out of order.
        if (level == nullptr || !FieldWord(view, level, StringCrc32("Value"), value))
            break;
        FieldWord(view, level, StringCrc32("Bounty"), bounty);
        out.levels[d.levelCount++] = MilestoneLevel{int32_t(value), int32_t(bounty)};
    }
    return true;
}

bool ProgressionLists::GetMilestone(uint32_t index, MilestoneDefinitionRecord& out) const
{
    const DataTableView view(milestoneList);
    // Compared as unsigned before the cast, so an index such as 0xFFFFFFFF is refused instead of
    // becoming -1.
    const uint8_t* record = index < uint32_t(view.GetReadableCount()) ? view.Record(int32_t(index), kRecordBytes)
                                                                       : nullptr;
    if (record == nullptr)
    {
        out = MilestoneDefinitionRecord{};
        return false;
    }
    return ReadMilestone(record, out);
}

bool ProgressionLists::FindMilestone(uint32_t id, MilestoneDefinitionRecord& out) const
{
    const DataTableView view(milestoneList);
    for (int32_t i = 0; i < view.GetReadableCount(); ++i)
    {
        const uint8_t* record = view.Record(i, kRecordBytes);
        // Only the matching record is decoded, and with duplicate ids the first in the table is
        // used.
        if (record != nullptr && DataTableView::Word<uint32_t>(record + kIdByte) == id)
            return ReadMilestone(record, out);
    }
    out = MilestoneDefinitionRecord{};
    return false;
}
