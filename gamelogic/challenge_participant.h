#pragma once
// The progress of one competitor, or of one team, through the running challenge's tree of parts:
// the current part, and per primitive and per part the counters, flags and times, sliced out of
// the record's own arena. The slices are kept as offsets, so a copied record stays whole.
#include <cstdint>

class ActiveChallenge;

struct ChallengeParticipant
{
    static constexpr int64_t kNoTime = INT64_MIN;
    static constexpr int32_t kIdle = -2;
    static constexpr uint32_t kArenaBytes = 2048;
    static constexpr uint32_t kNoTimedPart = 32767;
    // A primitive's wait counter below zero: it is finished and never called again.
    static constexpr int16_t kFinishedCounter = -1;

    // Idle: no challenge, no part, times unset.
    void Reset();
    // Cleared and sliced for the challenge; false (and left reset) when its parts and primitives
    // need more than the arena holds.
    bool SetUp(const ActiveChallenge& owner);
    // The arena bytes the slices of a challenge of that size take.
    static uint32_t ArenaBytesFor(uint32_t parts, uint32_t primitives);

    bool IsSetUp() const { return challenge != nullptr; }
    int16_t* WaitCounters() { return Slice<int16_t>(waitOffset); }
    uint8_t* Succeeded() { return Slice<uint8_t>(succeededOffset); }
    int64_t* PartTimes() { return Slice<int64_t>(partTimesOffset); }
    int64_t* SplitTimes() { return Slice<int64_t>(splitTimesOffset); }
    uint8_t* PartDone() { return Slice<uint8_t>(partDoneOffset); }
    uint8_t* PartBytes() { return Slice<uint8_t>(partBytesOffset); }
    const int16_t* WaitCounters() const { return Slice<const int16_t>(waitOffset); }
    const uint8_t* Succeeded() const { return Slice<const uint8_t>(succeededOffset); }
    const int64_t* PartTimes() const { return Slice<const int64_t>(partTimesOffset); }
    const int64_t* SplitTimes() const { return Slice<const int64_t>(splitTimesOffset); }
    const uint8_t* PartDone() const { return Slice<const uint8_t>(partDoneOffset); }

    // The split time of the current part; kNoTime while it has none or no part.
    int64_t CurrentSplitTime() const;
    bool HasFinished() const;
    // Inside the timed range: a part below the count, the last timed part (when there is one)
    // not yet split, and at or after the first timed part unless the StartTimer primitive has
    // succeeded.
    bool IsInTimedRange() const;

    const ActiveChallenge* challenge = nullptr;
    int32_t part = kIdle;
    int32_t previousPart = kIdle;
    int64_t bestTime = kNoTime;
    int64_t startTime = 0;
    // Widened from 16 bits: a definition may hold more parts than that.
    uint32_t lastTimedPart = 0;
    uint32_t firstTimedPart = kNoTimedPart;
    int32_t startTimerPrimitive = -1;
    uint8_t finished = 1;
    uint8_t timedOut = 0;
    uint16_t waitOffset = 0;
    uint16_t succeededOffset = 0;
    uint16_t partTimesOffset = 0;
    uint16_t splitTimesOffset = 0;
    uint16_t partDoneOffset = 0;
    uint16_t partBytesOffset = 0;
    alignas(16) uint8_t arena[kArenaBytes];

private:
    template <class T> T* Slice(uint16_t offset) const
    {
        return challenge != nullptr ? reinterpret_cast<T*>(const_cast<uint8_t*>(arena) + offset) : nullptr;
    }
};
