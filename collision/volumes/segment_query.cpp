/*
 * Tests one segment against a list of collision volumes, using a single caller-supplied block for
 * the query and all its arrays. Begin sets the inputs, then a Find call picks the mode and result
 * limit and drives Run. Run feeds inputs one at a time, expands aggregates through a stack into
 * candidates, and tests those. Progress lives in the members, so a run that stops at its limit can
 * be continued by another.
 */
#include "collision/volumes/segment_query.h"

#include <new>

namespace
{
// Rounds up to a multiple of 16: 16 stays 16, and 17 becomes 32.
constexpr uint32_t RoundTo16(uint32_t n)
{
    return (n + 15u) & ~15u;
}

// Entries and results point at their own transform copy, so a copy re-points it.
void FillEntry(GatheredVolume& entry, const CollisionVolume* volume, const Matrix44* transform, uint32_t tag,
               uint8_t flag)
{
    // A null transform is kept as null, and transformCopy is then left with its old contents. The
    // box is not set here.
    entry.volume = volume;
    if (transform != nullptr)
    {
        entry.transformCopy = *transform;
        entry.transform = &entry.transformCopy;
    }
    else
        entry.transform = nullptr;
    entry.tag = tag;
    entry.flag = flag;
}

void CopyEntry(GatheredVolume& to, const GatheredVolume& from)
{
    // Passing from.transform makes FillEntry copy the matrix and point `to` at its own copy. The
    // box has to be carried over separately.
    FillEntry(to, from.volume, from.transform, from.tag, from.flag);
    to.box[0] = from.box[0];
    to.box[1] = from.box[1];
}

void CopyResult(SegmentQueryResult& to, const SegmentQueryResult& from)
{
    to.hit = from.hit;
    to.volume = from.volume;
    to.transformCopy = from.transformCopy;
    // Copying the pointer itself would leave `to` depending on the life of `from`.
    to.transform = from.transform != nullptr ? &to.transformCopy : nullptr;
    to.tag = from.tag;
}

// The most results one run collects in FindNearestOverRuns.
constexpr uint32_t kOverRunsLimit = 5;
} // namespace

ko::core::MemoryRequirements SegmentQuery::GetMemoryRequirements(uint32_t aggregateCapacity,
                                                                 uint32_t resultCapacity)
{
    // Candidates, transient volumes and results share one capacity, so each unit of it costs one
    // of each. This sum must cover what Layout hands out.
    const uint32_t perResult = sizeof(GatheredVolume) + sizeof(CollisionVolume) + sizeof(SegmentQueryResult);
    ko::core::MemoryRequirements r;
    r.Set(RoundTo16(sizeof(SegmentQuery)) + sizeof(GatheredVolume) * aggregateCapacity + perResult * resultCapacity +
              kWorkspaceBytes,
          16);
    return r;
}

// Carves the block up in the order stack, candidates, transient volumes, results, workspace. The
// offsets start after the rounded size of the query itself. An array added or resized here needs
// the same change in GetMemoryRequirements.
void SegmentQuery::Layout(uint32_t aggregateCapacity, uint32_t candidateCap, uint32_t resultCap)
{
    uint8_t* cursorBytes = reinterpret_cast<uint8_t*>(this) + RoundTo16(sizeof(SegmentQuery));
    stack = reinterpret_cast<GatheredVolume*>(cursorBytes);
    stackCapacity = aggregateCapacity;
    cursorBytes += sizeof(GatheredVolume) * aggregateCapacity;
    candidates = reinterpret_cast<GatheredVolume*>(cursorBytes);
    candidateCapacity = candidateCap;
    cursorBytes += sizeof(GatheredVolume) * candidateCap;
    transientVolumes = reinterpret_cast<CollisionVolume*>(cursorBytes);
    transientCapacity = resultCap;
    cursorBytes += sizeof(CollisionVolume) * resultCap;
    results = reinterpret_cast<SegmentQueryResult*>(cursorBytes);
    resultCapacity = resultCap;
    cursorBytes += sizeof(SegmentQueryResult) * resultCap;
    workspace = cursorBytes;
}

// The block must have the size and 16-byte alignment that GetMemoryRequirements gives for the same
// capacities. The query lives inside it, so the block must outlast the query. Null in gives null
// out.
SegmentQuery* SegmentQuery::Create(void* block, uint32_t aggregateCapacity, uint32_t capacity)
{
    if (block == nullptr)
        return nullptr;
    auto* query = new (block) SegmentQuery{};
    query->Layout(aggregateCapacity, capacity, capacity);
    return query;
}

// Only the pointers to the input and transform arrays are kept, so both must stay valid until the
// last run. The segment's ends are copied. `transforms` may be null, meaning that no input has
// one. Call this before each new search, since the Find calls do not rewind the cursor.
void SegmentQuery::Begin(const CollisionVolume* const* inputList, const Matrix44* const* transforms,
                         uint32_t count, const Vector4& segmentStart, const Vector4& segmentEnd, float sweep)
{
    inputs = inputList;
    inputTransforms = transforms;
    inputCount = count;
    cursor = 0;
    stackCount = 0;
    candidateCount = 0;
    transientCount = 0;
    current.volume = nullptr;
    current.transform = nullptr;
    resume[0] = resume[1] = 0;
    resultCount = 0;
    start = segmentStart;
    end = segmentEnd;
    inflate = sweep;
    nearestFraction = 1.0f;
    mode = 0;
    currentTag = 0;
    currentFlag = 0;
}

bool SegmentQuery::PushCandidate(const CollisionVolume* volume, const Matrix44* transform, uint32_t tag, uint8_t flag)
{
    if (candidateCount >= candidateCapacity)
        return false;
    FillEntry(candidates[candidateCount++], volume, transform, tag, flag);
    return true;
}

// Aggregates go to the stack to be expanded, everything else straight to the candidates. False
// means the array concerned was full and the volume was not added.
bool SegmentQuery::AddVolume(const CollisionVolume* volume, const Matrix44* transform, uint32_t tag, uint8_t flag)
{
    if (volume->GetTypeId() != kVolumeTypeAggregate)
        return PushCandidate(volume, transform, tag, flag);
    if (stackCount >= stackCapacity)
        return false;
    FillEntry(stack[stackCount++], volume, transform, tag, flag);
    return true;
}

// A disabled volume, or one whose type has no segment test, counts as a miss.
bool SegmentQuery::TestVolume(const CollisionVolume* volume, const Vector4& from, const Vector4& to,
                              const Matrix44* transform, SegmentHit* hit, float sweep)
{
    if ((volume->flags & CollisionVolume::kEnabled) == 0 || volume->type == nullptr ||
        volume->type->IntersectSegment == nullptr)
        return false;
    return volume->type->IntersectSegment(volume, from, to, transform, hit, sweep);
}

// Work can be left in four places: unread inputs, the entry being expanded, the stack and the
// candidates. All must be empty.
bool SegmentQuery::IsFinished() const
{
    return cursor == inputCount && current.volume == nullptr && stackCount == 0 && candidateCount == 0;
}

uint32_t SegmentQuery::Run()
{
    // Results and transient volumes start afresh on each run, while the cursor, stack, candidates
    // and current entry carry over. Callers must therefore take what they need from the results
    // before running again.
    resultCount = 0;
    transientCount = 0;
    currentTag = 0;
    currentFlag = 0;
    for (;;)
    {
        if (resultCount >= resultLimit || IsFinished())
            return resultCount;

        // Feed and expand until an array fills or nothing is left to feed.
        bool stopped = false;
        for (;;)
        {
            // The next input is read only when nothing is left to expand, so an aggregate is
            // worked through before the following input is fed.
            if (current.volume == nullptr && stackCount == 0)
            {
                bool fed = false;
                while (cursor < inputCount)
                {
                    const CollisionVolume* input = inputs[cursor];
                    if ((input->flags & CollisionVolume::kEnabled) == 0)
                    {
                        ++cursor;
                        continue;
                    }
                    // A full candidate array pauses the feeding rather than dropping the input;
                    // it goes on once the candidates have been tested.
                    if (input->GetTypeId() != kVolumeTypeAggregate && candidateCount >= candidateCapacity &&
                        candidateCount != 0)
                    {
                        stopped = true;
                        break;
                    }
                    const Matrix44* transform = inputTransforms != nullptr ? inputTransforms[cursor] : nullptr;
                    AddVolume(input, transform, 0, 0);
                    ++cursor;
                    fed = true;
                    break;
                }
                if (stopped || !fed)
                    break;
            }
            if (current.volume == nullptr)
            {
                // The input was not an aggregate and is already a candidate, so the loop goes back
                // for the next one.
                if (stackCount == 0)
                    continue;
                // The entry is copied out because the expansion may push children over the slot
                // just freed.
                CopyEntry(current, stack[--stackCount]);
            }
            currentTag = current.tag;
            currentFlag = current.flag;
            if (current.volume->GetTypeId() == kVolumeTypeAggregate)
            {
                Matrix44 combined;
                const Matrix44* childTransform = &current.volume->transform;
                if (current.transform != nullptr)
                {
                    // The aggregate's own transform is combined with the one it was placed by, so
                    // that nested aggregates accumulate theirs. Without an outer transform its own
                    // is used directly.
                    combined = CombineTransforms(current.volume->transform, *current.transform);
                    childTransform = &combined;
                }
                AggregateContents* contents = current.volume->GetAggregateContents();
                // A nonzero return means the aggregate is done. Zero keeps current and resume as
                // they are, so the same aggregate is taken up again once the candidates have been
                // tested.
                if (contents == nullptr || contents->GatherLineHits(this, childTransform) != 0)
                {
                    resume[0] = resume[1] = 0;
                    current.volume = nullptr;
                    continue;
                }
                stopped = true;
                break;
            }
            if (PushCandidate(current.volume, current.transform, current.tag, current.flag))
            {
                current.volume = nullptr;
                continue;
            }
            // The candidates are full. The entry stays in current and is pushed again after the
            // testing below.
            stopped = true;
            break;
        }
        // An expansion that stopped without leaving anything to test would stop the same way
        // again: give up on that entry so the query always finishes.
        if (stopped && candidateCount == 0 && current.volume != nullptr)
        {
            resume[0] = resume[1] = 0;
            current.volume = nullptr;
        }

        // Test last in, first out.
        while (candidateCount > 0 && resultCount < resultLimit)
        {
            const GatheredVolume& c = candidates[--candidateCount];
            // The hit is written straight into the next free slot. A miss leaves resultCount
            // alone, so the slot is used again.
            SegmentQueryResult& r = results[resultCount];
            if (!TestVolume(c.volume, start, end, c.transform, &r.hit, inflate))
                continue;
            if (mode != 0 && r.hit.fraction < nearestFraction)
                nearestFraction = r.hit.fraction;
            r.hit.volume = cursor > 0 ? inputs[cursor - 1] : nullptr;
            r.volume = c.volume;
            // The candidate's slot can be refilled by a later expansion, so the result takes its
            // own copy of the matrix and points at that.
            r.transformCopy = c.transform != nullptr ? c.transformCopy : Matrix44{};
            r.transform = c.transform != nullptr ? &r.transformCopy : nullptr;
            r.tag = c.tag;
            ++resultCount;
        }
    }
}

uint32_t SegmentQuery::FindAll()
{
    mode = 0;
    resultLimit = resultCapacity;
    return Run();
}

// The result lies in the query's own array and is overwritten by the next run.
SegmentQueryResult* SegmentQuery::FindNearest()
{
    mode = 1;
    resultLimit = 1;
    return Run() != 0 ? results : nullptr;
}

SegmentQueryResult* SegmentQuery::FindNearestOverRuns()
{
    mode = 2;
    resultLimit = resultCapacity < kOverRunsLimit ? resultCapacity : kOverRunsLimit;
    // With a limit of zero Run would return at once with its work undone, and the loop below would
    // never end.
    if (resultLimit == 0)
        return nullptr;
    SegmentQueryResult best;
    bool found = false;
    do
    {
        const uint32_t n = Run();
        // Each run reuses the results array, so the best hit is kept outside it. The strict
        // comparison keeps the earlier of two equal hits: fractions 0.6, 0.2, 0.2 leave the first
        // 0.2.
        for (uint32_t i = 0; i < n; ++i)
            if (!found || results[i].hit.fraction < best.hit.fraction)
            {
                CopyResult(best, results[i]);
                found = true;
            }
    } while (!IsFinished());
    if (!found)
    {
        resultCount = 0;
        return nullptr;
    }
    // best is a local, so copying it back also points the transform at the matrix in results[0],
    // which outlives this call.
    CopyResult(results[0], best);
    resultCount = 1;
    return results;
}
