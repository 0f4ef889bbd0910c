#pragma once
// The feedback sequences of busts, takedowns and heavy crashes: the bust-and-wreck sequence set
// the scripts choose, the choice of a sequence by the reason of the bust and the strike count,
// the crash sequences of hard stops, the telemetry event each choice reports, and the feedback
// triggers (the return trigger hands control back to the player). Main thread only.
#include <cstddef>
#include <cstdint>

#include "platform/ptr32.h"

class BustingManager;
struct GameLogicModuleData;

// A list of sequence ids as the set's data holds it.
struct SequenceIdList
{
    Ptr32<const uint32_t> ids;
    uint32_t count;
    uint32_t capacity;
};
static_assert(sizeof(SequenceIdList) == 12);

// The victim's view of a bust or crash.
struct VictimSequenceRecord
{
    uint8_t header[32];
    SequenceIdList bustByCop;
    SequenceIdList emp;
    SequenceIdList traffic;
    SequenceIdList world;
    SequenceIdList heliSpike;
    SequenceIdList spike;
    SequenceIdList standing;
    SequenceIdList takedownByRacer;
};
static_assert(offsetof(VictimSequenceRecord, bustByCop) == 32 && offsetof(VictimSequenceRecord, emp) == 44 &&
              offsetof(VictimSequenceRecord, traffic) == 56 && offsetof(VictimSequenceRecord, world) == 68 &&
              offsetof(VictimSequenceRecord, heliSpike) == 80 && offsetof(VictimSequenceRecord, spike) == 92 &&
              offsetof(VictimSequenceRecord, standing) == 104 &&
              offsetof(VictimSequenceRecord, takedownByRacer) == 116);

// The set's root: the onlookers' lists and the victim's record.
struct BustWreckSequenceSet
{
    uint8_t header[32];
    SequenceIdList copWreck;
    SequenceIdList emp;
    Ptr32<const VictimSequenceRecord> victim;
    SequenceIdList heliSpike;
    SequenceIdList takedown;
    SequenceIdList spike;
    SequenceIdList standing;
};
static_assert(offsetof(BustWreckSequenceSet, copWreck) == 32 && offsetof(BustWreckSequenceSet, emp) == 44 &&
              offsetof(BustWreckSequenceSet, victim) == 56 && offsetof(BustWreckSequenceSet, heliSpike) == 60 &&
              offsetof(BustWreckSequenceSet, takedown) == 72 && offsetof(BustWreckSequenceSet, spike) == 84 &&
              offsetof(BustWreckSequenceSet, standing) == 96);

namespace BustSequences
{
constexpr uint32_t kResultsRecord = 590928;
constexpr uint32_t kRecordType = 13;
constexpr uint32_t kTrafficCrash = 697110;
constexpr uint32_t kWorldCrash = 697135;
constexpr float kStandingSpeed = 40.0f;
// The wreck causes of a car.
constexpr int32_t kCauseEmp = 3;
constexpr int32_t kCauseSpike = 4;
constexpr int32_t kCauseHeliSpike = 5;
// Telemetry kinds.
constexpr uint32_t kTelemetryCrash = 25;
constexpr uint32_t kTelemetryVictim = 26;
constexpr uint32_t kTelemetryLostCar = 27;
constexpr uint32_t kTelemetryObserver = 32;
// Every feedback slot but slot 4 is stopped for a crash.
constexpr uint32_t kCrashStopMask = ~(1u << 4);

// The id at the index of a list; 0 (no sequence) for an empty or missing list.
uint32_t EntryOf(const SequenceIdList& list, int32_t index);
// The loaded set, null while none is there.
const BustWreckSequenceSet* GetSet(const BustingManager& busting);

uint32_t ChooseVictimSequence(BustingManager& busting, int32_t aggressor, int32_t victim);
uint32_t ChooseObserverSequence(BustingManager& busting, int32_t aggressor, int32_t victim);
uint32_t ChooseCrashSequence(BustingManager& busting, int32_t c, bool world);
void StartCrashSequence(BustingManager& busting, uint32_t id, int32_t c);
bool IsTriggerActive(const GameLogicModuleData* module, uint32_t id);
bool IsReturnTriggerActive(const BustingManager& busting);
bool IsCrashSequencePlaying(const BustingManager& busting);
// The script's request of a set: false while another number is asked for or loads, true once
// when the requested set has come in.
bool SetBustWreckSequences(BustingManager& busting, uint32_t number);
// The field of the results record's mode record; 0 for a missing record or field.
uint32_t GetResultsSequence(const BustingManager& busting, const char* mode, const char* field);
} // namespace BustSequences
