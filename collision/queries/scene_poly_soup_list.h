#pragma once
#include <cstdint>

#include "collision/primitives/poly_soup_list.h"
#include "core/memory/linear_arena.h"
#include "resource/loader/resource_handle.h"

namespace VX::Scene
{
struct SoupAddition;
}

// One poly soup of the loaded lists: its box as (x, y, z, z), the header and its soup word.
struct alignas(16) ScenePolySoupEntry
{
    Vector4 min;
    Vector4 max;
    const PolySoup* soup;
    uint16_t soupWord;
};
static_assert(sizeof(ScenePolySoupEntry) == 48);

// A quadtree node: its box (x, y, z significant) and its items, the indexes of its four children
// in the next level or, in a leaf, entry indexes in ascending order.
struct alignas(16) ScenePolySoupNode
{
    Vector4 min;
    Vector4 max;
    uint16_t* items;
    uint16_t itemCount;
};
static_assert(sizeof(ScenePolySoupNode) == 48);

// A job's own pair of gather buffers, each of `capacity` items.
struct ScenePolySoupGatherBuffers
{
    uint16_t* a;
    uint16_t* b;
    int32_t capacity;
};

// Receives the level being walked while a job-safe gather runs.
struct ScenePolySoupGatherScratch
{
    const ScenePolySoupNode* nodes;
    int32_t nodeCount;
};

// The scene's index over every poly soup of the loaded PolySoupList resources: a complete
// quadtree on the x-z plane (y is never divided), rebuilt from the lists whenever they change.
// Gathers walk it breadth first and return the entries of the leaves a box or segment meets;
// callers test each entry's own box. The scene module owns the handle array and the work arena
// every build allocates from.
// Whether the handle names a PolySoupList that passed its load. With the game's resource manager
// running the handle's entry must be one of its tables' entries and that table must hold it
// fixed up: a list whose fix-up refused it (its offsets unresolved) stays merely loaded, and an
// entry of no table is no loaded list. Without a resource manager (no loader, so no load state to
// read) a handle passes when it has data.
bool PolySoupListPassedLoad(const DovResource::THandle& handle);

class ScenePolySoupList
{
public:
    static constexpr int32_t kMaxLevels = 8;
    static constexpr int32_t kMaxEntries = 65535;
    // The scene's build and its handle slots.
    static constexpr int32_t kSceneLevels = 6;
    static constexpr int32_t kSceneGatherCapacity = 2048;
    static constexpr int32_t kSceneHandleCapacity = 512;

    ScenePolySoupList() { InitAdapter(); }
    ScenePolySoupList(const ScenePolySoupList&) = delete;
    ScenePolySoupList& operator=(const ScenePolySoupList&) = delete;

    // ---- the index ----

    // Forgets lists, levels, entries and results.
    void Init();
    void SetHandles(DovResource::THandle* handles, int32_t count);
    // As Init, keeping the handle array.
    void Reset();
    // One more list: its handle is already at lists[listCount].
    void CountList() { ++listCount; }
    // Builds the quadtree of `levels` levels and two gather buffers of `capacity` items over the
    // current lists, from the arena (at alignment 16; not reset here). Refused, leaving the list
    // unbuilt, when levels is not 1 to 8, capacity is not 1 to 65,535, there are more entries than
    // 65,535 or than the capacity, a level's frontier 4^(levels - 1) exceeds the capacity, or the
    // arena runs out. A list whose handle did not pass its load (PolySoupListPassedLoad) is
    // passed over. True when built.
    bool Build(LinearArena& arena, int32_t levels, int32_t capacity);
    bool IsBuilt() const { return levelCount != 0; }

    // Entries of the leaves the box meets (inclusive on x, y, z): the count, with result and
    // resultCount set. 0 at once when unbuilt, the previous result kept.
    uint16_t GatherBox(const Vector4& min, const Vector4& max);
    // The same for the leaves the segment from start to end meets.
    uint16_t GatherSegment(const Vector4& start, const Vector4& end);
    // Job-safe forms over the caller's buffers: the object is not changed, so any number may run
    // at once while the index stands still. A null list and 0 when unbuilt.
    uint16_t GatherBoxInto(const Vector4& min, const Vector4& max, const ScenePolySoupGatherBuffers& buffers,
                           uint16_t** outList, uint16_t* outCount, ScenePolySoupGatherScratch* scratch) const;
    uint16_t GatherSegmentInto(const Vector4& start, const Vector4& end,
                               const ScenePolySoupGatherBuffers& buffers, uint16_t** outList,
                               uint16_t* outCount, ScenePolySoupGatherScratch* scratch) const;

    // ---- the scene's side ----

    // Empty: no handles, nothing built.
    void InitAdapter();
    // capacity null handles from the arena, then the rest of its free space, raised to a multiple
    // of 16, as the work arena (alignment 16). A work block the arena cannot give leaves the work
    // arena empty, and every build then fails. Prepared again after a shutdown it keeps the
    // memory it has and drops its lists. Always true.
    bool Prepare(LinearArena* arena, int32_t capacity);
    bool Update() { return true; }
    // Appends the records' handles (none beyond the capacity) and, when any record asks for it,
    // rebuilds.
    void AddSoups(const VX::Scene::SoupAddition* records, uint32_t count);
    // Any record at all drops every list and the build; the records are not read.
    void ClearSoups(const uint32_t* records, uint32_t count);
    // A fresh build from the work arena: 6 levels, gather capacity 2048.
    void Rebuild();
    bool Shutdown() { return true; }
    // Forgets the handle array and the work arena: the memory is its owner's again.
    void Release();

    // ---- the index ----
    DovResource::THandle* lists;
    int32_t listCount;
    ScenePolySoupNode* levelNodes[kMaxLevels] = {};
    int32_t levelNodeCounts[kMaxLevels] = {};
    int32_t levelCount;
    ScenePolySoupEntry* entries;
    int32_t entryCount;
    uint16_t* gatherA;
    uint16_t* gatherB;
    uint16_t* result;
    int32_t gatherCapacity;
    int32_t resultCount;

    // ---- the scene's side ----
    DovResource::THandle* handles;
    int32_t handleCapacity;
    int32_t handleCount;
    LinearArena workArena;

private:
    template <class Meets>
    uint16_t Walk(const Meets& meets, uint16_t* a, uint16_t* b, int32_t capacity, uint16_t** outList,
                  ScenePolySoupGatherScratch* scratch) const;
};
