/*
 * Picks the feedback sequence for a bust, takedown or crash and reports each choice by telemetry.
 * A script polls SetBustWreckSequences until the set is loaded; the choosers then go from
 * competitor to car to wreck cause, take one id list from that set, send the event and return an
 * id, where 0 means no sequence. StartCrashSequence plays a crash id in the main slot, and
 * IsCrashSequencePlaying recognises it there later. The loaded set and the strike counts live in
 * BustingManager, so the functions here keep no state of their own.
 */
#include "gamelogic/pursuit/bust_sequence.h"

#include <cmath>
#include <cstring>

#include "app/modules/manager_call_log.h"
#include "app/modules/module_directory.h"
#include "core/text/bounded_print.h"
#include "core/text/crc.h"
#include "gamelogic/game_logic_messages.h"
#include "gamelogic/game_logic_module.h"
#include "gamelogic/module_interfaces.h"
#include "gamelogic/pursuit/busting_manager.h"
#include "gamelogic/pursuit/pursuit_world.h"
#include "gamelogic/pursuit/role_world.h"
#include "gamelogic/pursuit/feedback_sequences.h"
#include "network/network_module.h"
#include "network/telemetry_event.h"
#include "resource/vastrel_definition.h"

namespace bust_sequence_detail
{
// Metres per second in one mile per hour. Speeds are divided by it, so the standing limit of 40
// mph is about 17.9 m/s.
constexpr float kSequenceMilesPerHour = 0.44704f;

const NetworkModuleState* SequenceNetwork()
{
    return static_cast<const NetworkModuleState*>(GetModuleDirectory().GetInboxSlot(InboxSlot::NetworkHandle));
}


// Yields -1 for a null module or a competitor that is not active; the helpers below accept that
// value as "no car".
int32_t SequenceCarOf(const GameLogicModuleData* module, int32_t c)
{
    const Competitor* record = module != nullptr ? module->competitors.GetActive(c) : nullptr;
    return record != nullptr ? record->car : -1;
}

bool SequenceCarActive(int32_t car)
{
    // The -1 test has to come first, as it keeps ReadCar from being asked for a car that does not
    // exist.
    return car != -1 && PursuitWorld::ReadCar(car).active != 0;
}

// The car is active and wrecked: its wreck cause, else 0.
int32_t SequenceWreckCause(int32_t car)
{
    // The whole && expression is the condition of the ?:. The 0 matches none of the three cause
    // constants, so a car that is not wrecked falls through the cause tests of the choosers.
    return SequenceCarActive(car) && RoleWorld::IsCarCrashed(car) ? RoleWorld::GetWreckCause(car) : 0;
}

// Uses all three axes, so a falling car counts as moving. No car gives 0, which would pass as
// standing; the choosers therefore test SequenceCarActive before comparing the speed.
float SequenceSpeedMph(int32_t car)
{
    if (car == -1)
        return 0.0f;
    const KoMathVPU::Vector4 v = PursuitWorld::ReadCar(car).velocity;
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z) / kSequenceMilesPerHour;
}

// The event definition's id word; 0 without an event.
int32_t SequenceEventId(const GameLogicModuleData* module)
{
    const uint8_t* data = module != nullptr ? module->eventData.currentEvent.GetData() : nullptr;
    int32_t id = 0;
    // The id is the first word of the event data. The size test covers data too short to hold it,
    // and memcpy avoids any demand on alignment.
    if (data != nullptr && module->eventData.currentEvent.GetBytes() >= sizeof id)
        std::memcpy(&id, data, sizeof id);
    return id;
}

// Works without a car too: position and vehicle id are then sent as zeros, so a choice is reported
// even when the competitor has no car.
void SendSequenceTelemetry(const GameLogicModuleData* module, uint32_t kind, int32_t car, const char* why)
{
    const NetworkModuleState* network = SequenceNetwork();
    TelemetryEvent event = TelemetryEvent::Create(kind, network);
    event.AddIntParameter("evid", SequenceEventId(module));
    const KoMathVPU::Vector4 p = car != -1 ? PursuitWorld::ReadCar(car).transform.rows[3] : KoMathVPU::Vector4{};
    char position[48];
    // The casts cut off the fraction, so (12.9, -3.7, 50.2) is sent as "12.-3.50". Three
    // full-length int32 values with two dots and the terminator need 36 bytes, which fit the 48.
    FormatToBuffer(position, sizeof position, "%d.%d.%d", int32_t(p.x), int32_t(p.y), int32_t(p.z));
    event.AddStringParameter("posn", position);
    event.AddIntParameter("vhid", car != -1 ? int32_t(RaceCarInterface::GetVehicleId(car)) : 0);
    event.AddStringParameter("why1", why);
    ManagerCallLog::Record("Telemetry", why, kind);
    event.Send(network, FindNetworkInput());
}

const VictimSequenceRecord* SequenceVictimRecord(const BustWreckSequenceSet* set)
{
    return set != nullptr ? set->victim.Get() : nullptr;
}

const SequenceIdList* SequenceVictimList(const BustWreckSequenceSet* set, const SequenceIdList VictimSequenceRecord::*list)
{
    const VictimSequenceRecord* v = SequenceVictimRecord(set);
    // The parentheses are needed, since & binds tighter than ->*. The result points into the set's
    // data and is valid only as long as that data is.
    return v != nullptr ? &(v->*list) : nullptr;
}
} // namespace bust_sequence_detail
using namespace bust_sequence_detail;

namespace BustSequences
{
uint32_t EntryOf(const SequenceIdList& list, int32_t index)
{
    // An empty list plays no sequence, and an index past its end plays the last entry.
    if (list.count == 0 || !list.ids)
        return 0;
    // Negative values must be raised first: cast to unsigned, -1 would become huge and select the
    // last entry instead of the first. With three entries, -1 gives entry 0 and 7 gives entry 2.
    if (index < 0)
        index = 0;
    if (uint32_t(index) >= list.count)
        index = int32_t(list.count - 1);
    return list.ids.Get()[index];
}

const BustWreckSequenceSet* GetSet(const BustingManager& busting)
{
    // Too few bytes means that no complete set is there. Callers treat the null as "no lists" and
    // end up with sequence 0.
    if (busting.sequenceSet.GetBytes() < sizeof(BustWreckSequenceSet))
        return nullptr;
    return reinterpret_cast<const BustWreckSequenceSet*>(busting.sequenceSet.GetData());
}

uint32_t ChooseVictimSequence(BustingManager& busting, int32_t aggressor, int32_t victim)
{
    const GameLogicModuleData* module = busting.module;
    const BustWreckSequenceSet* set = GetSet(busting);
    const int32_t car = SequenceCarOf(module, victim);
    const int32_t cause = SequenceWreckCause(car);
    const CompetitorsManager* competitors = module != nullptr ? &module->competitors : nullptr;
    const bool victimCop = competitors != nullptr && competitors->IsCop(victim);
    const bool aggressorCop = competitors != nullptr && competitors->IsCop(aggressor);
    const char* why = "Busted";
    const SequenceIdList* list = nullptr;
    // A wreck cause outranks everything else, then comes a racer standing when a cop busts it,
    // then the kind of aggressor. A racer at 10 m/s (22 mph) counts as standing, one at 20 m/s (45
    // mph) does not. The comma joins both assignments into the single statement of each branch.
    if (cause == kCauseEmp)
        why = "EMP", list = SequenceVictimList(set, &VictimSequenceRecord::emp);
    else if (cause == kCauseSpike)
        why = "Spike", list = SequenceVictimList(set, &VictimSequenceRecord::spike);
    else if (cause == kCauseHeliSpike)
        why = "HeliSpk", list = SequenceVictimList(set, &VictimSequenceRecord::heliSpike);
    else if (!victimCop && aggressorCop && SequenceCarActive(car) && SequenceSpeedMph(car) < kStandingSpeed)
        why = "Static", list = SequenceVictimList(set, &VictimSequenceRecord::standing);
    else if (aggressorCop)
        list = SequenceVictimList(set, &VictimSequenceRecord::bustByCop);
    else
        list = SequenceVictimList(set, &VictimSequenceRecord::takedownByRacer);
    SendSequenceTelemetry(module, kTelemetryVictim, car, why);
    // The victim's view takes the first entry whatever the strike count. The event has been sent
    // by now, even if there is no set and the result is 0.
    return list != nullptr ? EntryOf(*list, 0) : 0;
}

uint32_t ChooseObserverSequence(BustingManager& busting, int32_t aggressor, int32_t victim)
{
    const GameLogicModuleData* module = busting.module;
    const BustWreckSequenceSet* set = GetSet(busting);
    const int32_t car = SequenceCarOf(module, victim);
    const int32_t aggressorCar = SequenceCarOf(module, aggressor);
    const int32_t cause = SequenceWreckCause(car);
    const CompetitorsManager* competitors = module != nullptr ? &module->competitors : nullptr;
    const bool victimCop = competitors != nullptr && competitors->IsCop(victim);
    const bool aggressorCop = competitors != nullptr && competitors->IsCop(aggressor);
    const char* why = "Takedown";
    // Takedown is the default that stays when no branch below applies. A branch that does apply
    // replaces it for good: if its list is empty the result is 0, not a takedown sequence.
    const SequenceIdList* list = set != nullptr ? &set->takedown : nullptr;
    if (cause == kCauseEmp)
    {
        why = "EMP", list = set != nullptr ? &set->emp : nullptr;
        // Packs both competitors into one value, 3 and 0 giving 0x300000000. Going through
        // uint32_t stops a negative index from spreading its sign bits over the other half.
        ManagerCallLog::Record("Awards", "EmpTakedown", uint64_t(uint32_t(aggressor)) << 32 | uint32_t(victim));
    }
    else if (cause == kCauseSpike)
        why = "Spike", list = set != nullptr ? &set->spike : nullptr;
    else if (cause == kCauseHeliSpike)
        why = "HeliSpk", list = set != nullptr ? &set->heliSpike : nullptr;
    else if (victimCop)
        why = "CopWreck", list = set != nullptr ? &set->copWreck : nullptr;
    else if (aggressorCop && set != nullptr && EntryOf(set->standing, 0) != 0 && SequenceCarActive(aggressorCar) &&
             SequenceCarActive(car) && SequenceSpeedMph(aggressorCar) < kStandingSpeed && SequenceSpeedMph(car) < kStandingSpeed)
        why = "Static", list = &set->standing;
    SendSequenceTelemetry(module, kTelemetryObserver, car, why);
    // Successive strikes walk through the list and then stay on its end: with two entries, strikes
    // 0, 1 and 2 give entries 0, 1 and 1.
    return list != nullptr ? EntryOf(*list, busting.aggressorStrike) : 0;
}

uint32_t ChooseCrashSequence(BustingManager& busting, int32_t c, bool world)
{
    const GameLogicModuleData* module = busting.module;
    const int32_t car = SequenceCarOf(module, c);
    const char* why = world ? "World" : "Traffic";
    // A wrecked car takes its sequence from the loaded set and gets 0 without one. Otherwise the
    // loss is reported under its own telemetry kind and a fixed id is returned, which needs no
    // set.
    if (SequenceCarActive(car) && RoleWorld::IsCarCrashed(car))
    {
        SendSequenceTelemetry(module, kTelemetryCrash, car, why);
        const SequenceIdList* list =
            SequenceVictimList(GetSet(busting), world ? &VictimSequenceRecord::world : &VictimSequenceRecord::traffic);
        return list != nullptr ? EntryOf(*list, 0) : 0;
    }
    SendSequenceTelemetry(module, kTelemetryLostCar, car, why);
    return world ? kWorldCrash : kTrafficCrash;
}

void StartCrashSequence(BustingManager& busting, uint32_t id, int32_t c)
{
    if (busting.module == nullptr)
        return;
    // Runs before the id is looked at, so an id of 0 still silences the slots in the mask and then
    // starts nothing.
    FeedbackSequences::Stop(busting.module, kCrashStopMask);
    UIMessageSequenceInstance* main = FeedbackSequences::MainSlot(busting.module);
    if (id != 0 && main != nullptr)
        main->Start(id, nullptr, 0, c, 0, 1, nullptr, nullptr, nullptr);
}

bool IsTriggerActive(const GameLogicModuleData* module, uint32_t id)
{
    return FeedbackSequences::IsMainTriggerActive(module, id);
}

bool IsReturnTriggerActive(const BustingManager& busting)
{
    return IsTriggerActive(busting.module, busting.returnTrigger);
}

bool IsCrashSequencePlaying(const BustingManager& busting)
{
    const uint32_t id = FeedbackSequences::MainSequenceId(busting.module);
    // An idle slot must leave here, or a zero entry in one of the lists would match it.
    if (id == 0)
        return false;
    if (id == kTrafficCrash || id == kWorldCrash)
        return true;
    const VictimSequenceRecord* v = SequenceVictimRecord(GetSet(busting));
    if (v == nullptr)
        return false;
    // Compares with the set loaded now, not the one the sequence was started from. The fixed crash
    // ids were tested earlier because they belong to no set.
    for (const SequenceIdList* list : {&v->world, &v->traffic})
        for (uint32_t i = 0; list->ids && i < list->count; ++i)
            if (list->ids.Get()[i] == id)
                return true;
    return false;
}

bool SetBustWreckSequences(BustingManager& busting, uint32_t number)
{
    if (number != busting.requestedSequenceSet)
    {
        // Clears the earlier request, so the list tracks just this number and the pending test
        // below speaks for it alone.
        busting.acquireList.Reset();
        busting.acquireList.AddResourceByNumber(number, kRecordType, &busting.sequenceSet, 0, 0);
        busting.acquireList.Submit();
        busting.requestedSequenceSet = number;
        return false;
    }
    if (Contract::IsPending(busting.acquireList.state))
        return false;
    // Forgetting the number makes true a one-time answer: asking again for the same non-zero
    // number starts a new load. The caller should stop polling once it gets true.
    busting.requestedSequenceSet = 0;
    // Strikes count within one set, so with a new set the observer lists start from their first
    // entry again.
    busting.victimStrike = busting.aggressorStrike = 0;
    return true;
}

// Looks up two levels by the CRC of the names: the mode's field in the results instance leads to a
// second instance, and the field is read there. Any missing step gives 0, the same value as "no
// sequence".
uint32_t GetResultsSequence(const BustingManager& busting, const char* mode, const char* field)
{
    if (busting.resultsSequence.GetBytes() < sizeof(VastrelInstance))
        return 0;
    const auto* results = reinterpret_cast<const VastrelInstance*>(busting.resultsSequence.GetData());
    const VastrelFieldRecord* modeField = results->FindField(StringCrc32(mode));
    if (modeField == nullptr || !results->data)
        return 0;
    // The mode's field refers to its record: a reference to that record's instance.
    VastrelReference reference;
    std::memcpy(&reference, results->data.Get() + modeField->offset, sizeof reference);
    const VastrelInstance* record = reference.container.Get();
    // A null field name is hashed as a placeholder text, so the CRC is given a real string.
    const VastrelFieldRecord* f =
        record != nullptr ? record->FindField(StringCrc32(field != nullptr ? field : "<invalid>")) : nullptr;
    if (f == nullptr || !record->data)
        return 0;
    const uint8_t* at = record->data.Get() + f->offset;
    // An array field holds the address of its elements.
    if ((f->type & kVastrelListFlag) != 0)
    {
        // The data stores addresses as 32 bits, so the value is read at that width and then
        // widened to a pointer. Only the first element of the array is used.
        uint32_t address = 0;
        std::memcpy(&address, at, sizeof address);
        if (address == 0)
            return 0;
        at = reinterpret_cast<const uint8_t*>(uintptr_t(address));
    }
    uint32_t value = 0;
    std::memcpy(&value, at, sizeof value);
    return value;
}
} // namespace BustSequences
