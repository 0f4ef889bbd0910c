/*
 * Exchanges restarts, zone changes and crash states with the other peers and feeds them to the
 * traffic system. Receive hands messages to handlers that either store them (the scheduled
 * restart, the crash records) or pass them straight on (zone changes); Update applies a due
 * restart and queues the local zone change, Send posts what is waiting, and ApplyCrashRecords
 * drains the stored records. A pending restart holds back incoming zone changes and crash states
 * as well as outgoing crash states, since they describe traffic about to be replaced. Incoming
 * zone changes and crash states also need an epoch, so SetEpoch has to follow Empty before they
 * are accepted. Stored times are local clock microseconds, with kNoTime for unset.
 */
#include "traffic/traffic_net_sync.h"

#include <cstring>

#include "app/modules/inbox_posting_mark.h"
#include "gamelogic/game_logic_module.h"
#include "network/network_module.h"
#include "racecar/race_car_module.h"
#include "traffic/traffic_peers.h"
#include "traffic/traffic_system.h"
#include "physics/rigid_body.h"
#include "vehicle/vehicle_world_module.h"

using namespace TrafficNetwork;
using KoMathVPU::Vector4;

namespace
{
// Marks a car without a known zone in a restart; received zones at or beyond the zone count are
// turned into it too.
constexpr uint16_t NetkNoZone = 0xFFFF;
constexpr uint8_t NetkEveryone = 0xFF;

// A player's competitor as the traffic messages see it: active, a player's (local or remote), and
// with that player. Null when none of the eight is.
const Competitor* NetPlayerCompetitor(const GameLogicModuleState* logic, int32_t player)
{
    if (logic == nullptr)
        return nullptr;
    for (int32_t c = 0; c < int32_t(TrafficLimits::kRaceCars); ++c)
    {
        const Competitor* competitor = logic->GetCompetitor(c);
        // The player number alone is not enough: an inactive slot or one of another type may carry
        // the same number and must be passed over.
        if (competitor != nullptr && competitor->active != 0 &&
            (competitor->type == kCompetitorLocalPlayer || competitor->type == kCompetitorRemotePlayer) &&
            competitor->player == player)
            return competitor;
    }
    return nullptr;
}

// The car number is used as an index into per-car arrays, so it must pass this check first; -1 and
// the race car count itself both fail.
bool NetHasRaceCar(const Competitor& competitor)
{
    return competitor.car >= 0 && competitor.car < int32_t(TrafficLimits::kRaceCars);
}

template <class Message> bool NetPost(const Message& message)
{
    NetworkModuleInput* input = TrafficPeers::NetworkInput();
    if (input == nullptr)
        return false;
    // The mark lives until the return, so the input stays flagged for the whole post.
    InboxPostingMark posting(&input->flags);
    return input->PostMessage(message) != nullptr;
}

// Doubles are used because a float would lose microseconds in long sessions; 1500000 gives 1.5.
double NetSeconds(int64_t us)
{
    return double(us) / 1000000.0;
}
} // namespace

void TrafficCrashRecord::Clear()
{
    for (TrafficCrashItem& item : items)
        item.Clear();
    for (uint16_t& r : resting)
        r = 0;
    for (uint8_t& b : spare)
        b = 0;
    // An unset time makes DropStaleRecords discard the record, and sender -1 makes FindDueRecord
    // pass over it.
    time = TrafficNetSync::kNoTime;
    sender = -1;
    itemCount = -1;
    restingCount = -1;
}

bool TrafficNetSync::StartUp()
{
    // Only these states register, so starting up again in state 2 empties the object without
    // registering the types twice.
    if (state == 0 || state == 1)
    {
        if (NetworkModuleInput* input = TrafficPeers::NetworkInput())
            TrafficNetwork::Register(*input);
        state = kStarted;
        Empty();
        return true;
    }
    if (state == kStarted)
    {
        Empty();
        return true;
    }
    return false;
}

void TrafficNetSync::Empty()
{
    std::memset(&scheduled, 0, sizeof scheduled);
    // Must follow the memset: zero is an ordinary time, and IsRestartScheduled would report a
    // restart if it were left there.
    scheduled.startTime = kNoTime;
    hullSyncCount = 0;
    restartRequested = 0;
    zoneChangeQueued = 0;
    recordCount = 0;
    appliedCrashTime = 0.0f;
    for (int64_t& t : lastCrashTime)
        t = kNoTime;
    // Until SetEpoch gives a new value, received zone changes and crash states are discarded.
    epochUs = kNoTime;
    for (TrafficCrashRecord& record : records)
        record.Clear();
}

void TrafficNetSync::Receive()
{
    const NetworkModuleState* network = TrafficPeers::Network();
    RecordList* list = network != nullptr ? network->GetIncomingMessages(kEntityTypeId) : nullptr;
    if (list == nullptr)
        return;
    // Bounded by both count and capacity, so a count larger than the list cannot lead past its
    // entries; entries without data are skipped.
    for (int32_t i = 0; i < list->count && i < list->capacity; ++i)
        if (auto* message = static_cast<NetworkMessage*>(list->entries[i].data))
            HandleMessage(*message);
}

void TrafficNetSync::HandleMessage(NetworkMessage& message)
{
    message.handled = 1;
    // Type numbers are only meaningful within a channel, so this must precede the switch, whose
    // casts trust the type.
    if (message.GetChannel() != kEntityTypeId)
        return;
    switch (message.GetType())
    {
    case kRequestRestart:
        // Only the host restarts the traffic of everyone.
        if (TrafficPeers::IsHost())
            restartRequested = 1;
        break;
    case kRestart:
        ReceiveRestart(static_cast<const TrafficNetRestartMessage&>(message));
        break;
    case kHullSync:
        ReceiveHullSync(static_cast<const TrafficNetHullSyncMessage&>(message));
        break;
    case kCrashing:
        ReceiveCrashing(static_cast<const TrafficNetCrashingMessage&>(message));
        break;
    default:
        break;
    }
}

void TrafficNetSync::ReceiveRestart(const TrafficNetRestartMessage& message)
{
    // Only the host's restart counts, and it cannot be put off for ever nor set in the past.
    const NetworkModuleState* network = TrafficPeers::Network();
    // The negative test comes first because -1 converted to unsigned would become a huge slot
    // number that could be compared as if it were real.
    if (network == nullptr || network->GetHostPlayerId() < 0 ||
        message.peerSlot != uint32_t(network->GetHostPlayerId()))
        return;
    const int64_t now = TrafficPeers::ClockTime();
    int64_t start = message.startTime;
    // With the clock at 100 s, a start of 90 s becomes 100 s and one of 130 s becomes 110 s.
    if (start < now)
        start = now;
    if (start > now + kRestartReachUs)
        start = now + kRestartReachUs;
    // A pending restart is replaced only by a later one: with 104 s pending, 103 s is ignored and
    // 106 s takes over.
    if (IsRestartScheduled() && start <= scheduled.startTime)
        return;
    const TrafficData* data = system != nullptr ? system->GetData() : nullptr;
    // Without traffic data the count is zero, so every received zone becomes NetkNoZone below.
    const uint32_t zoneCount = data != nullptr ? data->zoneCount : 0;
    scheduled.target = message.peerSlot;
    scheduled.flags[0] = message.flags;
    scheduled.flags[1] = message.recipientMask;
    scheduled.flags[2] = message.handled;
    scheduled.startTime = start;
    scheduled.count = message.count <= kRestartEntries ? message.count : uint8_t(kRestartEntries);
    for (uint32_t i = 0; i < kRestartEntries; ++i)
    {
        // All places are written, used or not, so nothing from an earlier schedule remains.
        const bool used = i < scheduled.count;
        scheduled.players[i] = used ? message.players[i] : 0;
        scheduled.zones[i] = used && message.zones[i] < zoneCount ? message.zones[i] : NetkNoZone;
    }
}

void TrafficNetSync::ReceiveHullSync(const TrafficNetHullSyncMessage& message)
{
    if (!TrafficPeers::IsTimeSynced() || IsRestartScheduled() || system == nullptr)
        return;
    // The car is looked up from the slot the message came from, so a peer can only queue changes
    // for its own car.
    const Competitor* sender = NetPlayerCompetitor(TrafficPeers::Logic(), int32_t(message.peerSlot));
    if (sender == nullptr || !NetHasRaceCar(*sender) || message.count == 0)
        return;
    const TrafficData* data = system->GetData();
    const uint32_t zoneCount = data != nullptr ? data->zoneCount : 0;
    const uint32_t count = message.count <= kHullSyncEntries ? message.count : kHullSyncEntries;
    // All zones are checked before any is queued: a message whose third entry is out of range
    // queues none of the three.
    for (uint32_t i = 0; i < count; ++i)
        if (message.entries[i].zone >= zoneCount)
            return;
    for (uint32_t i = 0; i < count; ++i)
        if (epochUs != kNoTime && message.time >= epochUs && !IsRestartScheduled())
            system->QueueZoneChange(uint32_t(sender->car), message.entries[i].zone, message.entries[i].frame);
}

void TrafficNetSync::ReceiveCrashing(const TrafficNetCrashingMessage& message)
{
    if (!TrafficPeers::IsTimeSynced() || epochUs == kNoTime || message.time < epochUs || IsRestartScheduled())
        return;
    // The slot indexes lastCrashTime and the counts drive the copies below, so all three are
    // bounded before use.
    if (message.peerSlot >= kSenders || message.itemCount > kCrashItems || message.restingCount > kRestingVehicles)
        return;
    const uint32_t sender = message.peerSlot;
    // Late arrivals are dropped per sender: after a message stamped 20.0 s, one of 19.9 s is
    // refused, while another of 20.0 s is still accepted.
    if (NetSeconds(message.time) < double(appliedCrashTime) ||
        (lastCrashTime[sender] != kNoTime && message.time < lastCrashTime[sender]))
        return;
    lastCrashTime[sender] = message.time;
    // Past the last room the last record is overwritten, and stays counted.
    const uint32_t at = recordCount < kRecords ? recordCount : kRecords - 1;
    TrafficCrashRecord& record = records[at];
    // Clearing first keeps an overwritten record's old entries from remaining beyond the new
    // counts.
    record.Clear();
    for (uint32_t i = 0; i < message.itemCount; ++i)
        record.items[i] = message.items[i];
    for (uint32_t i = 0; i < message.restingCount; ++i)
        record.resting[i] = message.resting[i];
    record.time = message.time;
    record.sender = int32_t(sender);
    record.itemCount = int32_t(message.itemCount);
    record.restingCount = int32_t(message.restingCount);
    if (recordCount < kRecords)
        ++recordCount;
}

void TrafficNetSync::Update(bool running)
{
    if (!running || system == nullptr)
        return;
    // The start is a clock time shared by the peers, so it is only compared while the clock is
    // synced; until then the restart stays pending.
    if (IsRestartScheduled() && TrafficPeers::IsTimeSynced() && TrafficPeers::ClockTime() >= scheduled.startTime)
    {
        uint16_t zones[TrafficLimits::kRaceCars];
        for (uint16_t& zone : zones)
            zone = NetkNoZone;
        const GameLogicModuleState* logic = TrafficPeers::Logic();
        for (uint32_t i = 0; i < scheduled.count && i < kRestartEntries; ++i)
        {
            const Competitor* competitor = NetPlayerCompetitor(logic, int32_t(scheduled.players[i]));
            // The message lists players but the system wants zones by car: an entry with player 3
            // and zone 12, whose competitor drives car 5, sets zones[5] to 12. Cars nobody is
            // listed for keep NetkNoZone.
            if (competitor != nullptr && NetHasRaceCar(*competitor))
                zones[competitor->car] = scheduled.zones[i];
        }
        system->ApplyScheduledRestart(zones);
        // Clearing the schedule makes the restart apply once and lets zone changes and crash
        // states through again.
        std::memset(&scheduled, 0, sizeof scheduled);
        scheduled.startTime = kNoTime;
    }
    if (zoneChangeQueued != 0)
    {
        // With eight changes waiting a further one is not queued, though its flag is still
        // cleared. The due value travels as frame and reaches QueueZoneChange on the other side.
        if (hullSyncCount < kHullSyncEntries)
            hullSync[hullSyncCount++] = {system->latestLocalZoneChange.zone, system->latestLocalZoneChange.due};
        zoneChangeQueued = 0;
    }
}

void TrafficNetSync::Send()
{
    if (restartRequested != 0)
        SendRestart();
    if (hullSyncCount != 0)
        SendHullSync();
    // Checked after SendRestart, which leaves a restart scheduled, so no crash state goes out in
    // the same call as a restart.
    if (TrafficPeers::IsTimeSynced() && !IsRestartScheduled())
        SendCrashing();
}

void TrafficNetSync::SendRestart()
{
    TrafficNetRestartMessage message;
    message.recipientMask = NetkEveryone;
    // Five seconds of lead lets the message arrive before the start and stays within the ten
    // seconds a receiver accepts: sent at 100 s, it starts at 105 s.
    message.startTime = TrafficPeers::ClockTime() + kRestartLeadUs;
    const GameLogicModuleState* logic = TrafficPeers::Logic();
    const RaceCarModule* cars = TrafficPeers::RaceCars();
    for (int32_t c = 0; c < int32_t(TrafficLimits::kRaceCars) && logic != nullptr; ++c)
    {
        const Competitor* competitor = logic->GetCompetitor(c);
        if (competitor == nullptr || competitor->active == 0 ||
            (competitor->type != kCompetitorLocalPlayer && competitor->type != kCompetitorRemotePlayer) ||
            !NetHasRaceCar(*competitor))
            continue;
        // A car that is inactive, has no position or lies in no zone is still listed, but with
        // this mark.
        uint16_t zone = NetkNoZone;
        Vector4 position;
        if (cars != nullptr && cars->IsCarActive(competitor->car) && cars->GetCarPosition(position, competitor->car))
        {
            const int32_t found = system != nullptr ? system->FindZone(position) : -1;
            zone = found >= 0 ? uint16_t(found) : NetkNoZone;
        }
        message.players[message.count] = uint32_t(competitor->player);
        message.zones[message.count] = zone;
        ++message.count;
    }
    NetPost(message);
    // The host schedules its own restart here directly, by the same rule as ReceiveRestart: only a
    // later start replaces a pending one.
    if (!IsRestartScheduled() || scheduled.startTime < message.startTime)
    {
        scheduled.target = message.peerSlot;
        scheduled.flags[0] = message.flags;
        scheduled.flags[1] = message.recipientMask;
        scheduled.flags[2] = message.handled;
        scheduled.startTime = message.startTime;
        scheduled.count = message.count;
        for (uint32_t i = 0; i < kRestartEntries; ++i)
        {
            scheduled.players[i] = message.players[i];
            scheduled.zones[i] = i < message.count ? message.zones[i] : NetkNoZone;
        }
    }
    restartRequested = 0;
}

void TrafficNetSync::SendHullSync()
{
    TrafficNetHullSyncMessage message;
    message.recipientMask = NetkEveryone;
    // The stamp is the time of sending, not of each change; receivers compare it with their epoch.
    message.time = TrafficPeers::ClockTime();
    message.count = hullSyncCount <= kHullSyncEntries ? hullSyncCount : kHullSyncEntries;
    for (uint32_t i = 0; i < message.count; ++i)
        message.entries[i] = {hullSync[i].zone, hullSync[i].frame};
    NetPost(message);
    // The queue must be emptied here, or Send would post the same changes again on its next call.
    hullSyncCount = 0;
}

void TrafficNetSync::SendCrashing()
{
    const GameLogicModuleState* logic = TrafficPeers::Logic();
    const int32_t localCompetitor = logic != nullptr ? logic->GetLocalCompetitorIndex() : -1;
    if (localCompetitor < 0 || localCompetitor >= int32_t(TrafficLimits::kRaceCars) || system == nullptr)
        return;
    TrafficNetCrashingMessage message;
    // Every peer is told: a mask of the local competitor's bit alone would reach that one player.
    message.recipientMask = NetkEveryone;
    message.time = TrafficPeers::ClockTime();
    const int32_t local = TrafficPeers::LocalPlayerId();
    // Without a vehicle world the message still goes out with both counts zero, which tells
    // receivers to release the vehicles held for this player.
    if (const VehicleWorldModule* world = TrafficPeers::VehicleWorld())
    {
        const PhysicsVehicleSlots& slots = world->simWorld.trafficSlots;
        for (int32_t s = 0; s < PhysicsVehicleSlots::kSlots && s < int32_t(kCrashSlots); ++s)
        {
            if (!slots.IsSlotActive(s))
                continue;
            // The subtraction is unsigned, so a key below firstEntityId wraps to a huge number and
            // fails the range test: with a first id of 1000, key 1005 gives 5 and key 990 gives
            // 4294967286.
            const uint32_t vehicle = uint32_t(slots.slots[s].key) - system->firstEntityId;
            // Only vehicles owned by the local player are reported, so a vehicle another player
            // owns is left for that player to describe.
            if (vehicle >= TrafficLimits::kRecords || system->owners[vehicle] != local)
                continue;
            const TrafficPhysicsObject* object = slots.slots[s].vehicle;
            const RigidBody* body = object != nullptr ? object->GetMainBody() : nullptr;
            // A vehicle without an active body is listed by index alone, as it has no motion to
            // send.
            if (body == nullptr || body->IsInactive())
            {
                if (message.restingCount < kRestingVehicles)
                    message.resting[message.restingCount++] = uint16_t(vehicle);
                continue;
            }
            // Skips instead of leaving the loop, since a later slot may still belong in the
            // resting list.
            if (message.itemCount >= kCrashItems)
                continue;
            TrafficCrashItem& item = message.items[message.itemCount++];
            system->GetVehicleMatrix(&item.matrix, vehicle);
            item.vectorA = world->GetTrafficLocalVelocity(slots.slots[s].key);
            // Must follow the velocity assignment, which would otherwise overwrite w; x, y and z
            // remain the local velocity.
            item.vectorA.w = world->GetTrafficWheelSpin(slots.slots[s].key).w;
            item.vectorB = world->GetTrafficAngularVelocity(slots.slots[s].key);
            item.vehicle = uint16_t(vehicle);
        }
    }
    NetPost(message);
}

void TrafficNetSync::ApplyCrashRecords()
{
    if (!TrafficPeers::IsTimeSynced() || IsRestartScheduled() || system == nullptr)
        return;
    // The oldest age still applied: with the clock at 200 s and a stale age of 60 s, the threshold
    // is 140 s.
    const double threshold = NetSeconds(TrafficPeers::ClockTime()) - double(kStaleAge);
    // What survives this is newer than the threshold, so the loop below finds each remaining
    // record due and empties the store within this call.
    DropStaleRecords(float(threshold));
    const GameLogicModuleState* logic = TrafficPeers::Logic();
    const Competitor* watched =
        logic != nullptr ? logic->GetCompetitor(logic->GetCameraTargetCompetitorIndex()) : nullptr;
    const int32_t cameraCar = watched != nullptr ? watched->car : -1;
    while (TrafficCrashRecord* record = FindDueRecord(float(threshold)))
    {
        // The copy is needed because RemoveRecord moves another record into this place or clears
        // it. Removing before applying also guarantees that the loop ends.
        const TrafficCrashRecord copy = *record;
        RemoveRecord(record);
        ApplyRecord(copy, cameraCar);
        // The threshold is kept, not the record's own time, so messages newer than that are still
        // accepted by ReceiveCrashing.
        appliedCrashTime = float(threshold);
    }
}

void TrafficNetSync::DropStaleRecords(float threshold)
{
    // FindDueRecord converts the threshold in the same way, so a timed record is either stale (at
    // or below the limit) or due (above it).
    const int64_t limit = int64_t(double(threshold) * 1000000.0);
    for (uint32_t i = 0; i < recordCount;)
    {
        if (records[i].time == kNoTime || records[i].time <= limit)
            RemoveRecord(&records[i]);
        else
            ++i;
    }
}

TrafficCrashRecord* TrafficNetSync::FindDueRecord(float threshold)
{
    const int64_t limit = int64_t(double(threshold) * 1000000.0);
    for (uint32_t i = 0; i < recordCount; ++i)
        if (records[i].sender != -1 && records[i].time != kNoTime && records[i].time > limit)
            return &records[i];
    return nullptr;
}

void TrafficNetSync::RemoveRecord(TrafficCrashRecord* record)
{
    // Refuses a pointer outside the live records, null included, so the count cannot drop below
    // zero.
    if (recordCount == 0 || record < records || record >= records + recordCount)
        return;
    TrafficCrashRecord& last = records[recordCount - 1];
    // Filling the gap with the last record keeps the live ones contiguous but not in order:
    // removing A from A, B, C leaves C, B.
    if (record != &last)
        *record = last;
    last.Clear();
    --recordCount;
}

void TrafficNetSync::ApplyRecord(const TrafficCrashRecord& record, int32_t cameraCar)
{
    // The record has already left the store, so one from a player who is gone is simply discarded.
    if (!TrafficPeers::IsPlayerPresent(record.sender))
        return;
    const int32_t senderCar = TrafficPeers::PlayerRaceCar(record.sender);
    // An empty report means the sender no longer holds any crashing vehicles, so those kept for it
    // are released; a sender without a car is treated the same way. Resting vehicles alone are
    // enough to prevent the release.
    if (record.itemCount + record.restingCount == 0 || senderCar == -1)
    {
        system->ReleasePlayerVehicles(record.sender);
        return;
    }
    for (int32_t i = 0; i < record.itemCount && i < int32_t(kCrashItems); ++i)
    {
        const TrafficCrashItem& item = record.items[i];
        // Measured between the car the camera follows and the sender's car, not the crashed
        // vehicle; without a linked function the far band, 5, is used.
        const int32_t band = carDistanceBand != nullptr ? carDistanceBand(cameraCar, senderCar) : kFarBand;
        system->ApplyCrashItem(item.vehicle, record.time, item.matrix, item.vectorA, item.vectorB, band,
                               record.sender);
    }
}
