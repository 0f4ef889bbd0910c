/*
 * Fills fixed-size query lists and supplies small setters, resets and default answers for view
 * models. Both AddPoint methods go through QueryPointList::Append, which writes the next free slot
 * and returns null once the list is full; the reverb task also prepares a result for each point.
 */
#include <bit>
#include <cstring>

#include "ui/viewmodels/query_task.h"
#include "ui/viewmodels/view_model_interfaces.h"

namespace
{
// The largest finite single: nothing has been found nearer yet.
constexpr float kNoDistance = std::bit_cast<float>(0x7F7FFFFFu);

void WritePoint(QueryPoint& point, uint32_t tag, const KoMathVPU::Vector3& position)
{
    point.x = position.x;
    point.y = position.y;
    point.z = position.z;
    point.tag = tag;
    point.nearestDistance = kNoDistance;
}
} // namespace

QueryPoint* QueryPointList::Append(uint32_t tag, const KoMathVPU::Vector3& position)
{
    if (count >= kCapacity)
        return nullptr;
    QueryPoint& point = points[count];
    WritePoint(point, tag, position);
    ++count;
    return &point;
}

QueryPoint* QueryTask::AddPoint(uint32_t tag, const KoMathVPU::Vector3& position)
{
    return list.Append(tag, position);
}

ReverbQueryResult* ReverbQueryTask::AddPoint(uint32_t tag, const KoMathVPU::Vector3& position)
{
    // Both arrays must have room, or a point would be counted without its result.
    if (list.count >= QueryPointList::kCapacity || resultCount >= QueryPointList::kCapacity)
        return nullptr;
    // Can't fail after the check above. Both counts rise together, so results[i] belongs to
    // points[i] as long as they started equal.
    list.Append(tag, position);
    ReverbQueryResult& result = results[resultCount];
    ++resultCount;
    result.material = 0;
    result.nearSurface = 65535;
    result.farSurface = 65535;
    result.hits = 0;
    return &result;
}

TextHandle ChoiceSource::GetChoiceHandle(uint32_t)
{
    return TextHandle{0};
}
TextHandle ChoiceSource::GetChoiceDetailHandle(uint32_t)
{
    return TextHandle{0};
}

void WordHolder::Set(uint32_t value)
{
    word = value;
}

void ViewModelRow::SetValue(uint32_t v)
{
    value = v;
}

bool ViewModelSequence::IsIdle()
{
    // Playing alone is not enough: a sequence with playing set but in another state still counts
    // as idle.
    return !(playing && state == kPlayingState);
}

void ModeRecord::Reset()
{
    word = 0;
}
