/*
 * Shifts the owner's path sideways when something ahead stands in its way. Run first looks for one
 * candidate that blocks the path as it now lies, and only then lets Collect turn the candidates
 * into entries with an offset from the road's line. ChooseAvoidanceOffset tries a row of offsets
 * against those entries, first within a narrow range and then a wide one, and the winner goes to
 * AIPath::ApplyLateralOffset. The passes share the frame context's candidate filter, so each calls
 * BeginFilter before its first NextObstacle.
 */
#include "ai/ai_path_avoidance.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "ai/ai_controller.h"
#include "ai/ai_frame.h"
#include "resource/ai_data.h"

using namespace AIAvoidance;

namespace
{
float AvoidLength3(const KoMathVPU::Vector4& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

// The road node of the path's first point; null when it names none.
const AIRoadNode* AvoidFirstNode(const AIPath& path, const AIData& data)
{
    return path.count > 0 && path.points[0].node >= 0 ? data.Node(uint16_t(path.points[0].node)) : nullptr;
}
} // namespace

float TimeToReach(const AICarSnapshot& own, const AIObstacleCandidate& candidate)
{
    const float rx = candidate.position.x - own.position.x;
    const float ry = candidate.position.y - own.position.y;
    const float rz = candidate.position.z - own.position.z;
    const float distance = std::sqrt(rx * rx + ry * ry + rz * rz);
    // FLT_MAX stands for never reached, here and below when the gap is not closing, so it fails
    // any upper time limit. The negated comparison also catches NaN.
    if (!(distance > 0.0f))
        return FLT_MAX;
    // The relative velocity projected on the line to the candidate, with the own velocity scaled
    // by kOwnSpeedShare first. Sideways motion adds nothing.
    const float closing = ((kOwnSpeedShare * own.velocity.x - candidate.velocity.x) * rx +
                           (kOwnSpeedShare * own.velocity.y - candidate.velocity.y) * ry +
                           (kOwnSpeedShare * own.velocity.z - candidate.velocity.z) * rz) /
                          distance;
    if (!(closing > 0.0f))
        return FLT_MAX;
    // Nearer than kReachMargin the time comes out negative, which still counts as sooner than any
    // positive time.
    return (distance - kReachMargin) / closing;
}

// Works at two strengths: with a null entry only the ahead and time tests run; with an entry the
// candidate must also lie near enough to the road's line. The entry is written only on success.
bool AIPathAvoidance::IsOnPath(const AICarSnapshot& own, const AIObstacleCandidate& candidate,
                               const AIData& data, AIObstacleEntry* entry) const
{
    const float dx = candidate.position.x - own.position.x;
    const float dy = candidate.position.y - own.position.y;
    const float dz = candidate.position.z - own.position.z;
    const float ahead = dx * own.forward.x + dy * own.forward.y + dz * own.forward.z;
    if (!(ahead > kBehindLeast && ahead < kAheadMost))
        return false;
    const float t = TimeToReach(own, candidate);
    if (!(t < (candidate.IsRaceCar() ? kRaceCarTime : kOtherTime)))
        return false;
    if (entry == nullptr)
        return true;
    const AIPath& path = owner->path;
    const float offset = path.LateralOffsetOf(data, candidate.position.x, candidate.position.z);
    const AIRoadNode* node = AvoidFirstNode(path, data);
    const float room = node != nullptr ? node->room : 0.0f;
    // The room is that of the path's first node, even for a candidate further along. Without that
    // node it is 0, and the candidate must lie within its own size of the line.
    if (!(std::fabs(offset) <= room + candidate.size))
        return false;
    *entry = {offset, dx * own.flatHeading[0] + dz * own.flatHeading[1], 0, t, candidate.size};
    return true;
}

uint32_t AIPathAvoidance::Collect(const AICarSnapshot& own, const AIData& data, AIFrameContext& context,
                                  AIObstacleEntry* entries) const
{
    uint32_t count = 0;
    context.BeginFilter(*owner);
    // The list holds 32: what stands further down the candidates than that is left out.
    while (count < kEntries)
    {
        const AIObstacleCandidate* candidate = context.NextObstacle();
        if (candidate == nullptr)
            break;
        // A refused candidate leaves the slot free for the next one. The array must have space for
        // kEntries entries.
        if (IsOnPath(own, *candidate, data, &entries[count]))
            ++count;
    }
    return count;
}

bool AIPathAvoidance::IsObstaclePresent(const AICarSnapshot& own, const AIData& data,
                                        AIFrameContext& context) const
{
    // The entry's content is not used; passing it makes IsOnPath run its sideways test too.
    AIObstacleEntry entry;
    context.BeginFilter(*owner);
    while (const AIObstacleCandidate* candidate = context.NextObstacle())
        if (IsOnPath(own, *candidate, data, &entry))
            return true;
    return false;
}

// On false, `chosen` is left untouched, which lets Run try again with a wider range.
bool ChooseAvoidanceOffset(const AIObstacleEntry* entries, uint32_t count, float current, float ownSize,
                           float width, float& chosen)
{
    bool found = false;
    float bestScore = 0.0f;
    for (uint32_t i = 0; i < kOffsets; ++i)
    {
        // Spreads the trials evenly from -width to +width, both included: a width of 3 runs from
        // -3 to 3. A width of 0 makes them all 0.
        const float o = -width + float(i) * 2.0f * width / float(kOffsets - 1);
        float nearest = FLT_MAX;
        bool refused = false;
        for (uint32_t k = 0; k < count && !refused; ++k)
        {
            const AIObstacleEntry& e = entries[k];
            const float gap = std::fabs(e.offset - o);
            // Half of each size plus the clearance must fit between the centres: sizes of 2 and 4
            // need a gap of 3 plus kClearance.
            if (gap < e.size * 0.5f + ownSize * 0.5f + kClearance)
                refused = true;
            else if (e.timeToReach < kCloseTime && e.offset > std::min(current, o) &&
                     e.offset < std::max(current, o))
                refused = true;
            nearest = std::min(nearest, gap);
        }
        if (refused)
            continue;
        // The lowest score wins: a small shift is cheap, and distance from the nearest obstacle is
        // rewarded up to kGapCredit, so there is no gain in swinging wider than that.
        const float score = std::fabs(o - current) - std::min(nearest, kGapCredit);
        // `found` is needed because the first accepted score may be above the initial 0. On a tie
        // the earlier, more negative offset stays.
        if (!found || score < bestScore)
        {
            found = true;
            bestScore = score;
            chosen = o;
        }
    }
    return found;
}

// Every way out returns 0, so the result does not tell whether the path was moved.
int32_t AIPathAvoidance::Run(const AICarSnapshot& own, const AIData& data, AIFrameContext& context)
{
    AIPath& path = owner->path;
    if (path.count < 2)
        return 0;
    const float ownReach = own.size;
    bool triggered = false;
    context.BeginFilter(*owner);
    while (const AIObstacleCandidate* candidate = context.NextObstacle())
        if (IsOnPath(own, *candidate, data, nullptr) &&
            path.IsBlockedAt(candidate->position.x, candidate->position.z,
                             (candidate->size + ownReach) * 0.5f + kBlockMargin, kBlockLength))
        {
            triggered = true;
            break;
        }
    if (!triggered)
        return 0;
    AIObstacleEntry entries[kEntries];
    const uint32_t count = Collect(own, data, context, entries);
    // This can happen after a trigger: the block test measures from the points as they stand,
    // while Collect measures from the road's line and limits the offset.
    if (count == 0)
        return 0;

    // The length of path that gets the full offset before it fades; it grows with speed between
    // two bounds.
    float blend = std::clamp(kBlendPerSpeed * AvoidLength3(own.velocity), kBlendLeast, kBlendMost);
    const float current = path.LateralOffsetOf(data, own.position.x, own.position.z);
    const float reach = own.size * 0.5f + kBlockMargin;
    const AIRoadNode* node = AvoidFirstNode(path, data);
    const float width = node != nullptr ? node->width : 0.0f;
    const float room = node != nullptr ? node->room : 0.0f;
    // With a width of 5 and a reach of 2 the trials stay within 3. A reach beyond the width gives
    // 0, not a negative range.
    const float narrow = std::max(0.0f, width - reach);
    const float wide = narrow + std::max(0.0f, room - reach);
    float chosen = 0.0f;
    if (!ChooseAvoidanceOffset(entries, count, current, own.size, narrow, chosen))
    {
        if (!ChooseAvoidanceOffset(entries, count, current, own.size, wide, chosen))
            return 0;
        // An offset from the wide range uses this fixed length in place of the one taken from
        // speed.
        blend = kBlendWide;
    }
    // Points already moved are included, and since the offset is taken from the nodes, running
    // this again does not pile one shift on another.
    path.ApplyLateralOffset(data, chosen, blend, true);
    return 0;
}
