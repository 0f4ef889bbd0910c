/*
 * Indexes the poly soups of the scene's loaded lists in a quadtree over x and z, and gathers the
 * ones near a box or a segment. Prepare takes the handle array and a work block from the scene's
 * arena, AddSoups stores handles, and Rebuild empties the work block and has Build lay out
 * entries, nodes and gather lists in it. The gather calls share Walk, which goes down level by
 * level and returns entry numbers. A levelCount of 0 means unbuilt and makes each gather return 0,
 * so Build sets it last.
 */
#include "collision/queries/scene_poly_soup_list.h"

#include "collision/queries/soup_box_tests.h"

#include <cstddef>
#include <cstdio>
#include <emmintrin.h>
#include <initializer_list>
#include <xmmintrin.h>

#include "collision/queries/vector_plane_operations.h"
#include "collision/volumes/scene_commands.h"
#include "platform/debug_output.h"
#include "resource/loader/resource_manager.h"

using KoMathVPU::Load;
using KoMathVPU::ToVector4;

static_assert(sizeof(DovResource::THandle) == 8, "the handle array holds the records' two-word handles");
static_assert(sizeof(VX::Scene::SoupAddition) == 16 && offsetof(VX::Scene::SoupAddition, soup) == 0 &&
              offsetof(VX::Scene::SoupAddition, rebuild) == 12);

// Build follows pointers stored inside the list, so a handle counts only when it has data and its
// resource entry is held with the fixed-up flag. Other handles are passed over, not treated as an
// error.
bool PolySoupListPassedLoad(const DovResource::THandle& handle)
{
    return handle.GetData() != nullptr && IsHeldResourceEntry(handle.entry.Get(), ResourceTable::MaskFixedUp);
}

namespace
{
const PolySoupList* TrustedList(const DovResource::THandle& handle)
{
    return PolySoupListPassedLoad(handle) ? reinterpret_cast<const PolySoupList*>(handle.GetData()) : nullptr;
}

Vector4 Lanes(float x, float y, float z, float w)
{
    return Vector4{x, y, z, w};
}
using SoupBoxTests::Lane;
Vector4 Centre(const Vector4& min, const Vector4& max)
{
    return ToVector4(_mm_mul_ps(_mm_add_ps(Load(min), Load(max)), _mm_set1_ps(0.5f)));
}
void Grow(Vector4& min, Vector4& max, const Vector4& boxMin, const Vector4& boxMax)
{
    min = ko::collision::VectorOps::Minimum(min, boxMin);
    max = ko::collision::VectorOps::Maximum(max, boxMax);
}

void Refuse(const char* why)
{
    char line[160];
    std::snprintf(line, sizeof line, "ScenePolySoupList: build refused: %s\n", why);
    platform::DebugOutput(line);
}

// Leaves of four entries at once; lanes past `lanes` repeat the last entry and are not stored.
// A lane whose cell size is not positive (no extent on that axis) falls in cell 0.
void AssignLeaves(const ScenePolySoupEntry* entries, uint32_t first, uint32_t lanes, const Vector4& unionMin,
                  float cellX, float cellZ, uint32_t side, uint16_t* leaves)
{
    float cx[4], cz[4];
    for (uint32_t k = 0; k < 4; ++k)
    {
        // A short last group reads no entry past the array: with 6 entries the second call has
        // first 4 and lanes 2, and reads 4, 5, 5, 5.
        const ScenePolySoupEntry& e = entries[first + (k < lanes ? k : lanes - 1)];
        const Vector4 c = Centre(e.min, e.max);
        cx[k] = c.x;
        cz[k] = c.z;
    }
    const __m128 zero = _mm_setzero_ps();
    // A centre on the far edge of the union box divides to exactly side, one cell too far, so both
    // axes are held to side - 1.
    const __m128 last = _mm_set1_ps(float(side - 1));
    const __m128 fx =
        cellX > 0.0f ? _mm_div_ps(_mm_sub_ps(_mm_loadu_ps(cx), _mm_set1_ps(unionMin.x)), _mm_set1_ps(cellX))
                     : zero;
    const __m128 fz =
        cellZ > 0.0f ? _mm_div_ps(_mm_sub_ps(_mm_loadu_ps(cz), _mm_set1_ps(unionMin.z)), _mm_set1_ps(cellZ))
                     : zero;
    // max before min so a NaN lane (a box of no numbers) lands in cell 0.
    const __m128 jx = _mm_min_ps(_mm_max_ps(ko::collision::VectorOps::Floor(fx), zero), last);
    // No floor is needed on z: its fraction is cut off when the sum below is converted to an
    // integer. The x value must be floored before it is multiplied by side, or its fraction would
    // shift the cell along z.
    const __m128 kz = _mm_min_ps(_mm_max_ps(fz, zero), last);
    // Example with side 4, cells of 20 and the union box starting at 0: a centre at x 50, z 35
    // gives 2.5 and 1.75, then 2 * 4 + 1.75 = 9.75, which is leaf 9.
    const __m128i leaf = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(jx, _mm_set1_ps(float(side))), kz));
    int32_t out[4];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), leaf);
    const int32_t highest = int32_t(side * side - 1);
    // Build uses these numbers to index its leaf array without another check, so whatever the
    // conversion gives is held to 0 through side * side - 1.
    for (uint32_t k = 0; k < lanes; ++k)
        leaves[first + k] = uint16_t(out[k] < 0 ? 0 : out[k] > highest ? highest : out[k]);
}

using SoupBoxTests::BoxTest;
using SoupBoxTests::SegmentTest;
} // namespace

// ---- the index ----

void ScenePolySoupList::Init()
{
    lists = nullptr;
    Reset();
}

// Forgets the index but keeps the lists pointer. The arrays belong to an arena, so nothing is
// freed here; whoever resets that arena must call this or Build, or the pointers would refer to
// reused memory.
void ScenePolySoupList::Reset()
{
    listCount = 0;
    levelCount = 0;
    entries = nullptr;
    entryCount = 0;
    gatherA = nullptr;
    gatherB = nullptr;
    result = nullptr;
    gatherCapacity = 0;
    resultCount = 0;
}

void ScenePolySoupList::SetHandles(DovResource::THandle* handleArray, int32_t count)
{
    lists = handleArray;
    listCount = count;
}

// Works in local pointers and hands them to the members only after the last allocation has
// succeeded, so a refusal at any step leaves the index unbuilt, not half filled. It only
// allocates, so the caller empties the arena first, as Rebuild does. With no soups the build still
// succeeds: the nodes shrink to points, the leaves are empty and gathers return 0.
bool ScenePolySoupList::Build(LinearArena& arena, int32_t levels, int32_t capacity)
{
    // Unbuilt until the end: the arena's earlier arrays are gone once it has been reset.
    levelCount = 0;
    entries = nullptr;
    entryCount = 0;
    gatherA = gatherB = result = nullptr;
    gatherCapacity = 0;
    resultCount = 0;

    arena.SetAlignment(16);
    uint64_t total = 0;
    // Uses the same test as the fill loop below, and a negative count adds nothing in either, so
    // the entry array gets exactly the size that is filled. The lists must not change between the
    // two passes.
    for (int32_t l = 0; l < listCount && lists != nullptr; ++l)
        if (const PolySoupList* list = TrustedList(lists[l]))
            total += list->count > 0 ? uint64_t(list->count) : 0;
    if (levels < 1 || levels > kMaxLevels)
        return Refuse("levels not 1 to 8"), false;
    // Gather counts are returned as uint16_t, which sets the upper limit.
    if (capacity < 1 || capacity > 65535)
        return Refuse("gather capacity not 1 to 65535"), false;
    // A gather can return each entry at most once, since an entry sits in one leaf. A capacity of
    // at least the total therefore means that no result is cut short.
    if (total > uint64_t(kMaxEntries) || total > uint64_t(capacity))
        return Refuse("more poly soups than entry indexes or the gather capacity"), false;
    // The deepest level has 4 to the power of levels - 1 nodes, 16,384 for 8 levels. Walk may have
    // to list all of them before it tests the leaves.
    if ((uint64_t(1) << (2 * (levels - 1))) > uint64_t(capacity))
        return Refuse("the deepest level does not fit the gather capacity"), false;
    const uint32_t count = uint32_t(total);

    ScenePolySoupNode* nodes[kMaxLevels] = {};
    for (int32_t level = 0; level < levels; ++level)
    {
        // Level n has 4^n nodes, hence the shift by twice the level.
        nodes[level] = static_cast<ScenePolySoupNode*>(
            arena.Allocate(uint32_t(sizeof(ScenePolySoupNode)) << (2 * level)));
        if (nodes[level] == nullptr)
            return Refuse("out of work memory"), false;
    }
    auto* built =
        static_cast<ScenePolySoupEntry*>(arena.Allocate(count * uint32_t(sizeof(ScenePolySoupEntry))));
    // An empty array may come back null; that is a failure only when there are entries to store.
    if (built == nullptr && count != 0)
        return Refuse("out of work memory"), false;

    // Entries, list by list, soup by soup, and their union box.
    Vector4 unionMin{0.0f, 0.0f, 0.0f, 0.0f}, unionMax{0.0f, 0.0f, 0.0f, 0.0f};
    uint32_t e = 0;
    for (int32_t l = 0; l < listCount; ++l)
    {
        const PolySoupList* list = TrustedList(lists[l]);
        if (list == nullptr)
            continue;
        for (int32_t i = 0; i < list->count; ++i, ++e)
        {
            // Bounds are stored four soups to a block, one lane each: soup 6 is lane 2 of block 1.
            const PolySoupBoundsBlock& block = list->boundsBlocks.Get()[i / 4];
            const uint32_t lane = uint32_t(i % 4);
            ScenePolySoupEntry& entry = built[e];
            // The fourth lane repeats z, in entries and nodes alike, so it holds a real bound
            // instead of a stray value.
            entry.min = Lanes(Lane(block.minX, lane), Lane(block.minY, lane), Lane(block.minZ, lane),
                              Lane(block.minZ, lane));
            entry.max = Lanes(Lane(block.maxX, lane), Lane(block.maxY, lane), Lane(block.maxZ, lane),
                              Lane(block.maxZ, lane));
            entry.soup = list->soups.Get()[i].Get();
            entry.soupWord = entry.soup->soupWord;
            // The first box starts the union. Growing from the zero box would pull the origin into
            // it.
            if (e == 0)
            {
                unionMin = entry.min;
                unionMax = entry.max;
            }
            else
                Grow(unionMin, unionMax, entry.min, entry.max);
        }
    }

    // Every level's grid over the union box, each node listing its four children.
    const Vector4 extent = ko::collision::VectorOps::Subtract(unionMax, unionMin);
    for (int32_t level = 0; level < levels; ++level)
    {
        const uint32_t side = 1u << level;
        const float scale = 1.0f / float(side);
        // Only x and z are divided; each cell keeps the full height. An x extent of 80 gives cells
        // of 20 at level 2, where side is 4.
        const Vector4 cell = Lanes(extent.x * scale, extent.y, extent.z * scale, extent.w * scale);
        const bool inner = level + 1 < levels;
        float rowOffset = 0.0f;
        for (uint32_t j = 0; j < side; ++j, rowOffset += cell.x)
        {
            float columnOffset = 0.0f;
            for (uint32_t k = 0; k < side; ++k, columnOffset += cell.z)
            {
                ScenePolySoupNode& node = nodes[level][j * side + k];
                node.min = ko::collision::VectorOps::Add(unionMin,
                                                         Lanes(rowOffset, 0.0f, columnOffset, columnOffset));
                node.max = ko::collision::VectorOps::Add(node.min, cell);
                node.items = nullptr;
                node.itemCount = 0;
                if (!inner)
                    continue; // the leaves get entry lists below
                node.items = static_cast<uint16_t*>(arena.Allocate(4 * sizeof(uint16_t)));
                if (node.items == nullptr)
                    return Refuse("out of work memory"), false;
                // Rows run along x and columns along z, and the level below has twice the side.
                // For j 1, k 0 and side 2, first is 8 and second is 12, so the children are 8, 12,
                // 9 and 13. Each node has one parent, so a walk never lists it twice.
                const uint32_t first = 2 * j * 2 * side + 2 * k, second = (2 * j + 1) * 2 * side + 2 * k;
                node.items[0] = uint16_t(first);
                node.items[1] = uint16_t(second);
                node.items[2] = uint16_t(first + 1);
                node.items[3] = uint16_t(second + 1);
                node.itemCount = 4;
            }
        }
    }

    // Each entry's leaf from its centre, four at a time.
    const uint32_t side = 1u << (levels - 1);
    const uint32_t leafCount = side * side;
    ScenePolySoupNode* leaves = nodes[levels - 1];
    const float inverseSide = float(1.0 / double(side));
    auto* leafOf = static_cast<uint16_t*>(arena.Allocate(count * uint32_t(sizeof(uint16_t))));
    // A write position for each leaf, used once the lists have been counted and allocated.
    auto* fill = static_cast<uint16_t*>(arena.Allocate(leafCount * uint32_t(sizeof(uint16_t))));
    if ((leafOf == nullptr && count != 0) || fill == nullptr)
        return Refuse("out of work memory"), false;
    for (uint32_t first = 0; first < count; first += 4)
        AssignLeaves(built, first, count - first < 4 ? count - first : 4, unionMin, extent.x * inverseSide,
                     extent.z * inverseSide, side, leafOf);

    // Leaf lists in ascending entry order.
    for (uint32_t i = 0; i < count; ++i)
        ++leaves[leafOf[i]].itemCount;
    for (uint32_t leaf = 0; leaf < leafCount; ++leaf)
    {
        fill[leaf] = 0;
        if (leaves[leaf].itemCount == 0)
            continue;
        leaves[leaf].items =
            static_cast<uint16_t*>(arena.Allocate(leaves[leaf].itemCount * uint32_t(sizeof(uint16_t))));
        if (leaves[leaf].items == nullptr)
            return Refuse("out of work memory"), false;
    }
    for (uint32_t i = 0; i < count; ++i)
    {
        ScenePolySoupNode& leaf = leaves[leafOf[i]];
        if (fill[leafOf[i]] < leaf.itemCount)
            leaf.items[fill[leafOf[i]]++] = uint16_t(i);
    }

    // Refit from the bottom: a leaf spans its cell's centre and its entries, an inner node its
    // centre and its children.
    for (uint32_t leaf = 0; leaf < leafCount; ++leaf)
    {
        ScenePolySoupNode& node = leaves[leaf];
        // The centre is taken from the grid cell before the bounds are replaced. It also gives an
        // empty leaf a valid box, a single point.
        const Vector4 centre = Centre(node.min, node.max);
        node.min = node.max = centre;
        // An entry is placed by its centre, so its box can reach outside the cell. Growing the
        // leaf over the whole box keeps a query that touches only the overhang from missing it.
        for (uint16_t n = 0; n < node.itemCount; ++n)
            Grow(node.min, node.max, built[node.items[n]].min, built[node.items[n]].max);
    }
    // Goes upward because a parent's box is built from its children's finished boxes. With one
    // level there is no inner node and the loop does not run.
    for (int32_t level = levels - 2; level >= 0; --level)
    {
        const uint32_t n = 1u << (2 * level);
        for (uint32_t i = 0; i < n; ++i)
        {
            ScenePolySoupNode& node = nodes[level][i];
            const Vector4 centre = Centre(node.min, node.max);
            node.min = node.max = centre;
            for (uint16_t c = 0; c < node.itemCount; ++c)
                Grow(node.min, node.max, nodes[level + 1][node.items[c]].min,
                     nodes[level + 1][node.items[c]].max);
        }
    }

    auto* a = static_cast<uint16_t*>(arena.Allocate(uint32_t(capacity) * uint32_t(sizeof(uint16_t))));
    auto* b = static_cast<uint16_t*>(arena.Allocate(uint32_t(capacity) * uint32_t(sizeof(uint16_t))));
    if (a == nullptr || b == nullptr)
        return Refuse("out of work memory"), false;
    // Levels that were not built get null and 0, so no pointer from an earlier build remains.
    for (int32_t level = 0; level < kMaxLevels; ++level)
    {
        levelNodes[level] = nodes[level];
        levelNodeCounts[level] = level < levels ? int32_t(1) << (2 * level) : 0;
    }
    gatherA = a;
    gatherB = b;
    gatherCapacity = capacity;
    entries = built;
    entryCount = int32_t(count);
    levelCount = levels;
    return true;
}

template <class Meets>
uint16_t ScenePolySoupList::Walk(const Meets& meets, uint16_t* a, uint16_t* b, int32_t capacity,
                                 uint16_t** outList, ScenePolySoupGatherScratch* scratch) const
{
    // Each pass reads node numbers of one level from current and writes the items of the nodes
    // that are met to next. Items of inner nodes are node numbers one level down and items of
    // leaves are entry numbers, so after the last level the list holds entries. The boxes of
    // single entries are not tested; the result is a set of candidates.
    uint16_t* current = a;
    uint16_t* next = b;
    // The root is the only node of level 0.
    current[0] = 0;
    uint32_t n = 1;
    for (int32_t level = 0; level < levelCount; ++level)
    {
        const ScenePolySoupNode* nodes = levelNodes[level];
        // Overwritten at each level, so after the walk it describes the leaves.
        if (scratch != nullptr)
            *scratch = ScenePolySoupGatherScratch{nodes, levelNodeCounts[level]};
        uint32_t m = 0;
        for (uint32_t i = 0; i < n; ++i)
        {
            const ScenePolySoupNode& node = nodes[current[i]];
            if (!meets(node))
                continue;
            // Items past the capacity are dropped. Build's checks rule that out for the index's
            // own buffers; a caller's smaller buffers can get a shortened list.
            for (uint16_t item = 0; item < node.itemCount && m < uint32_t(capacity); ++item)
                next[m++] = node.items[item];
        }
        // The lists trade places after each level, so the result lies in b for an odd number of
        // levels and in a for an even one. Callers have to use outList.
        uint16_t* swap = current;
        current = next;
        next = swap;
        n = uint16_t(m);
    }
    *outList = current;
    return uint16_t(n);
}

// Writes to the index's own two lists, so the result lasts only until the next GatherBox or
// GatherSegment, or until the index is reset or built again.
uint16_t ScenePolySoupList::GatherBox(const Vector4& min, const Vector4& max)
{
    if (levelCount == 0)
        return 0;
    resultCount = Walk(BoxTest{min, max}, gatherA, gatherB, gatherCapacity, &result, nullptr);
    return uint16_t(resultCount);
}

uint16_t ScenePolySoupList::GatherSegment(const Vector4& start, const Vector4& end)
{
    if (levelCount == 0)
        return 0;
    resultCount = Walk(SegmentTest(start, end), gatherA, gatherB, gatherCapacity, &result, nullptr);
    return uint16_t(resultCount);
}

// Does the same walk in the caller's buffers and leaves result and resultCount alone, so it does
// not disturb a list gathered earlier. When it returns early, outList is null and scratch is not
// written.
uint16_t ScenePolySoupList::GatherBoxInto(const Vector4& min, const Vector4& max,
                                          const ScenePolySoupGatherBuffers& buffers, uint16_t** outList,
                                          uint16_t* outCount, ScenePolySoupGatherScratch* scratch) const
{
    *outList = nullptr;
    *outCount = 0;
    if (levelCount == 0 || buffers.a == nullptr || buffers.b == nullptr || buffers.capacity < 1)
        return 0;
    *outCount = Walk(BoxTest{min, max}, buffers.a, buffers.b, buffers.capacity, outList, scratch);
    return *outCount;
}

uint16_t ScenePolySoupList::GatherSegmentInto(const Vector4& start, const Vector4& end,
                                              const ScenePolySoupGatherBuffers& buffers, uint16_t** outList,
                                              uint16_t* outCount, ScenePolySoupGatherScratch* scratch) const
{
    *outList = nullptr;
    *outCount = 0;
    if (levelCount == 0 || buffers.a == nullptr || buffers.b == nullptr || buffers.capacity < 1)
        return 0;
    *outCount = Walk(SegmentTest(start, end), buffers.a, buffers.b, buffers.capacity, outList, scratch);
    return *outCount;
}

// ---- the scene's side ----

void ScenePolySoupList::InitAdapter()
{
    // Prepare takes a null handles as the sign that it has to allocate, so clearing it here makes
    // the next Prepare use the arena it is given.
    handles = nullptr;
    handleCapacity = 0;
    handleCount = 0;
    Init();
}

// Returns true even when memory is short, and only logs it: without a handle array AddSoups stores
// nothing, and without a work block the index stays unbuilt. The handle array is taken first
// because the work block asks for all that is left in the arena.
bool ScenePolySoupList::Prepare(LinearArena* arena, int32_t capacity)
{
    // Prepared again after a shutdown: the memory it took is still its own.
    if (handles != nullptr)
    {
        for (int32_t i = 0; i < handleCapacity; ++i)
            handles[i] = DovResource::THandle{};
        handleCount = 0;
        // The index arrays live in this arena, so emptying it and the Reset that follows belong
        // together.
        workArena.Reset();
        Reset();
        SetHandles(handles, 0);
        return true;
    }
    // Stays 0 if the allocation fails, which makes AddSoups refuse every record.
    handleCapacity = 0;
    if (arena != nullptr && capacity > 0)
        handles = static_cast<DovResource::THandle*>(
            arena->Allocate(uint32_t(capacity) * uint32_t(sizeof(DovResource::THandle))));
    if (handles != nullptr)
    {
        handleCapacity = capacity;
        for (int32_t i = 0; i < capacity; ++i)
            handles[i] = DovResource::THandle{};
    }
    else
        platform::DebugOutput(
            "ScenePolySoupList: no room for the handle array; no poly soups will be added\n");
    SetHandles(handles, 0);

    void* block = nullptr;
    uint32_t size = 0;
    if (arena != nullptr)
    {
        size = (arena->GetFreeSize() + 15u) & ~15u;
        block = size != 0 ? arena->Allocate(size) : nullptr;
    }
    if (block == nullptr)
    {
        platform::DebugOutput("ScenePolySoupList: no work block; the poly-soup index stays unbuilt\n");
        size = 0;
    }
    workArena.Init(block, size);
    workArena.SetAlignment(16);
    return true;
}

void ScenePolySoupList::AddSoups(const VX::Scene::SoupAddition* records, uint32_t count)
{
    bool rebuild = false;
    bool refused = false;
    for (uint32_t i = 0; i < count; ++i)
    {
        if (handleCount < handleCapacity)
        {
            handles[handleCount] = records[i].soup;
            CountList();
            ++handleCount;
        }
        else
            refused = true;
        // Collected over the whole batch, refused records included, so that one build at the end
        // covers all the handles stored, however many records ask for it.
        rebuild = rebuild || records[i].rebuild != 0;
    }
    if (refused)
        platform::DebugOutput(
            "ScenePolySoupList: every handle slot is in use; lists beyond them are left out\n");
    if (rebuild)
        Rebuild();
}

// The records are not looked at: any count above 0 empties the whole handle array and drops the
// index, and a count of 0 changes nothing.
void ScenePolySoupList::ClearSoups(const uint32_t* records, uint32_t count)
{
    (void)records;
    if (count == 0)
        return;
    for (int32_t i = 0; i < handleCount; ++i)
        handles[i] = DovResource::THandle{};
    workArena.Reset();
    Reset();
    handleCount = 0;
}

void ScenePolySoupList::Rebuild()
{
    // Gives the previous index's memory back before the new one is laid out, so two never share
    // the block. If Build refuses, the old index is gone as well and gathers return 0 until a
    // later build succeeds.
    workArena.Reset();
    Build(workArena, kSceneLevels, kSceneGatherCapacity);
}

void ScenePolySoupList::Release()
{
    // Drops the pointers without freeing anything, since both the handles and the work block came
    // from the arena given to Prepare.
    InitAdapter();
    workArena.Init(nullptr, 0);
}
