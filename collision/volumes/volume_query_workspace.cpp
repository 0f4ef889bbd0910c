/*
 * Answers an overlap query by expanding both volumes of a pair into primitives, pairing those
 * whose boxes overlap and colliding the pairs into a contact array. Create carves one block into
 * the header, two gatherers and the buffers, at offsets it shares with GetMemoryRequirements.
 * FindContacts then alternates between GatherGroups, which fills the group buffer from the next
 * inputs, and CollideGroups, which reads that buffer together with both gatherers' outputs. The
 * cursor is the shared progress mark: GatherGroups moves it, and FindContacts stops when it no
 * longer moves.
 */
#include "collision/volumes/volume_query_workspace.h"

#include "collision/volumes/volume_math.h"

#include <new>

using VolumeMath::Splat;

namespace
{
// The cost of a group in the buffer: three 32-bit header words (head, count, side), then one word
// per item. The budget is counted with these while the write pointer moves by
// CandidateGroup::kHeaderWords, so the two must agree.
constexpr uint32_t kGroupBytes = 12;
constexpr uint32_t kItemBytes = 4;
// Header plus one item: a group is opened only when its first item would fit too.
constexpr uint32_t kOpenGroupBytes = 16;

constexpr uint32_t RoundUp16(uint32_t n)
{
    return (n + 15u) & ~15u;
}

// Byte offsets from the start of the block; end is the total size.
struct WorkspaceLayout
{
    uint32_t gatherer;
    uint32_t groups;
    uint32_t contacts;
    uint32_t scratch;
    uint32_t end;
};

WorkspaceLayout LayoutFor(uint32_t capacityA, uint32_t capacityB)
{
    const uint32_t gathererBytes =
        BoxOverlapGatherer::GetMemoryRequirements(capacityA, capacityB).kinds[0].size;
    WorkspaceLayout l;
    l.gatherer = RoundUp16(sizeof(VolumeQueryWorkspace));
    l.groups = l.gatherer + 2 * RoundUp16(gathererBytes);
    // Rounded because 8-byte units can end off a 16-byte boundary: capacityB 5 gives 40 bytes,
    // which become 48.
    l.contacts = l.groups + RoundUp16(8 * capacityB);
    l.scratch = l.contacts + capacityB * static_cast<uint32_t>(sizeof(PrimitiveContact));
    l.end = l.scratch + (capacityB + 1) * static_cast<uint32_t>(sizeof(CollisionPrimitive));
    return l;
}

// A box that is flat on one axis gives 0 and so counts as the smaller one.
float SizeProduct(const Vector4* box)
{
    return (box[1].x - box[0].x) * (box[1].y - box[0].y) * (box[1].z - box[0].z);
}

void Grow(Vector4* box, float margin)
{
    box[0] = box[0] - Splat(margin);
    box[1] = box[1] + Splat(margin);
}

// Touching boxes overlap; x, y and z only.
bool BoxesOverlap(const Vector4* a, const Vector4* b)
{
    return a[0].x <= b[1].x && b[0].x <= a[1].x && a[0].y <= b[1].y && b[0].y <= a[1].y && a[0].z <= b[1].z &&
           b[0].z <= a[1].z;
}

// A group table bit for two collision groups; groups outside the table are never filtered.
bool Filtered(const ko::BitTable* filter, uint32_t headGroup, uint32_t itemGroup)
{
    // Contains comes first, so Get is asked only about groups inside the table.
    return filter != nullptr && filter->Contains(headGroup, itemGroup) && filter->Get(headGroup, itemGroup);
}
} // namespace

// The wider volume pointers fit the padding before the first feature: 1,872 bytes as before.
static_assert(sizeof(PrimitiveContact) == 1872);
// Contacts and primitives are laid out without rounding, so their sizes must be multiples of 16 to
// keep the part after them aligned.
static_assert(sizeof(PrimitiveContact) % 16 == 0 && sizeof(CollisionPrimitive) % 16 == 0);

ko::core::MemoryRequirements VolumeQueryWorkspace::GetMemoryRequirements(uint32_t capacityA,
                                                                         uint32_t capacityB)
{
    ko::core::MemoryRequirements r;
    r.Set(LayoutFor(capacityA, capacityB).end, 16);
    return r;
}

VolumeQueryWorkspace* VolumeQueryWorkspace::Create(void* block, uint32_t capacityA, uint32_t capacityB)
{
    const WorkspaceLayout l = LayoutFor(capacityA, capacityB);
    uint8_t* base = static_cast<uint8_t*>(block);
    auto* w = new (block) VolumeQueryWorkspace{};
    // This covers both gatherers, so half of it is the distance from the first to the second.
    const uint32_t gathererBytes = l.groups - l.gatherer;
    w->firstGatherer = BoxOverlapGatherer::Initialize(base + l.gatherer, capacityA, capacityB);
    w->secondGatherer =
        BoxOverlapGatherer::Initialize(base + l.gatherer + gathererBytes / 2, capacityA, capacityB);
    w->groupBuffer = reinterpret_cast<uint32_t*>(base + l.groups);
    w->groupBufferCapacity = capacityB;
    w->contacts = reinterpret_cast<PrimitiveContact*>(base + l.contacts);
    w->contactCapacity = capacityB;
    w->primitiveScratch = reinterpret_cast<CollisionPrimitive*>(base + l.scratch);
    w->pairFilter = nullptr;
    return w;
}

uint32_t VolumeQueryWorkspace::GatherGroups()
{
    // A cursor of 0 marks a new query; later calls within the same query keep the flag.
    if (cursor == 0)
        truncated = false;
    Vector4 queryBox[2];
    queryVolume->type->GetBoundingBox(queryVolume, queryTransform, 0, queryBox);
    // Measured before the box grows, so the margin has no say in which side is expanded first.
    const float queryProduct = SizeProduct(queryBox);
    Grow(queryBox, margin);

    pairCount = 0;
    groupCount = 0;
    uint32_t budget = groupBufferCapacity * 8;
    // A capacity of 1 gives 8 bytes, too few for any group. The cursor stays where it is, which
    // FindContacts takes as its sign to stop.
    if (budget < kOpenGroupBytes)
        return 0;
    uint32_t* write = groupBuffer;

    while (cursor < inputCount)
    {
        const CollisionVolume* listed = inputs[cursor];
        const Matrix44* listedTransform = inputTransforms != nullptr ? inputTransforms[cursor] : nullptr;
        Vector4 listedBox[2];
        listed->type->GetBoundingBox(listed, listedTransform, 0, listedBox);
        const float listedProduct = SizeProduct(listedBox);
        Grow(listedBox, margin);

        // The smaller box drives the first expansion; equal sizes keep the listed volume there.
        const uint32_t side = listedProduct > queryProduct ? 1 : 0;
        const CollisionVolume* firstVolume = side ? queryVolume : listed;
        const Matrix44* firstTransform = side ? queryTransform : listedTransform;
        const Vector4* firstBox = side ? queryBox : listedBox;
        const CollisionVolume* secondVolume = side ? listed : queryVolume;
        const Matrix44* secondTransform = side ? listedTransform : queryTransform;

        firstGatherer->Begin(&firstVolume, &firstTransform, 1, firstBox);
        const uint32_t n1 = firstGatherer->Gather();
        uint32_t groupsOfInput = 0;
        if (n1 != 0)
        {
            const GatheredVolume* items = firstGatherer->output;
            // n1 is not 0 here, so items[0] exists to start the union.
            Aabb united{items[0].box[0], items[0].box[1]};
            for (uint32_t i = 1; i < n1; ++i)
                united = Aabb::Union(united, Aabb{items[i].box[0], items[i].box[1]});
            Vector4 unionBox[2] = {united.minimum, united.maximum};
            Grow(unionBox, margin);
            secondGatherer->Begin(&secondVolume, &secondTransform, 1, unionBox);
            const uint32_t n2 = secondGatherer->Gather();
            const GatheredVolume* heads = secondGatherer->output;

            for (uint32_t h = 0; h < n2; ++h)
            {
                if (budget < kOpenGroupBytes)
                {
                    truncated = true;
                    break;
                }
                CandidateGroup* group = reinterpret_cast<CandidateGroup*>(write);
                group->head = h;
                group->count = 0;
                group->side = side;
                // Opening needed 16 bytes, so at least 4 remain and the first item fits. A count
                // of 0 after the loop therefore means that no item matched, not that room ran out.
                budget -= kGroupBytes;
                Vector4 headBox[2] = {heads[h].box[0], heads[h].box[1]};
                // The margin goes on the head alone, not on the item: with margin 0.1, two boxes
                // pair when their gap on each axis is at most 0.1.
                Grow(headBox, margin);
                for (uint32_t i = 0; i < n1; ++i)
                {
                    if (budget < kItemBytes)
                    {
                        truncated = true;
                        break;
                    }
                    // The head's group picks the row. The head comes from the query on side 0 and
                    // from the listed volume on side 1, so a table with only one of (a, b) and (b,
                    // a) set filters according to which box is larger.
                    if (Filtered(pairFilter, heads[h].volume->group, items[i].volume->group))
                        continue;
                    if (!BoxesOverlap(items[i].box, headBox))
                        continue;
                    group->Items()[group->count++] = i;
                    budget -= kItemBytes;
                    ++pairCount;
                }
                if (group->count == 0)
                {
                    // write has not moved, so the next head overwrites this header and its 12
                    // bytes go back to the budget.
                    budget += kGroupBytes;
                    continue;
                }
                write += CandidateGroup::kHeaderWords + group->count;
                ++groupCount;
                ++groupsOfInput;
            }
        }
        ++cursor;
        if (groupsOfInput != 0 || budget < kOpenGroupBytes)
            break;
    }
    return pairCount;
}

uint32_t VolumeQueryWorkspace::FindContacts()
{
    uint32_t written = 0;
    while (cursor < inputCount && written < contactCapacity)
    {
        const uint32_t before = cursor;
        GatherGroups();
        // The groups must be collided before the next search, which overwrites the gatherer
        // outputs they index. New contacts go behind those of earlier inputs.
        if (groupCount != 0)
            written +=
                CollideGroups(contacts + written, contactCapacity - written, primitiveScratch, groupBuffer,
                              groupCount, margin, secondGatherer->output, firstGatherer->output);
        if (cursor == before)
            break;
    }
    return written;
}

uint32_t VolumeQueryWorkspace::FindContactsWith(const CollisionVolume* volume, const Matrix44* transform,
                                                const CollisionVolume* query, const Matrix44* placed,
                                                float contactMargin)
{
    const CollisionVolume* list[1] = {volume};
    const Matrix44* transforms[1] = {transform};
    inputs = list;
    inputTransforms = transforms;
    inputCount = 1;
    cursor = 0;
    pairFilter = nullptr;
    margin = contactMargin;
    queryVolume = query;
    queryTransform = placed;
    const uint32_t n = FindContacts();
    // list and transforms live in this call's stack frame, so the pointers to them are cleared
    // before returning. The query volume, its transform, the margin and the null filter stay set.
    inputs = nullptr;
    inputTransforms = nullptr;
    inputCount = 0;
    return n;
}
