/*
 * Turns the traffic messages into stream bits and back, each Serialise running one field order for
 * both directions. Times go through SerialiseTime, while counts and vehicle indexes go through
 * helpers that raise the stream's error on a value that does not fit; the entry loops stop once an
 * error is set. Field order, ranges and precision form an unwritten agreement between peers, so a
 * change on one side alone makes the other misread everything after it. Register must have
 * announced the channel and its types to the network module before such messages can be created
 * from incoming data.
 */
#include "traffic/traffic_net_messages.h"

#include "app/modules/inbox_posting_mark.h"
#include "app/modules/module_directory.h"
#include "network/bit_stream.h"
#include "network/network_module.h"
#include "network/quantised_transfer.h"
#include "player/system_module.h"

using namespace TrafficNetwork;
using KoMathVPU::Vector4;

namespace
{
const SystemModule* RunningSystem()
{
    const ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::System);
    return handle != nullptr ? handle->Module<SystemModule>() : nullptr;
}

// A count ranged 0..maximum in the width of rangeTop; one above the most the message holds is
// refused.
void SerialiseCount(BitStream& stream, uint32_t& count, uint32_t rangeTop, uint32_t most)
{
    // rangeTop fixes the width and most the limit: the restart passes 255 and 8, so a received 9
    // decodes correctly and is then refused below.
    stream.SerialiseRangedUInt(count, 0, rangeTop);
    if (!stream.IsWriting() && count > most)
    {
        stream.error = 1;
        // Callers loop up to this count over fixed arrays, so a refused count becomes zero instead
        // of running past their ends.
        count = 0;
    }
}

void SerialiseVehicleIndex(BitStream& stream, uint16_t& vehicle)
{
    uint32_t value = vehicle;
    // The range includes 409 itself, one past the last valid index, so a received 408 is kept
    // while 409 decodes and is then refused.
    stream.SerialiseRangedUInt(value, 0, kVehicleIndexLimit);
    if (stream.IsWriting())
        return;
    if (value >= kVehicleIndexLimit)
    {
        stream.error = 1;
        value = 0;
    }
    vehicle = uint16_t(value);
}

// Writing and reading must share these bounds and the precision, because a quantised value only
// has meaning relative to them.
const Vector4 kTransformMin = {-15000.0f, -1000.0f, -15000.0f, 0.0f};
const Vector4 kTransformMax = {15000.0f, 1000.0f, 15000.0f, 0.0f};
const Vector4 kPrecision = {0.001f, 0.001f, 0.001f, 0.001f};
const Vector4 kVectorAMin = {-500.0f, -500.0f, -500.0f, 0.0f};
const Vector4 kVectorAMax = {500.0f, 500.0f, 500.0f, 0.0f};
const Vector4 kVectorBMin = {-1500.0f, -1500.0f, -1500.0f, 0.0f};
const Vector4 kVectorBMax = {1500.0f, 1500.0f, 1500.0f, 0.0f};
} // namespace

void TrafficCrashItem::Clear()
{
    matrix.rows[0] = {1.0f, 0.0f, 0.0f, 0.0f};
    matrix.rows[1] = {0.0f, 1.0f, 0.0f, 0.0f};
    matrix.rows[2] = {0.0f, 0.0f, 1.0f, 0.0f};
    matrix.rows[3] = {0.0f, 0.0f, 0.0f, 1.0f};
    vectorA = vectorB = {0.0f, 0.0f, 0.0f, 0.0f};
    vehicle = 0;
    // These 14 bytes and the 2 of vehicle fill the item from 96 to the 112 bytes the header
    // asserts; zeroing them leaves no undefined bytes in it.
    for (uint8_t& b : spare)
        b = 0;
}

void TrafficNetwork::SerialiseTime(BitStream& stream, int64_t& time)
{
    const SystemModule* system = RunningSystem();
    uint64_t value = uint64_t(time);
    if (stream.IsWriting())
    {
        // value already holds the local time, so it goes out unchanged when there is no system
        // module. The caller's time is not modified on writing.
        if (system != nullptr)
            system->LocalToSyncedTime(value, uint64_t(time));
        stream.SerialiseUInt64(value);
        return;
    }
    const uint8_t before = stream.error;
    stream.SerialiseUInt64(value);
    // A read that raises the error leaves time at its previous value.
    if (stream.error != before)
        return;
    uint64_t local = value;
    if (system != nullptr)
        system->SyncedToLocalTime(local, value);
    time = int64_t(local);
}

bool TrafficNetwork::Register(NetworkModuleInput& input)
{
    InboxPostingMark posting(&input.flags);
    bool ok = input.PostCreateChannel(kEntityTypeName, kEntityTypeId, kMessageTypeCount, kMaxIncomingMessages,
                                      kIncomingBytes);
    // ok stands after the call in each of these expressions, so a failed post does not
    // short-circuit the later ones: all four types are attempted and the result is still false.
    ok = input.PostRegisterMessageType("Traffic Request Restart", CreateNetworkMessage<TrafficNetRequestRestartMessage>,
                                       kEntityTypeId, kRequestRestart) &&
         ok;
    ok = input.PostRegisterMessageType("Traffic Restart", CreateNetworkMessage<TrafficNetRestartMessage>, kEntityTypeId,
                                       kRestart) &&
         ok;
    ok = input.PostRegisterMessageType("Traffic Hull Sync", CreateNetworkMessage<TrafficNetHullSyncMessage>,
                                       kEntityTypeId, kHullSync) &&
         ok;
    ok = input.PostRegisterMessageType("Crashing Traffic", CreateNetworkMessage<TrafficNetCrashingMessage>,
                                       kEntityTypeId, kCrashing) &&
         ok;
    return ok;
}

void TrafficNetRestartMessage::Serialise(BitStream& stream)
{
    SerialiseTime(stream, startTime);
    uint32_t n = count;
    // The value is widened for the stream and narrowed again afterwards; on reading it is at most
    // 8 by then, so the cast loses nothing.
    SerialiseCount(stream, n, 255, kRestartEntries);
    count = uint8_t(n);
    for (uint32_t i = 0; i < count && stream.error == 0; ++i)
    {
        stream.SerialiseEntityReference(players[i]);
        uint32_t zone = zones[i];
        // The full 16-bit range is needed here because 65535 travels as the mark for a car without
        // a zone.
        stream.SerialiseRangedUInt(zone, 0, 65535);
        zones[i] = uint16_t(zone);
    }
    // An error halfway leaves some entries filled, so the count is zeroed to hide them.
    if (stream.error != 0 && !stream.IsWriting())
        count = 0;
}

void TrafficNetHullSyncMessage::Serialise(BitStream& stream)
{
    SerialiseTime(stream, time);
    uint32_t n = count;
    SerialiseCount(stream, n, kHullSyncEntries, kHullSyncEntries);
    // On read the entries are appended one by one.
    if (!stream.IsWriting())
        count = 0;
    // The loop runs on n because count is being rebuilt from zero while reading.
    for (uint32_t i = 0; i < n && stream.error == 0; ++i)
    {
        uint32_t frame = entries[i].frame;
        uint32_t zone = entries[i].zone;
        stream.SerialiseRangedUInt(frame, 0, 65535);
        stream.SerialiseRangedUInt(zone, 0, kMaxZoneId);
        if (stream.IsWriting())
            continue;
        // Holding 0 to 2000 takes 11 bits, which reach 2047, so a value such as 2001 has to be
        // checked for explicitly.
        if (zone > kMaxZoneId)
            stream.error = 1;
        if (stream.error != 0)
            break;
        // Appending comes after both checks, so count covers complete entries only: two good
        // entries followed by a bad third leave it at 2.
        entries[count++] = {uint16_t(zone), uint16_t(frame)};
    }
}

TrafficNetCrashingMessage::TrafficNetCrashingMessage()
{
    // The item's fields have no initialisers of their own, so unused places would otherwise hold
    // undefined values.
    for (TrafficCrashItem& item : items)
        item.Clear();
}

void TrafficNetCrashingMessage::Serialise(BitStream& stream)
{
    SerialiseTime(stream, time);
    SerialiseCount(stream, itemCount, kCrashItems, kCrashItems);
    for (uint32_t i = 0; i < itemCount && stream.error == 0; ++i)
    {
        TrafficCrashItem& item = items[i];
        if (stream.IsWriting())
            KoMathVPU::QuantisedTransformWrite(stream, item.matrix, kTransformMin, kTransformMax, kPrecision);
        else
            KoMathVPU::QuantisedTransformRead(stream, item.matrix, kTransformMin, kTransformMax, kPrecision);
        SerialiseVehicleIndex(stream, item.vehicle);
        KoMathVPU::SerialiseRangedVector(stream, item.vectorA, kVectorAMin, kVectorAMax, kPrecision);
        KoMathVPU::SerialiseRangedVector(stream, item.vectorB, kVectorBMin, kVectorBMax, kPrecision);
    }
    // This runs even after an item failed, but the loop below then does nothing and both counts
    // end at zero on reading.
    SerialiseCount(stream, restingCount, kRestingVehicles, kRestingVehicles);
    for (uint32_t i = 0; i < restingCount && stream.error == 0; ++i)
        SerialiseVehicleIndex(stream, resting[i]);
    if (stream.error != 0 && !stream.IsWriting())
        itemCount = restingCount = 0;
}
