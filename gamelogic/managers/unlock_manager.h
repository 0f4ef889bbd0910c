#pragma once
// Which assets (events, vehicles, ranks, challenges, anything with an id) the local player may
// use. An asset with entries in the unlock table is locked until one of its entries is met (by
// career bounty, a medal in a named event or a milestone level) and, for the unlocks that must be
// shown first, seen. The answers are cached per asset and recomputed once per frame after an
// invalidation; while the cache is stale every query computes its answer live. Main thread only.
#include <cstdint>

#include "resource/loader/request_lists.h"
#include "resource/loader/resource_handle.h"

class MemoryHeap;
struct GameLogicModuleData;

class UnlockManager
{
public:
    // The unlock table: record 222200 of the data-definition table, id flag word 1.
    static constexpr uint32_t kTableNumber = 222200;
    static constexpr uint32_t kTableType = 13;
    static constexpr uint16_t kTableSubtype = 1;
    static constexpr uint32_t kLoaded = 5;
    // Entry numbers are 16 bits wide: a larger table is refused whole.
    static constexpr uint32_t kMostEntries = 65535;

    // Career kinds of an entry.
    enum CareerKind : uint32_t
    {
        kRacerOnly = 0,
        kCopOnly = 1,
        kBothCareers = 2,
        kEitherCareer = 3,
    };

    // Byte offsets of the table root and of an entry record.
    struct Layout
    {
        static constexpr uint32_t kUnlockId = 16;
        static constexpr uint32_t kAssetId = 40;
        static constexpr uint32_t kThreshold = 44;
        static constexpr uint32_t kEvents = 48;
        static constexpr uint32_t kEventCount = 52;
        static constexpr uint32_t kValue = 60;
        static constexpr uint32_t kValues = 64;
        static constexpr uint32_t kValueCount = 68;
        static constexpr uint32_t kMilestones = 76;
        static constexpr uint32_t kMilestoneCount = 80;
        static constexpr uint32_t kCareerKind = 88;
        static constexpr uint32_t kEntryBytes = 92;
        // An event record: the event id at byte 32.
        static constexpr uint32_t kEventId = 32;
        static constexpr uint32_t kEventBytes = 36;
        // A milestone requirement: the level at byte 32, the milestone id at byte 36.
        static constexpr uint32_t kMilestoneLevel = 32;
        static constexpr uint32_t kMilestoneId = 36;
        static constexpr uint32_t kMilestoneBytes = 40;
    };

    struct AssetItem
    {
        uint32_t assetId;
        uint16_t entry;
        uint8_t unlockedAsCop;
        uint8_t unlockedAsRacer;
    };
    struct EventItem
    {
        uint32_t eventId;
        uint16_t entry;
        uint16_t unused;
    };
    struct BountyItem
    {
        int32_t threshold;
        uint16_t entry;
        uint16_t unused;
    };
    static_assert(sizeof(AssetItem) == 8 && sizeof(EventItem) == 8 && sizeof(BountyItem) == 8);

    // The fields of an entry record this manager reads.
    struct Entry
    {
        uint32_t unlockId = 0;
        uint32_t assetId = 0;
        int32_t threshold = 0;
        int32_t eventCount = 0;
        uint32_t value = 0;
        int32_t valueCount = 0;
        int32_t milestoneCount = 0;
        uint32_t careerKind = 0;
    };

    UnlockManager() = default;
    UnlockManager(const UnlockManager&) = delete;
    UnlockManager& operator=(const UnlockManager&) = delete;

    // Lifecycle, called by the game-logic module.
    void Initialise(GameLogicModuleData* module);
    bool Load();
    void Update();
    void Release();
    void Detach() { m_heap = nullptr; }
    void Invalidate() { m_stale = 1; }

    // The module's orders: construction, readiness (the load step), shutdown (done at once).
    void Construct(GameLogicModuleData* module);
    bool IsReady();
    bool Shutdown();

    // Queries; the career is true for the cop career.
    bool IsUnlockedFor(uint32_t asset, bool cop) const;
    bool IsUnlocked(uint32_t asset) const;
    bool HasUnlockEntries(uint32_t asset) const { return FindAsset(asset) >= 0; }
    bool MatchesCareer(uint32_t asset, bool cop) const;
    // The first entry's record, or null.
    const uint8_t* GetUnlockEntry(uint32_t asset) const;
    int32_t GetUnlockBounty(uint32_t asset) const;
    uint32_t GetUnlockId(uint32_t asset) const;
    uint32_t GetUnlockValue(uint32_t asset) const;
    int32_t GetUnlockListCount(uint32_t asset) const;
    // 0 outside 0 .. count - 1.
    uint32_t GetUnlockListValue(uint32_t asset, int32_t index) const;
    bool IsMilestoneUnlock(uint32_t asset, uint32_t milestone, uint32_t level) const;
    int32_t CountNewUnlocks(bool cop) const;
    uint32_t GetNewUnlock(bool cop, int32_t index) const;
    // The entry record, or null.
    const uint8_t* FindNextUnlock(bool cop, int32_t bounty, uint32_t afterUnlockId) const;
    int32_t CountLockedChallengesForEvent(uint32_t event) const;

    // Changes to the profile.
    void MarkNewUnlocksSeen(bool cop);
    void ClearSeenOfLocked();

    // The live answers behind the cache.
    bool ComputeUnlocked(uint32_t asset, bool cop) const;
    bool IsEntryUnmet(uint32_t entry, bool cop) const;
    bool NeedsReveal(uint32_t entry) const;
    bool CountsAsNew(uint32_t entry) const;

    // What the table holds: entries in table order and the asset index, sorted by asset id.
    int32_t GetEntryCount() const { return m_entryCount; }
    bool ReadEntry(uint32_t entry, Entry& out) const;
    uint32_t GetAssetCount() const { return m_entryCount > 0 ? uint32_t(m_entryCount) : 0; }
    uint32_t GetAssetAt(uint32_t item) const { return item < GetAssetCount() ? m_assets[item].assetId : 0; }
    uint32_t GetEventIndexCount() const { return m_eventCount; }
    uint32_t GetLoadState() const { return m_loadState; }
    bool IsStale() const { return m_stale != 0; }
    // The load step's indexing of the table handle: the entries, then the asset, event and
    // bounty indexes sorted by their keys. False when the table cannot be read.
    bool BuildIndexes();
    // The table was refused (too many entries); nothing is held.
    bool WasRefused() const { return m_refused != 0; }

    ResourceAcquireList acquireList;
    DovResource::THandle table = {};

private:
    struct Requirement
    {
        bool present = false;
        uint32_t first = 0;
        uint32_t second = 0;
    };
    // Address of `bytes` bytes the 32-bit pointer at `at` names inside the table resource, or
    // null when it is null or lies outside.
    const uint8_t* Inside(uint32_t pointer, uint64_t bytes) const;
    const uint8_t* EntryRecord(uint32_t entry) const;
    Requirement FirstEventRequirement(const uint8_t* record) const;
    Requirement FirstMilestoneRequirement(const uint8_t* record) const;
    bool IsUnlockSeen(uint32_t unlockId) const;
    bool HasPlayer() const;
    bool IsRank(uint32_t asset) const;
    bool IsChallenge(uint32_t asset) const;
    bool IsEvent(uint32_t asset) const;
    int32_t FindAsset(uint32_t asset) const;
    void FreeArrays();
    void Recompute();
    // The walk of the unlocks reached in a career: calls visit(entry) for every met entry.
    template <class Visit> void WalkReached(bool cop, Visit visit) const;

    uint32_t m_loadState = 0;
    DovResource::THandle* m_entries = nullptr;
    int32_t m_entryCount = 0;
    AssetItem* m_assets = nullptr;
    EventItem* m_events = nullptr;
    uint32_t m_eventCount = 0;
    BountyItem* m_bounties = nullptr;
    MemoryHeap* m_heap = nullptr;
    uint8_t m_stale = 1;
    uint8_t m_refused = 0;
    GameLogicModuleData* m_module = nullptr;
};
