/*
 * Tracks how far one competitor has got through a challenge, with its per-part and per-primitive
 * state held in one fixed arena. SetUp measures the challenge, cuts the arena into six slices and
 * finds which parts are timed; the const queries then compare the current part with the part count
 * and the split times. The slice accessors give null until a challenge is set, so the queries test
 * for that first.
 */
#include "gamelogic/challenge_participant.h"

#include <cstring>

#include "gamelogic/active_challenge.h"

namespace
{
constexpr uint32_t kSliceAlignment = 16;

uint32_t AlignSlice(uint32_t offset)
{
    return (offset + kSliceAlignment - 1) & ~(kSliceAlignment - 1);
}

// The slices in their order: wait counters, success flags, part times, split times, part-done
// flags, the further part bytes. Each offset is written when out is given.
uint32_t Layout(uint32_t parts, uint32_t primitives, uint16_t* out)
{
    // Traced for 4 parts and 3 primitives: the sizes 6, 3, 32, 32, 4 and 4 give the offsets 0, 16,
    // 32, 64, 96 and 112 and a total of 116.
    const uint64_t sizes[6] = {uint64_t(primitives) * sizeof(int16_t), primitives, uint64_t(parts) * sizeof(int64_t),
                               uint64_t(parts) * sizeof(int64_t),      parts,      parts};
    uint64_t at = 0;
    for (uint32_t i = 0; i < 6; ++i)
    {
        at = AlignSlice(uint32_t(at > UINT32_MAX - kSliceAlignment ? UINT32_MAX - kSliceAlignment : at));
        if (out != nullptr)
            out[i] = uint16_t(at);
        at += sizes[i];
        // UINT32_MAX is larger than the arena, so SetUp turns such a challenge down.
        if (at > UINT32_MAX / 2)
            return UINT32_MAX;
    }
    return uint32_t(at);
}
} // namespace

void ChallengeParticipant::Reset()
{
    challenge = nullptr;
    part = kIdle;
    previousPart = kIdle;
    bestTime = kNoTime;
    startTime = 0;
    lastTimedPart = 0;
    firstTimedPart = kNoTimedPart;
    startTimerPrimitive = -1;
    finished = 1;
    timedOut = 0;
    waitOffset = succeededOffset = partTimesOffset = splitTimesOffset = partDoneOffset = partBytesOffset = 0;
}

uint32_t ChallengeParticipant::ArenaBytesFor(uint32_t parts, uint32_t primitives)
{
    return Layout(parts, primitives, nullptr);
}

bool ChallengeParticipant::SetUp(const ActiveChallenge& owner)
{
    const uint32_t parts = owner.GetPartCount();
    const uint32_t primitives = owner.GetPrimitiveCount();
    if (ArenaBytesFor(parts, primitives) > kArenaBytes)
    {
        Reset();
        return false;
    }
    std::memset(arena, 0, sizeof arena);
    uint16_t offsets[6];
    Layout(parts, primitives, offsets);
    waitOffset = offsets[0];
    succeededOffset = offsets[1];
    partTimesOffset = offsets[2];
    splitTimesOffset = offsets[3];
    partDoneOffset = offsets[4];
    partBytesOffset = offsets[5];
    // Must come before the first SplitTimes() call, which gives null while challenge is unset.
    challenge = &owner;
    // Set up at the root, not finished.
    part = 0;
    previousPart = kIdle;
    finished = 0;
    timedOut = 0;
    // The memset left zeros, and zero would pass for a real split, so unset ones get kNoTime.
    for (uint32_t p = 0; p < parts; ++p)
        SplitTimes()[p] = kNoTime;
    // The timed range: every part that is timed itself or under a timed ancestor.
    lastTimedPart = 0;
    firstTimedPart = kNoTimedPart;
    // The climb by parent ends at a timed part or a negative index. With only part 1 timed and
    // part 2 its child, the range is 1 to 2.
    for (uint32_t p = 0; p < parts; ++p)
    {
        bool timed = false;
        for (int32_t a = int32_t(p); a >= 0 && !timed; a = owner.parts[uint32_t(a)].parent)
            timed = (owner.partFlags[uint32_t(a)] & ActiveChallenge::kTimed) != 0;
        if (!timed)
            continue;
        if (p > lastTimedPart)
            lastTimedPart = p;
        if (p < firstTimedPart)
            firstTimedPart = p;
    }
    startTimerPrimitive = -1;
    for (uint32_t i = 0; i < primitives && startTimerPrimitive < 0; ++i)
    {
        const int32_t type = owner.primitives[i].type;
        const char* category = ChallengePrimitiveRegistry::GetCategory(type);
        const char* name = ChallengePrimitiveRegistry::GetType(type);
        if (category != nullptr && std::strcmp(category, "Primitive") == 0 && std::strcmp(name, "StartTimer") == 0)
            startTimerPrimitive = int32_t(i);
    }
    return true;
}

int64_t ChallengeParticipant::CurrentSplitTime() const
{
    if (challenge == nullptr || part < 0 || uint32_t(part) >= challenge->GetPartCount())
        return kNoTime;
    return SplitTimes()[part];
}

bool ChallengeParticipant::HasFinished() const
{
    // The idle part is -2; without the sign test the cast would make it a huge index that counts
    // as finished.
    return challenge != nullptr && part >= 0 && uint32_t(part) >= challenge->GetPartCount();
}

bool ChallengeParticipant::IsInTimedRange() const
{
    if (challenge == nullptr || part < 0 || uint32_t(part) >= challenge->GetPartCount())
        return false;
    const bool hasTimedPart = firstTimedPart != kNoTimedPart;
    if (hasTimedPart && SplitTimes()[lastTimedPart] != kNoTime)
        return false;
    const bool started = startTimerPrimitive >= 0 && Succeeded()[startTimerPrimitive] != 0;
    // Without a timed part firstTimedPart is 32767, which no part reaches since each takes 18
    // arena bytes or more, so only a succeeded StartTimer counts.
    return uint32_t(part) >= firstTimedPart || started;
}
