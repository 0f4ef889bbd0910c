/*
 * Finds pairs of axis-aligned boxes that overlap, by sorting box ends on x and sweeping them with
 * a y-z test. Prepare binds the endpoint lists to their storage, after which adds, removes and
 * updates edit the lists and may leave them out of order. Generate sorts what needs it, sweeps the
 * moving list against itself and then against the resting list, and keeps the raw pairs in which
 * at least one object was updated. The lists share one index from object to endpoint positions, so
 * an object can be in one list at a time and has to be taken out before it is appended elsewhere.
 */
#include "collision/queries/overlap_generator.h"

#include "collision/queries/scene_object_table.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Both ends of a box carry the same y and z extents, so a minimum endpoint can be tested during
// the sweep without looking up its partner.
SweepEndpoint MakeEndpoint(uint32_t object, float key, const Vector4& minimum, const Vector4& maximum,
                           uint16_t isMax)
{
    return SweepEndpoint{key, minimum.z, -maximum.z, minimum.y, -maximum.y, uint16_t(object), isMax};
}

// Ascending keys; a key that is not a number sorts last, so the order stays a strict weak one
// whatever boxes the commands carried.
bool KeyBefore(const SweepEndpoint& a, const SweepEndpoint& b)
{
    if (std::isnan(a.key))
        return false;
    return std::isnan(b.key) || a.key < b.key;
}

// Swaps each minimum with its negated maximum relative to the endpoint's order, so that Overlaps
// can add lane to lane. A stored z range of 0 to 1 against a new one of 1.5 to 2 gives -1 + 1.5 =
// 0.5, above zero, so the boxes are apart.
Vector4 ActiveInterval(const SweepEndpoint& e)
{
    return Vector4{e.negMaxZ, e.minZ, e.negMaxY, e.minY};
}

// The stored interval plus the endpoint's (minZ, negMaxZ, minY, negMaxY): all four at most zero
// when the y and z ranges overlap or touch.
bool Overlaps(const Vector4& s, const SweepEndpoint& c)
{
    return s.x + c.minZ <= 0.0f && s.y + c.negMaxZ <= 0.0f && s.z + c.minY <= 0.0f && s.w + c.negMaxY <= 0.0f;
}

// A full set drops the object: it then meets no later endpoint, and its own Leave finds nothing to
// remove.
void Join(SweepActiveSet& set, const SweepEndpoint& e)
{
    if (set.count >= set.capacity)
        return;
    set.indexes[set.count] = e.object;
    set.intervals[set.count] = ActiveInterval(e);
    ++set.count;
}

// The last member fills the gap, so members are in no fixed order. An object that is not in the
// set changes nothing.
void Leave(SweepActiveSet& set, uint16_t object)
{
    for (uint32_t i = 0; i < set.count; ++i)
        if (set.indexes[i] == object)
        {
            --set.count;
            set.indexes[i] = set.indexes[set.count];
            set.intervals[i] = set.intervals[set.count];
            return;
        }
}
} // namespace

// ---- SweepList ----

void SweepList::AppendObject(uint32_t object, const Vector4& minimum, const Vector4& maximum)
{
    endpoints[count] = MakeEndpoint(object, minimum.x, minimum, maximum, 0);
    endpoints[count + 1] = MakeEndpoint(object, maximum.x, minimum, maximum, 1);
    index[object].position[0] = uint16_t(count);
    index[object].position[1] = uint16_t(count + 1);
    count += 2;
}

// Overwrites both endpoints in place. The index stays right, but the new keys may break the order
// until the next Sort.
void SweepList::RewriteObject(uint32_t object, const Vector4& minimum, const Vector4& maximum)
{
    endpoints[index[object].position[0]] = MakeEndpoint(object, minimum.x, minimum, maximum, 0);
    endpoints[index[object].position[1]] = MakeEndpoint(object, maximum.x, minimum, maximum, 1);
}

// Fills the hole with the last endpoint and repoints that endpoint's owner, so removal takes
// constant time but breaks the key order. Removing the last endpoint copies it onto itself and
// just shortens the list.
void SweepList::RemoveEndpoint(uint32_t position)
{
    const SweepEndpoint& last = endpoints[count - 1];
    endpoints[position] = last;
    index[last.object].position[last.isMax ? 1 : 0] = uint16_t(position);
    --count;
}

void SweepList::RemoveObject(uint32_t object)
{
    RemoveEndpoint(index[object].position[0]);
    // The position is read again here because the first removal may have moved this endpoint. With
    // the ends at 4 and 5 of 6, removing 4 moves the maximum from 5 to 4 and updates the index to
    // match.
    RemoveEndpoint(index[object].position[1]);
    index[object].position[0] = index[object].position[1] = kNoPosition;
}

// The copies come first, since the removal overwrites the slots they are read from.
void SweepList::TakeObject(uint32_t object, SweepEndpoint* minimum, SweepEndpoint* maximum)
{
    *minimum = endpoints[index[object].position[0]];
    *maximum = endpoints[index[object].position[1]];
    RemoveObject(object);
}

void SweepList::AppendEndpoints(uint32_t object, const SweepEndpoint& minimum, const SweepEndpoint& maximum)
{
    endpoints[count] = minimum;
    endpoints[count + 1] = maximum;
    index[object].position[0] = uint16_t(count);
    index[object].position[1] = uint16_t(count + 1);
    count += 2;
}

// Written at endpoints[count] but not counted, so the next append overwrites it and the next Sort
// writes it again. HasRoomForObject keeps this slot free.
void SweepList::AddSentinel()
{
    endpoints[count] = SweepEndpoint{
        kSentinelKey, -kSentinelKey, -kSentinelKey, -kSentinelKey, -kSentinelKey, kSentinelObject, 1};
}

void SweepList::Reindex()
{
    for (uint32_t p = 0; p < count; ++p)
        index[endpoints[p].object].position[endpoints[p].isMax ? 1 : 0] = uint16_t(p);
}

void SweepList::Sort()
{
    if (endpoints == nullptr)
        return;
    std::sort(endpoints, endpoints + count, KeyBefore);
    AddSentinel();
    // Sorting moved the endpoints, so each object's positions are rebuilt. The walk stops at
    // count, which keeps the sentinel's object number from being used as an index.
    Reindex();
}

// ---- OverlapGenerator ----

OverlapGenerator::OverlapGenerator()
{
    // The steps start as if just released, so the first Prepare configures and a Release before it
    // does nothing.
    prepareStep = 0;
    releaseStep = 2;
    Construct();
}

void OverlapGenerator::Construct()
{
    pairBuffer = pairStorage;
    pairBufferBytes = kPairBufferBytes;
    pairCount = 0;
    // Cleared ahead of Reset, which would otherwise zero the words of a matrix still attached.
    groupPairMatrix = nullptr;
    Reset();
}

bool OverlapGenerator::Prepare(const uint8_t* groups, ko::BitTable* matrix)
{
    // Steps 0 and 1 configure. Step 2 means already prepared: the call succeeds but ignores its
    // arguments, so a new matrix or group table needs a Release first. Higher steps fail.
    if (prepareStep <= 1)
    {
        prepareStep = 1;
        Configure(groups, matrix);
    }
    else if (prepareStep != 2)
        return false;
    prepareStep = 2;
    releaseStep = 0;
    return true;
}

bool OverlapGenerator::Release()
{
    // Mirrors Prepare: the reset runs once, and a repeated call succeeds without touching
    // anything. The reset also zeroes the attached matrix, so the matrix has to outlive this call.
    if (releaseStep <= 1)
    {
        releaseStep = 1;
        Reset();
    }
    else if (releaseStep != 2)
        return false;
    releaseStep = 2;
    prepareStep = 0;
    return true;
}

void OverlapGenerator::Configure(const uint8_t* groups, ko::BitTable* matrix)
{
    groupOf = groups;
    groupPairMatrix = matrix;
    // Reset comes after the matrix is attached, so that it clears that matrix, and before the
    // lists are bound, because it sets their pointers to null. Group bits therefore have to be set
    // after Prepare.
    Reset();
    moving = SweepList{movingEndpoints, endpointIndex, 0, kMovingEndpoints};
    resting = SweepList{restingEndpoints, endpointIndex, 0, kRestingEndpoints};
    extra = SweepList{extraEndpoints, endpointIndex, 0, kExtraEndpoints};
}

void OverlapGenerator::Reset()
{
    // Null endpoints mark the generator as unprepared: HasRoomForObject then refuses adds and
    // FindCandidates returns early.
    for (SweepList* list : {&moving, &resting, &extra})
    {
        list->endpoints = nullptr;
        list->index = nullptr;
        list->count = 0;
    }
    std::memset(candidateBits, 0, sizeof(candidateBits));
    candidateCount = 0;
    std::memset(presentBits, 0, sizeof(presentBits));
    std::memset(flaggedBits, 0, sizeof(flaggedBits));
    presentCount = 0;
    std::memset(changed, 0, sizeof(changed));
    if (groupPairMatrix != nullptr && groupPairMatrix->wordCount != 0)
        std::memset(groupPairMatrix->Words(), 0, groupPairMatrix->wordCount * sizeof(uint32_t));
    pairCount = 0;
    std::memset(listOf, kAbsent, sizeof(listOf));
    std::memset(endpointIndex, 0, sizeof(endpointIndex));
    std::memset(movingEndpoints, 0, sizeof(movingEndpoints));
    std::memset(extraEndpoints, 0, sizeof(extraEndpoints));
    std::memset(restingEndpoints, 0, sizeof(restingEndpoints));
    extraUnsorted = 0;
    restingUnsorted = 0;
}

void OverlapGenerator::ApplyInput(OverlapInput* input)
{
    // Removes run first so that an object removed and added in one input ends up present with its
    // new box. Updates follow the adds because UpdateObject ignores absent objects.
    input->state |= OverlapInput::kReading;
    for (uint32_t i = 0; i < input->removed.count; ++i)
        RemoveObject(input->removed[i]);
    for (uint32_t i = 0; i < input->added.count; ++i)
    {
        const OverlapAddRecord& r = input->added[i];
        AddObject(r.object, r.minimum, r.maximum, r.flags);
    }
    for (uint32_t i = 0; i < input->moved.count; ++i)
    {
        const OverlapUpdateRecord& r = input->moved[i];
        UpdateObject(r.object, r.minimum, r.maximum, r.motion);
    }
    for (uint32_t i = 0; i < input->touched.count; ++i)
        if (input->touched[i] < kObjects)
            SetBit(flaggedBits, input->touched[i]);
    input->state &= ~uint32_t(OverlapInput::kReading);
}

void OverlapGenerator::AddObject(uint32_t object, const Vector4& minimum, const Vector4& maximum,
                                 uint32_t flags)
{
    // Adding an object that is already present is ignored and leaves its box as it was.
    if (object >= kObjects || TestBit(presentBits, object))
        return;
    SweepList* list = nullptr;
    uint8_t which = kAbsent;
    // Moving wins when both flags are set.
    if (flags & kAddMoving)
        list = &moving, which = kMoving;
    else if (flags & kAddResting)
        list = &resting, which = kResting;
    else
        return;
    // A full list keeps the object out rather than write past its storage.
    if (!list->HasRoomForObject())
    {
        ++refusedMoves;
        return;
    }
    list->AppendObject(object, minimum, maximum);
    listOf[object] = which;
    // Only the resting list needs the mark here, since FindCandidates sorts the moving list on
    // each run. The box is stored without fattening and changed is not set, so the new object
    // pairs only with updated ones.
    if (which == kResting)
        restingUnsorted = 1;
    SetBit(presentBits, object);
    ++presentCount;
}

void OverlapGenerator::RemoveObject(uint32_t object)
{
    if (object >= kObjects || !TestBit(presentBits, object))
        return;
    switch (listOf[object])
    {
    case kMoving:
        moving.RemoveObject(object);
        break;
    case kResting:
        resting.RemoveObject(object);
        // The last endpoint was moved into the gap, so the order is lost even though nothing was
        // added.
        restingUnsorted = 1;
        break;
    case kExtra:
        return;
    default:
        break;
    }
    listOf[object] = kAbsent;
    ClearBit(presentBits, object);
    --presentCount;
}

void OverlapGenerator::UpdateObject(uint32_t object, const Vector4& minimum, const Vector4& maximum,
                                    const Vector4& d)
{
    if (object >= kObjects || !TestBit(presentBits, object))
        return;
    // Each side grows by the margin or by the displacement towards it, whichever is larger. A side
    // from 0 to 1 with displacement -0.3 becomes -0.3 to 1.1.
    const Vector4 low{minimum.x + std::min(-kFattening, d.x), minimum.y + std::min(-kFattening, d.y),
                      minimum.z + std::min(-kFattening, d.z), minimum.w + std::min(-kFattening, d.w)};
    const Vector4 high{maximum.x + std::max(kFattening, d.x), maximum.y + std::max(kFattening, d.y),
                       maximum.z + std::max(kFattening, d.z), maximum.w + std::max(kFattening, d.w)};
    switch (listOf[object])
    {
    case kMoving:
        moving.RewriteObject(object, low, high);
        break;
    case kResting:
        if (moving.HasRoomForObject())
        {
            SweepEndpoint a, b;
            // Leaves the resting list before joining the moving one: the index is shared, and
            // appending first would overwrite the positions the removal needs. The old endpoints
            // are dropped because the new box replaces them.
            resting.TakeObject(object, &a, &b);
            moving.AppendObject(object, low, high);
            listOf[object] = kMoving;
        }
        else
        {
            // No room to wake it: it keeps resting with its new box.
            ++refusedMoves;
            resting.RewriteObject(object, low, high);
        }
        restingUnsorted = 1;
        break;
    case kExtra:
        extra.RewriteObject(object, low, high);
        extraUnsorted = 1;
        break;
    default:
        break;
    }
    // Read by the next FindCandidates, which reports pairs with a changed object and keeps that
    // object in the moving list.
    changed[object] = 1;
}

void OverlapGenerator::AddPair(uint32_t first, uint32_t second)
{
    if (pairCount >= kPairCapacity)
    {
        // Runs on over frames and resets, unlike pairCount.
        ++droppedPairs;
        return;
    }
    pairBuffer[pairCount++] = PairIndexes{uint16_t(first), uint16_t(second)};
}

// An object is in the active set while the walk is between its two ends, so x overlap is already
// given and only y and z are tested. Testing before joining keeps an object from meeting itself
// and yields each pair once, from the endpoint that comes later.
void OverlapGenerator::SelfSweep(const SweepList& list, SweepActiveSet& active)
{
    for (uint32_t p = 0; p < list.count; ++p)
    {
        const SweepEndpoint& e = list.endpoints[p];
        if (e.isMax)
        {
            Leave(active, e.object);
            continue;
        }
        for (uint32_t i = 0; i < active.count; ++i)
            if (Overlaps(active.intervals[i], e))
                AddPair(e.object, active.indexes[i]);
        Join(active, e);
    }
}

namespace
{
// The merge sweep of two sorted endpoint lists: a minimum endpoint meets the other list's active
// set, then joins its own. add(object, active object) takes each pair and returns false to stop.
template <class Add>
void MergeLists(const SweepList& first, const SweepList& second, SweepActiveSet& a, SweepActiveSet& b,
                Add&& add)
{
    uint32_t i = 0, j = 0;
    // Each side stops the walk when it runs out: the other's active set then meets nothing new.
    while (i < first.count && j < second.count)
    {
        const SweepEndpoint& m = first.endpoints[i];
        const SweepEndpoint& r = second.endpoints[j];
        // Ties decide whether boxes that touch on x pair up. A first-list box ending at 2 is still
        // active when a second-list box starts at 2, so they pair; a second-list box ending at 3
        // leaves before a first-list box starting at 3, so they do not.
        if (r.key > m.key)
        {
            if (m.isMax)
                Leave(a, m.object);
            else
            {
                for (uint32_t k = 0; k < b.count; ++k)
                    if (Overlaps(b.intervals[k], m) && !add(m.object, b.indexes[k]))
                        return;
                Join(a, m);
            }
            ++i;
        }
        else
        {
            // Equal keys: the second list's endpoint first.
            if (r.isMax)
                Leave(b, r.object);
            else
            {
                for (uint32_t k = 0; k < a.count; ++k)
                    if (Overlaps(a.intervals[k], r) && !add(r.object, a.indexes[k]))
                        return;
                Join(b, r);
            }
            ++j;
        }
    }
}
} // namespace

void OverlapGenerator::MergeSweep(SweepActiveSet& a, SweepActiveSet& b)
{
    // The callback returns true even when the buffer is full, so the sweep runs to its end and
    // AddPair counts what was dropped.
    MergeLists(moving, resting, a, b,
               [this](uint32_t first, uint32_t second)
               {
                   AddPair(first, second);
                   return true;
               });
}

bool OverlapGenerator::SweepMergeInto(const SweepList& first, const SweepList& second, PairIndexList& pairs,
                                      SweepActiveSet& a, SweepActiveSet& b)
{
    // Becomes true only when a further pair turns up: two pairs in a list of capacity two still
    // return true. Pairs are appended after those already counted, and the active sets may keep
    // members on return.
    bool full = false;
    MergeLists(first, second, a, b,
               [&](uint32_t one, uint32_t other)
               {
                   if (pairs.count >= pairs.capacity)
                   {
                       full = true;
                       return false;
                   }
                   pairs.pairs[pairs.count++] = PairIndexes{uint16_t(one), uint16_t(other)};
                   return true;
               });
    return !full;
}

void OverlapGenerator::RemoveCandidate(uint32_t i)
{
    if (i >= candidateCount)
        return;
    const uint32_t last = --candidateCount;
    candidates[i] = candidates[last];
    if (TestBit(candidateBits, last))
        SetBit(candidateBits, i);
    else
        ClearBit(candidateBits, i);
}

uint8_t OverlapGenerator::GroupFlag(uint32_t a, uint32_t b) const
{
    if (groupOf == nullptr || groupPairMatrix == nullptr)
        return 0;
    // One row per group of a and one column per group of b, so the argument order matters. With 24
    // columns, groups 2 and 3 give bit 51, which is bit 19 of word 1.
    const uint32_t bit = groupPairMatrix->columns * groupOf[a] + groupOf[b];
    // Groups outside the matrix are never excluded.
    if (bit >= groupPairMatrix->wordCount * 32u)
        return 0;
    return (groupPairMatrix->Words()[bit >> 5] >> (bit & 31) & 1u) != 0 ? 1 : 0;
}

void OverlapGenerator::FindCandidates(const SceneObjectTable* table)
{
    if (moving.endpoints == nullptr || resting.endpoints == nullptr || extra.endpoints == nullptr)
        return;
    moving.Sort();
    if (extraUnsorted)
    {
        extra.Sort();
        extraUnsorted = 0;
    }
    if (restingUnsorted)
    {
        resting.Sort();
        restingUnsorted = 0;
    }

    pairCount = 0;
    SweepActiveSet a{movingActiveIndexes, movingActiveIntervals, kMovingObjects, 0};
    SweepActiveSet b{restingActiveIndexes, restingActiveIntervals, kRestingObjects, 0};
    SelfSweep(moving, a);
    // A box whose maximum sorts before its minimum joins after its Leave and stays active, so the
    // set is emptied before it is used again.
    a.count = 0;
    MergeSweep(a, b);

    candidateCount = 0;
    for (uint32_t p = 0; p < pairCount; ++p)
    {
        const uint32_t x = pairBuffer[p].first;
        const uint32_t y = pairBuffer[p].second;
        // Two objects without an update are not reported, even if both are still in the moving
        // list.
        if (!changed[x] && !changed[y])
            continue;
        // Stops at 1023, one below the array size. Later pairs are left out in sweep order.
        if (candidateCount + 1 >= kCandidates)
            break;
        // Overlap objects past the record table have no motion of their own.
        const SceneVolumeRecord* rx = table != nullptr ? table->GetRecord(x) : nullptr;
        const SceneVolumeRecord* ry = table != nullptr ? table->GetRecord(y) : nullptr;
        const Vector4 mx = rx != nullptr ? rx->motion : Vector4{0.0f, 0.0f, 0.0f, 0.0f};
        const Vector4 my = ry != nullptr ? ry->motion : Vector4{0.0f, 0.0f, 0.0f, 0.0f};
        const float dx = mx.x - my.x, dy = mx.y - my.y, dz = mx.z - my.z;
        // The numbers are stored smaller first, while the group lookup takes them in the order the
        // sweep found them.
        candidates[candidateCount++] = OverlapCandidate{uint16_t(std::min(x, y)), uint16_t(std::max(x, y)),
                                                        dx * dx + dy * dy + dz * dz, GroupFlag(x, y)};
    }

    // Runs after the sweeps, so an object without an update is still swept as moving once more
    // before it rests. The walk goes by object number because TakeObject reorders the endpoints.
    for (uint32_t object = 0; object < kObjects; ++object)
    {
        if (listOf[object] != kMoving || changed[object])
            continue;
        if (!resting.HasRoomForObject())
        {
            // The object stays moving and is tried, and counted, again on the next run if it still
            // has no update.
            ++refusedMoves;
            continue;
        }
        SweepEndpoint lo, hi;
        moving.TakeObject(object, &lo, &hi);
        // The endpoints are carried over as they are, including any fattening. The resting list
        // stays out of order until the next run sorts it.
        resting.AppendEndpoints(object, lo, hi);
        listOf[object] = kResting;
        restingUnsorted = 1;
    }

    // Cleared only now, as both the pair filter and the resting pass above read it.
    std::memset(changed, 0, sizeof(changed));
    std::memset(candidateBits, 0, sizeof(candidateBits));
}

void OverlapGenerator::Generate(OverlapPairList* pairs, const SceneObjectTable* table)
{
    pairs->state |= OverlapPairList::kBusy;
    FindCandidates(table);
    // Appends after whatever the caller's list already holds. Candidates that do not fit stay in
    // the candidate array.
    for (uint32_t i = 0; i < candidateCount && pairs->count < pairs->capacity; ++i)
    {
        const OverlapCandidate& c = candidates[i];
        pairs->records[pairs->count++] = OverlapPair{c.a, c.b, c.relativeMotionSq, c.groupFlag};
    }
    pairs->state &= ~uint32_t(OverlapPairList::kBusy);
}
