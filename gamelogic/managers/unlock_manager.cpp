/*
 * Turns the unlock table into sorted indexes and answers from them which assets the local player
 * may use in the cop and racer careers. Load waits for the gameplay bundles, requests the table
 * and has BuildIndexes sort its entries by asset, event and bounty threshold. Queries find an
 * asset's run of entries by binary search; IsEntryUnmet tests an entry against career progress,
 * and the profile's seen flags decide whether a met entry already counts. Results are cached in
 * the asset index, so a change to progress or seen flags must be followed by Invalidate or
 * Recompute.
 */
#include "gamelogic/managers/unlock_manager.h"

#include <algorithm>
#include <cstring>

#include "app/modules/manager_call_log.h"
#include "app/memory/allocator_table.h"
#include "gamelogic/game_logic_module.h"
#include "gamelogic/managers/data_table.h"
#include "resource/resource_module.h"

namespace
{
// Copies the bytes out because a table field is only a byte offset into raw data; memcpy makes no
// demand on alignment or on the type stored there.
template <class T> T Read(const uint8_t* at)
{
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// Keys compare as signed 32-bit values: the table's order.
template <class Item> int32_t KeyOf(const Item& item)
{
    // The item's own field picks the key at compile time. An id of 0xFFFFFFFF becomes -1 and sorts
    // before 0, so lookups must cast their id to int32_t in the same way.
    if constexpr (requires { item.assetId; })
        return int32_t(item.assetId);
    else if constexpr (requires { item.eventId; })
        return int32_t(item.eventId);
    else
        return item.threshold;
}

// Index of the first item whose key is not below the given one, or count when there is none, so
// callers must check the result before reading. The items must already be sorted by SortByKey.
template <class Item> uint32_t LowerBound(const Item* items, uint32_t count, int32_t key)
{
    const Item* end = items + count;
    const Item* at = std::lower_bound(items, end, key, [](const Item& a, int32_t k) { return KeyOf(a) < k; });
    return uint32_t(at - items);
}

// std::sort does not keep the order of equal keys, so a run of items with the same asset, event or
// threshold says nothing about table order.
template <class Item> void SortByKey(Item* items, uint32_t count)
{
    std::sort(items, items + count, [](const Item& a, const Item& b) { return KeyOf(a) < KeyOf(b); });
}
} // namespace

// ---- Lifecycle -------------------------------------------------------------------------------

void UnlockManager::Initialise(GameLogicModuleData* module)
{
    m_module = module;
    m_heap = GetAllocatorTable().GetHeap(ResourceModule::kContainerHeapId);
    // The heap must be settled before FreeArrays runs below, since that call frees through m_heap.
    if (m_heap == nullptr && module != nullptr)
        m_heap = module->objectHeap;
    acquireList.Reset();
    FreeArrays();
    table = {};
    m_loadState = 0;
    m_stale = 1;
    m_refused = 0;
}

void UnlockManager::Construct(GameLogicModuleData* module)
{
    ManagerCallLog::Record("Unlocks", "Construct");
    Initialise(module);
}

bool UnlockManager::IsReady()
{
    ManagerCallLog::Record("Unlocks", "IsReady");
    return Load();
}

bool UnlockManager::Shutdown()
{
    ManagerCallLog::Record("Unlocks", "Shutdown");
    return true;
}

// Meant to be called again until it returns true. A call can rest in state 1 (bundles not ready)
// or 3 (request pending); the other steps fall through, so with everything at hand one call goes
// from 0 to kLoaded.
bool UnlockManager::Load()
{
    switch (m_loadState)
    {
    case 0:
    case 1:
        m_loadState = 1;
        if (m_module == nullptr || m_module->gameplayBundles.state != 2)
            return false;
        m_loadState = 2;
        [[fallthrough]];
    case 2:
        acquireList.Reset();
        // The request is given the address of the table member, so the manager has to stay in
        // place while the request is pending.
        acquireList.AddResourceByNumber(kTableNumber, kTableType, &table, kTableSubtype, 0);
        acquireList.Submit();
        m_loadState = 3;
        [[fallthrough]];
    case 3:
        if (Contract::IsPending(acquireList.state))
            return false;
        m_loadState = 4;
        [[fallthrough]];
    case 4:
        // The result is not looked at: a table that cannot be indexed also ends in kLoaded, with
        // no entries held. FindAsset then finds nothing and each asset counts as unlocked once
        // there is a player.
        BuildIndexes();
        // Answers cached from an earlier index do not carry over to the new arrays, whose items
        // start with both career flags at 0.
        m_stale = 1;
        m_loadState = kLoaded;
        return true;
    case kLoaded:
        return true;
    default:
        return false;
    }
}

void UnlockManager::Release()
{
    ManagerCallLog::Record("Unlocks", "Release");
    FreeArrays();
    // Back at state 0, the next Load waits for the bundles and requests the table again.
    m_loadState = 0;
}

void UnlockManager::FreeArrays()
{
    // After Detach there is no heap, and the pointers are dropped without being freed. The counts
    // go to zero with them, so later lookups see empty indexes and never touch the null arrays.
    if (m_heap != nullptr)
    {
        m_heap->Free(m_entries);
        m_heap->Free(m_assets);
        m_heap->Free(m_events);
        m_heap->Free(m_bounties);
    }
    m_entries = nullptr;
    m_assets = nullptr;
    m_events = nullptr;
    m_bounties = nullptr;
    m_entryCount = 0;
    m_eventCount = 0;
}

const uint8_t* UnlockManager::Inside(uint32_t pointer, uint64_t bytes) const
{
    return DataTableView(table).At(pointer, bytes);
}

// Can be called again, as it frees the previous arrays first. Every false return leaves the arrays
// empty; a table without readable entries is a success that holds nothing.
bool UnlockManager::BuildIndexes()
{
    FreeArrays();
    m_refused = 0;
    const DataTableView view(table);
    if (!view.IsOpen() || m_heap == nullptr)
        return false;
    if (view.GetCount() > 0 && uint32_t(view.GetCount()) > kMostEntries)
    {
        // Entry numbers are 16 bits: such a table cannot be indexed, so none of it is held.
        m_refused = 1;
        return false;
    }
    const int32_t count = view.GetReadableCount();
    if (count <= 0)
        return true;
    // Each index item is 8 bytes, as the static_assert in the class demands, so 1000 entries take
    // 8000 bytes per array. Every array is sized for the case that no record is skipped.
    const uint32_t bytes = uint32_t(count) * 8u;
    m_entries = static_cast<DovResource::THandle*>(m_heap->Allocate(bytes, 4));
    m_assets = static_cast<AssetItem*>(m_heap->Allocate(bytes, 4));
    m_events = static_cast<EventItem*>(m_heap->Allocate(bytes, 4));
    m_bounties = static_cast<BountyItem*>(m_heap->Allocate(bytes, 4));
    if (m_entries == nullptr || m_assets == nullptr || m_events == nullptr || m_bounties == nullptr)
    {
        FreeArrays();
        return false;
    }
    // A null entry, or one that does not lie in the table, is skipped.
    uint32_t held = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        const uint8_t* record = view.Record(i, Layout::kEntryBytes);
        if (record == nullptr)
            continue;
        // Entry numbers count the kept records, not the table's positions: if record 1 of records
        // 0, 1 and 2 is null, record 2 becomes entry 1. All three indexes store this compacted
        // number.
        m_entries[held] = view.HandleOf(record);
        m_assets[held] = {Read<uint32_t>(record + Layout::kAssetId), uint16_t(held), 0, 0};
        m_bounties[held] = {Read<int32_t>(record + Layout::kThreshold), uint16_t(held), 0};
        const Requirement event = FirstEventRequirement(record);
        // Only entries naming exactly one event are indexed by event. An entry with two events is
        // left out here, though IsEntryUnmet still tests its first event.
        if (Read<int32_t>(record + Layout::kEventCount) == 1 && event.present)
            m_events[m_eventCount++] = {event.first, uint16_t(held), 0};
        ++held;
    }
    m_entryCount = int32_t(held);
    SortByKey(m_assets, held);
    SortByKey(m_events, m_eventCount);
    SortByKey(m_bounties, held);
    return true;
}

// ---- Entry records ----------------------------------------------------------------------------

const uint8_t* UnlockManager::EntryRecord(uint32_t entry) const
{
    return entry < uint32_t(m_entryCount) ? m_entries[entry].GetData() : nullptr;
}

// On false, out is left as it was. Callers that ignore the result use entry numbers taken from the
// indexes or already accepted by IsEntryUnmet.
bool UnlockManager::ReadEntry(uint32_t entry, Entry& out) const
{
    const uint8_t* r = EntryRecord(entry);
    if (r == nullptr)
        return false;
    out.unlockId = Read<uint32_t>(r + Layout::kUnlockId);
    out.assetId = Read<uint32_t>(r + Layout::kAssetId);
    out.threshold = Read<int32_t>(r + Layout::kThreshold);
    out.eventCount = Read<int32_t>(r + Layout::kEventCount);
    out.value = Read<uint32_t>(r + Layout::kValue);
    out.valueCount = Read<int32_t>(r + Layout::kValueCount);
    out.milestoneCount = Read<int32_t>(r + Layout::kMilestoneCount);
    out.careerKind = Read<uint32_t>(r + Layout::kCareerKind);
    return true;
}

// Follows two pointers: the record names an array of 32-bit pointers, and the first of those names
// the event record. Each is checked to lie in the table before it is read, and present stays false
// if either fails. Later array elements are not looked at.
UnlockManager::Requirement UnlockManager::FirstEventRequirement(const uint8_t* record) const
{
    Requirement out;
    if (Read<int32_t>(record + Layout::kEventCount) < 1)
        return out;
    const uint8_t* array = Inside(Read<uint32_t>(record + Layout::kEvents), 4);
    const uint8_t* event = array != nullptr ? Inside(Read<uint32_t>(array), Layout::kEventBytes) : nullptr;
    if (event == nullptr)
        return out;
    out.present = true;
    out.first = Read<uint32_t>(event + Layout::kEventId);
    return out;
}

UnlockManager::Requirement UnlockManager::FirstMilestoneRequirement(const uint8_t* record) const
{
    Requirement out;
    if (Read<int32_t>(record + Layout::kMilestoneCount) < 1)
        return out;
    const uint8_t* array = Inside(Read<uint32_t>(record + Layout::kMilestones), 4);
    const uint8_t* milestone = array != nullptr ? Inside(Read<uint32_t>(array), Layout::kMilestoneBytes) : nullptr;
    if (milestone == nullptr)
        return out;
    out.present = true;
    out.first = Read<uint32_t>(milestone + Layout::kMilestoneId);
    out.second = Read<uint32_t>(milestone + Layout::kMilestoneLevel);
    return out;
}

// ---- What the manager asks of the others --------------------------------------------------------

bool UnlockManager::HasPlayer() const
{
    return m_module != nullptr && m_module->competitors.GetLocalCompetitor() != nullptr &&
           m_module->saveGame.HasProfile();
}

bool UnlockManager::IsUnlockSeen(uint32_t unlockId) const
{
    return m_module != nullptr && m_module->saveGame.profile.HasSeenUnlock(unlockId);
}

bool UnlockManager::IsRank(uint32_t asset) const
{
    return m_module != nullptr && m_module->progression.IsRankAsset(asset);
}

bool UnlockManager::IsEvent(uint32_t asset) const
{
    return m_module != nullptr && m_module->progression.IsEventAsset(asset);
}

bool UnlockManager::IsChallenge(uint32_t asset) const
{
    return m_module != nullptr && !m_module->challenges.GetChallengeInstance(int32_t(asset)).IsEmpty();
}

// ---- Entry test and reveal rules -----------------------------------------------------------------

bool UnlockManager::IsEntryUnmet(uint32_t entry, bool cop) const
{
    const uint8_t* r = EntryRecord(entry);
    if (r == nullptr || m_module == nullptr)
        return true;
    const int32_t c = m_module->progression.GetTotalBountyNow(true);
    const int32_t racer = m_module->progression.GetTotalBountyNow(false);
    const int32_t t = Read<int32_t>(r + Layout::kThreshold);
    // With a threshold of 500, a cop bounty of 300 and a racer bounty of 600, kEitherCareer
    // passes, kBothCareers fails and kCopOnly fails. Any value outside the first three cases is
    // treated as racer only.
    switch (Read<uint32_t>(r + Layout::kCareerKind))
    {
    case kEitherCareer:
        if (c < t && racer < t)
            return true;
        break;
    case kBothCareers:
        if (c < t || racer < t)
            return true;
        break;
    case kCopOnly:
        if (!cop || c < t)
            return true;
        break;
    default:
        if (cop || racer < t)
            return true;
        break;
    }
    const bool profile = m_module->saveGame.HasProfile();
    if (Read<int32_t>(r + Layout::kEventCount) > 0)
    {
        const Requirement event = FirstEventRequirement(r);
        // The medal must come from the career being asked about. Without a profile the requirement
        // is unmet, but with one, an event record that could not be read does not hold the entry
        // back.
        if (!profile || (event.present && !m_module->progression.HasEventMedal(event.first, cop)))
            return true;
    }
    if (Read<int32_t>(r + Layout::kMilestoneCount) > 0)
    {
        const Requirement milestone = FirstMilestoneRequirement(r);
        if (!profile || (milestone.present && !m_module->milestones.IsLevelReached(milestone.first, milestone.second)))
            return true;
    }
    return false;
}

// Whether a met entry stays locked until the player has been shown it. Ranks and challenges never
// wait; other assets wait if they are events or the entry has a positive threshold.
bool UnlockManager::NeedsReveal(uint32_t entry) const
{
    Entry e;
    if (!ReadEntry(entry, e) || IsRank(e.assetId) || IsChallenge(e.assetId))
        return false;
    return IsEvent(e.assetId) || e.threshold > 0;
}

// Wider than NeedsReveal: ranks and entries with only a medal or milestone requirement count too.
// Such an entry can be usable at once and still be reported as new.
bool UnlockManager::CountsAsNew(uint32_t entry) const
{
    Entry e;
    if (!ReadEntry(entry, e) || IsChallenge(e.assetId))
        return false;
    return IsEvent(e.assetId) || e.milestoneCount > 0 || e.eventCount > 0 || e.threshold > 0;
}

// ---- Answers ----------------------------------------------------------------------------------

int32_t UnlockManager::FindAsset(uint32_t asset) const
{
    const uint32_t count = GetAssetCount();
    const uint32_t at = LowerBound(m_assets, count, int32_t(asset));
    return at < count && m_assets[at].assetId == asset ? int32_t(at) : -1;
}

bool UnlockManager::ComputeUnlocked(uint32_t asset, bool cop) const
{
    // Without a player everything is locked, even assets that have no entry. With one, an asset
    // absent from the table is free to use.
    if (!HasPlayer())
        return false;
    const int32_t first = FindAsset(asset);
    if (first < 0)
        return true;
    for (uint32_t i = uint32_t(first); i < GetAssetCount() && m_assets[i].assetId == asset; ++i)
    {
        const uint32_t entry = m_assets[i].entry;
        if (IsEntryUnmet(entry, cop))
            continue;
        Entry e;
        ReadEntry(entry, e);
        // A met entry still waiting to be seen does not end the search, as another entry of the
        // same asset may unlock it.
        if (!NeedsReveal(entry) || IsUnlockSeen(e.unlockId))
            return true;
    }
    return false;
}

bool UnlockManager::IsUnlockedFor(uint32_t asset, bool cop) const
{
    if (!HasPlayer())
        return false;
    if (m_stale != 0)
        return ComputeUnlocked(asset, cop);
    const int32_t item = FindAsset(asset);
    if (item < 0)
        return true;
    // Reading the first item of the run is enough, because Recompute stores the answer for the
    // whole asset in each of its items.
    return (cop ? m_assets[item].unlockedAsCop : m_assets[item].unlockedAsRacer) != 0;
}

bool UnlockManager::IsUnlocked(uint32_t asset) const
{
    return IsUnlockedFor(asset, true) || IsUnlockedFor(asset, false);
}

void UnlockManager::Recompute()
{
    for (uint32_t i = 0; i < GetAssetCount(); ++i)
    {
        m_assets[i].unlockedAsCop = ComputeUnlocked(m_assets[i].assetId, true) ? 1 : 0;
        m_assets[i].unlockedAsRacer = ComputeUnlocked(m_assets[i].assetId, false) ? 1 : 0;
    }
    m_stale = 0;
}

void UnlockManager::Update()
{
    ManagerCallLog::Record("Unlocks", "Update");
    // The cache stays stale until there is a player; otherwise it would be filled with the locked
    // answers ComputeUnlocked gives without one.
    if (m_stale != 0 && HasPlayer())
        Recompute();
}

// Judges by the first item of the asset's run alone. Assets without entries suit both careers, and
// a kind outside the enum suits neither.
bool UnlockManager::MatchesCareer(uint32_t asset, bool cop) const
{
    const int32_t item = FindAsset(asset);
    if (item < 0)
        return true;
    Entry e;
    ReadEntry(m_assets[item].entry, e);
    switch (e.careerKind)
    {
    case kBothCareers:
    case kEitherCareer:
        return true;
    case kCopOnly:
        return cop;
    case kRacerOnly:
        return !cop;
    default:
        return false;
    }
}

const uint8_t* UnlockManager::GetUnlockEntry(uint32_t asset) const
{
    const int32_t item = FindAsset(asset);
    return item >= 0 ? EntryRecord(m_assets[item].entry) : nullptr;
}

// The lowest positive threshold among the asset's entries, with 0 standing for none: thresholds 0,
// 800 and 300 give 300. For an unknown asset the loop starts at the end and does not run.
int32_t UnlockManager::GetUnlockBounty(uint32_t asset) const
{
    const int32_t first = FindAsset(asset);
    int32_t best = 0;
    for (uint32_t i = first < 0 ? GetAssetCount() : uint32_t(first); i < GetAssetCount() && m_assets[i].assetId == asset;
         ++i)
    {
        Entry e;
        ReadEntry(m_assets[i].entry, e);
        if (e.threshold > 0 && (best == 0 || e.threshold < best))
            best = e.threshold;
    }
    return best;
}

uint32_t UnlockManager::GetUnlockId(uint32_t asset) const
{
    const uint8_t* r = GetUnlockEntry(asset);
    return r != nullptr ? Read<uint32_t>(r + Layout::kUnlockId) : 0;
}

uint32_t UnlockManager::GetUnlockValue(uint32_t asset) const
{
    const uint8_t* r = GetUnlockEntry(asset);
    return r != nullptr ? Read<uint32_t>(r + Layout::kValue) : 0;
}

int32_t UnlockManager::GetUnlockListCount(uint32_t asset) const
{
    const uint8_t* r = GetUnlockEntry(asset);
    return r != nullptr ? Read<int32_t>(r + Layout::kValueCount) : 0;
}

// Index 2 asks for 12 bytes from the start of the list. The size is computed in 64 bits so that a
// large index cannot wrap to a small size and pass the bounds check.
uint32_t UnlockManager::GetUnlockListValue(uint32_t asset, int32_t index) const
{
    const uint8_t* r = GetUnlockEntry(asset);
    if (r == nullptr || index < 0 || index >= Read<int32_t>(r + Layout::kValueCount))
        return 0;
    // The whole prefix up to the element must lie in the table, counted without wrapping.
    const uint8_t* values = Inside(Read<uint32_t>(r + Layout::kValues), (uint64_t(uint32_t(index)) + 1) * 4u);
    return values != nullptr ? Read<uint32_t>(values + 4 * size_t(uint32_t(index))) : 0;
}

bool UnlockManager::IsMilestoneUnlock(uint32_t asset, uint32_t milestone, uint32_t level) const
{
    const uint8_t* r = GetUnlockEntry(asset);
    if (r == nullptr)
        return false;
    const Requirement first = FirstMilestoneRequirement(r);
    return first.present && first.first == milestone && first.second == level;
}

// ---- New unlocks ------------------------------------------------------------------------------

template <class Visit> void UnlockManager::WalkReached(bool cop, Visit visit) const
{
    if (m_module == nullptr)
        return;
    const int32_t bounty = m_module->progression.GetTotalBountyNow(cop);
    const uint32_t count = GetAssetCount();
    // Starts at threshold 0, passing over negative ones, and stops at the first threshold above
    // this career's bounty. A kEitherCareer entry reached only through the other career's bounty
    // is therefore not visited.
    for (uint32_t i = LowerBound(m_bounties, count, 0); i < count && m_bounties[i].threshold <= bounty; ++i)
    {
        const uint32_t entry = m_bounties[i].entry;
        if (!IsEntryUnmet(entry, cop))
            visit(entry);
    }
}

// Counts entries, not assets, so an asset with two new entries adds two. GetNewUnlock applies the
// same filter in the same order, which makes 0 to this count - 1 its valid indexes.
int32_t UnlockManager::CountNewUnlocks(bool cop) const
{
    int32_t count = 0;
    WalkReached(cop, [&](uint32_t entry) {
        Entry e;
        ReadEntry(entry, e);
        if (CountsAsNew(entry) && !IsUnlockSeen(e.unlockId))
            ++count;
    });
    return count;
}

uint32_t UnlockManager::GetNewUnlock(bool cop, int32_t index) const
{
    int32_t seen = 0;
    uint32_t asset = 0;
    WalkReached(cop, [&](uint32_t entry) {
        Entry e;
        ReadEntry(entry, e);
        // The order of the tests matters: seen advances only for entries that pass the filter, so
        // index 1 picks the second new unlock. Once asset is set, the remaining entries are
        // skipped.
        if (asset == 0 && CountsAsNew(entry) && !IsUnlockSeen(e.unlockId) && seen++ == index)
            asset = e.assetId;
    });
    return index >= 0 ? asset : 0;
}

void UnlockManager::MarkNewUnlocksSeen(bool cop)
{
    if (m_module == nullptr)
        return;
    // Marking an asset's entries during the walk changes only entries of that same asset, which
    // would be marked anyway.
    WalkReached(cop, [&](uint32_t entry) {
        Entry e;
        ReadEntry(entry, e);
        if (IsUnlockSeen(e.unlockId))
            return;
        // Marks every entry of the asset, including unmet ones, so that meeting another of its
        // conditions later does not announce the same asset again.
        for (int32_t i = 0; i < m_entryCount; ++i)
        {
            Entry other;
            if (ReadEntry(uint32_t(i), other) && other.assetId == e.assetId)
                m_module->saveGame.profile.SetUnlockSeen(other.unlockId, true);
        }
    });
    // Seen flags feed ComputeUnlocked, so assets just marked may now be unlocked and the cache has
    // to follow.
    Recompute();
}

// Looks upward from the given bounty, that threshold included. With thresholds 100, 300 and 500
// and a bounty of 300, an id of 0 starts at 300, while the id of the 300 entry continues at 500.
// An id not found from there on gives null.
const uint8_t* UnlockManager::FindNextUnlock(bool cop, int32_t bounty, uint32_t afterUnlockId) const
{
    const uint32_t count = GetAssetCount();
    bool passed = afterUnlockId == 0;
    for (uint32_t i = LowerBound(m_bounties, count, bounty); i < count; ++i)
    {
        Entry e;
        ReadEntry(m_bounties[i].entry, e);
        if (!passed)
        {
            passed = e.unlockId == afterUnlockId;
            continue;
        }
        if (MatchesCareer(e.assetId, cop))
            return EntryRecord(m_bounties[i].entry);
    }
    return nullptr;
}

// Uses the event index, so only entries whose sole event is this one are considered. The asset
// must be locked in both careers and be a challenge.
int32_t UnlockManager::CountLockedChallengesForEvent(uint32_t event) const
{
    int32_t count = 0;
    for (uint32_t i = LowerBound(m_events, m_eventCount, int32_t(event)); i < m_eventCount && m_events[i].eventId == event;
         ++i)
    {
        Entry e;
        ReadEntry(m_events[i].entry, e);
        if (!IsUnlockedFor(e.assetId, true) && !IsUnlockedFor(e.assetId, false) && IsChallenge(e.assetId))
            ++count;
    }
    return count;
}

void UnlockManager::ClearSeenOfLocked()
{
    if (m_module == nullptr)
        return;
    for (int32_t i = 0; i < m_entryCount; ++i)
    {
        Entry e;
        if (!ReadEntry(uint32_t(i), e))
            continue;
        // Asks ComputeUnlocked rather than the cache, which may be stale and does not follow the
        // flags cleared in this loop. A cleared entry can count as new again once it is met.
        if (!ComputeUnlocked(e.assetId, false) && !ComputeUnlocked(e.assetId, true) && IsUnlockSeen(e.unlockId))
            m_module->saveGame.profile.SetUnlockSeen(e.unlockId, false);
    }
    Recompute();
}
