#pragma once
#include <cstdint>

#include "collision/volumes/bit_table.h"
#include "collision/volumes/scene_commands.h"

class SceneObjectTable;

using VX::Scene::OverlapAddRecord;
using VX::Scene::OverlapInput;
using VX::Scene::OverlapPair;
using VX::Scene::OverlapPairList;
using VX::Scene::OverlapUpdateRecord;

// One end of an object's box on x. The maxima are stored negated so that the y-z overlap test
// is four additions compared with zero.
struct SweepEndpoint
{
    float key; // min x for a minimum endpoint, max x for a maximum endpoint
    float minZ;
    float negMaxZ;
    float minY;
    float negMaxY;
    uint16_t object;
    uint16_t isMax;
};
static_assert(sizeof(SweepEndpoint) == 24);

// Where an object's two endpoints sit in its list: [0] the minimum, [1] the maximum.
struct EndpointIndex
{
    uint16_t position[2];
};

struct SweepList
{
    static constexpr uint16_t kNoPosition = 0xFFFF;
    static constexpr float kSentinelKey = 1e7f;
    static constexpr uint16_t kSentinelObject = 0xFFFF;

    SweepEndpoint* endpoints;
    EndpointIndex* index;
    uint32_t count;
    uint32_t capacity;

    // Whether two more endpoints still leave room for the sentinel.
    bool HasRoomForObject() const { return endpoints != nullptr && count + 3 <= capacity; }
    void AppendObject(uint32_t object, const Vector4& minimum, const Vector4& maximum);
    void RewriteObject(uint32_t object, const Vector4& minimum, const Vector4& maximum);
    void RemoveEndpoint(uint32_t position);
    void RemoveObject(uint32_t object);
    void TakeObject(uint32_t object, SweepEndpoint* minimum, SweepEndpoint* maximum);
    void AppendEndpoints(uint32_t object, const SweepEndpoint& minimum, const SweepEndpoint& maximum);
    void AddSentinel();
    void Reindex();
    // Ascending keys, then the sentinel and the index.
    void Sort();
};

// An object joined to a sweep's active set keeps (negMaxZ, minZ, negMaxY, minY).
struct SweepActiveSet
{
    uint16_t* indexes;
    Vector4* intervals;
    uint32_t capacity;
    uint32_t count;
};

struct OverlapCandidate
{
    uint16_t a; // the smaller object index
    uint16_t b;
    float relativeMotionSq;
    uint8_t groupFlag;
};
static_assert(sizeof(OverlapCandidate) == 12);

// The scene's broad phase: an axis-aligned box per overlap object (the volume records'
// numbers) in endpoint lists sorted on x, swept and pruned. Pairs are sought among moving
// objects and between moving and resting ones, never among resting ones; an object that gets
// no update in a frame rests after that frame's generation. Main thread only.
class OverlapGenerator
{
public:
    static constexpr uint32_t kObjects = 5051;
    static constexpr uint32_t kMovingObjects = 2000;
    static constexpr uint32_t kRestingObjects = 3050;
    static constexpr uint32_t kMovingEndpoints = 4001;
    static constexpr uint32_t kExtraEndpoints = 3;
    static constexpr uint32_t kRestingEndpoints = 6101;
    static constexpr uint32_t kPairBufferBytes = 0x20000;
    static constexpr uint32_t kPairCapacity = kPairBufferBytes / 4;
    static constexpr uint32_t kCandidates = 1024;
    static constexpr uint32_t kBitWords = (kObjects + 63) / 64;
    static constexpr uint8_t kMoving = 0, kResting = 1, kExtra = 2, kAbsent = 3;
    static constexpr uint32_t kAddMoving = 0x4, kAddResting = 0x2;
    static constexpr float kFattening = 0.1f;

    struct PairIndexes
    {
        uint16_t first;
        uint16_t second;
    };

    OverlapGenerator();
    virtual ~OverlapGenerator() = default;
    OverlapGenerator(const OverlapGenerator&) = delete;
    OverlapGenerator& operator=(const OverlapGenerator&) = delete;

    // The pair buffer header, no matrix, Reset; the steps stay.
    void Construct();

    // Prepare and release steps of the scene's sequences.
    bool Prepare(const uint8_t* groupOf, ko::BitTable* groupPairMatrix);
    bool Release();
    void Shutdown() {}
    void Configure(const uint8_t* groupOf, ko::BitTable* groupPairMatrix);
    void Reset();

    // Removes, adds, updates, then flags, with the input's bit 4 set meanwhile.
    virtual void ApplyInput(OverlapInput* input);
    void AddObject(uint32_t object, const Vector4& minimum, const Vector4& maximum, uint32_t flags);
    void RemoveObject(uint32_t object);
    void UpdateObject(uint32_t object, const Vector4& minimum, const Vector4& maximum,
                      const Vector4& displacement);

    // FindCandidates, then every candidate in order into the list while it has room.
    void Generate(OverlapPairList* pairs, const SceneObjectTable* objectTable);
    void FindCandidates(const SceneObjectTable* objectTable);

    bool IsPresent(uint32_t object) const { return object < kObjects && TestBit(presentBits, object); }

    // A caller's pair list: (current object, active object) pairs.
    struct PairIndexList
    {
        PairIndexes* pairs;
        uint32_t capacity;
        uint32_t count;
    };
    // The merge sweep of two sorted endpoint lists with the caller's active sets; pairs go to
    // the list until it is full (false then: the sweep stopped there).
    static bool SweepMergeInto(const SweepList& first, const SweepList& second, PairIndexList& pairs,
                               SweepActiveSet& a, SweepActiveSet& b);
    // Candidate i leaves: the last one moves into its place, and bit i takes the moved one's bit.
    void RemoveCandidate(uint32_t i);

    uint32_t prepareStep = 0;
    uint32_t releaseStep = 2;
    PairIndexes* pairBuffer = nullptr;
    uint32_t pairBufferBytes = 0;
    uint32_t pairCount = 0;
    PairIndexes pairStorage[kPairCapacity];
    EndpointIndex endpointIndex[kObjects];
    SweepEndpoint movingEndpoints[kMovingEndpoints];
    SweepEndpoint extraEndpoints[kExtraEndpoints];
    SweepEndpoint restingEndpoints[kRestingEndpoints];
    uint16_t movingActiveIndexes[kMovingObjects];
    Vector4 movingActiveIntervals[kMovingObjects];
    uint16_t restingActiveIndexes[kRestingObjects];
    Vector4 restingActiveIntervals[kRestingObjects];
    SweepList moving = {};
    SweepList resting = {};
    SweepList extra = {};
    OverlapCandidate candidates[kCandidates];
    uint8_t listOf[kObjects];
    uint64_t candidateBits[kBitWords];
    uint64_t presentBits[kBitWords];
    uint8_t changed[kObjects];
    uint64_t flaggedBits[kBitWords];
    const uint8_t* groupOf = nullptr;
    ko::BitTable* groupPairMatrix = nullptr;
    uint32_t presentCount = 0;
    uint32_t candidateCount = 0;
    uint8_t extraUnsorted = 0;
    uint8_t restingUnsorted = 0;
    // Adds, wakes and rests refused because the list was full; the object stayed where it was.
    uint32_t refusedMoves = 0;
    // Pairs the sweep found past the pair buffer's capacity (not recorded).
    uint32_t droppedPairs = 0;

private:
    static bool TestBit(const uint64_t* bits, uint32_t i) { return (bits[i >> 6] >> (i & 63) & 1u) != 0; }
    static void SetBit(uint64_t* bits, uint32_t i) { bits[i >> 6] |= uint64_t(1) << (i & 63); }
    static void ClearBit(uint64_t* bits, uint32_t i) { bits[i >> 6] &= ~(uint64_t(1) << (i & 63)); }

    void AddPair(uint32_t first, uint32_t second);
    void SelfSweep(const SweepList& list, SweepActiveSet& active);
    void MergeSweep(SweepActiveSet& a, SweepActiveSet& b);
    uint8_t GroupFlag(uint32_t a, uint32_t b) const;
};
