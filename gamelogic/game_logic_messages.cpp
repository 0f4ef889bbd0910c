/*
 * Carries the game-logic network messages over the bit stream and registers their types with the
 * network module. One Serialise per message serves both directions, so the order and ranges of its
 * calls are the wire format and both ends must agree on them. Counts pass a range check before the
 * arrays they size; a bad one sets the stream's error, and the list after it is not read. Times
 * that must mean the same moment on two machines are converted through the system module. The
 * IsValid methods never touch the stream: they judge the fields a message holds at that moment.
 */
#include "gamelogic/game_logic_messages.h"

#include <algorithm>
#include <cmath>

#include "app/modules/module_directory.h"
#include "network/bit_stream.h"
#include "network/quantised_transfer.h"
#include "player/system_module.h"

namespace
{
// Null when the directory has no handle for the system module, so the time conversion tests the
// result before using it.
const SystemModule* FindSystemModule()
{
    ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::System);
    return handle != nullptr ? handle->Module<SystemModule>() : nullptr;
}

// A count read from a peer: above capacity is a read error and the count is left as it was.
void SerialiseCount(BitStream& stream, uint8_t& count, uint32_t maximum)
{
    // Widened to 32 bits for the check and narrowed afterwards. The check leaves the copy alone
    // when a read fails, so the last line then writes the old count back. Maxima must fit in 8
    // bits.
    uint32_t value = count;
    GameLogicNetwork::SerialiseCheckedUInt(stream, value, 0, maximum);
    count = uint8_t(value);
}

// Has no bound of its own: the caller must have limited the count to the array's size.
void SerialiseEntities(BitStream& stream, uint32_t* entities, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        stream.SerialiseEntityReference(entities[i]);
}

// A 64-bit time as tenths of a second in 16 bits.
void SerialiseTenths(BitStream& stream, int64_t& time)
{
    using M = ChallengeUpdateMessage;
    uint32_t tenths = 0;
    if (stream.IsWriting())
    {
        // A missing time has a code of its own, 65535, so it cannot be confused with zero. Any
        // other time at or below zero goes as 0, and one too long for the field is held at the
        // largest tenth. For example, 123456789 microseconds becomes 1234 tenths, which reads back
        // as 123400000.
        if (time == GameLogicNetwork::kNoTime)
            tenths = M::kNoTimeTenths;
        else if (time > 0)
            tenths = uint32_t(std::min<int64_t>(time / M::kMicrosecondsPerTenth, M::kMaxTenths));
    }
    stream.SerialiseRangedUInt(tenths, 0, 65535);
    // Both ends keep the time as it travelled, the sender too.
    if (stream.error == 0)
        time = tenths == M::kNoTimeTenths ? GameLogicNetwork::kNoTime : int64_t(tenths) * M::kMicrosecondsPerTenth;
}
} // namespace

namespace GameLogicNetwork
{
// A time travels on the shared clock: the writer converts from its local clock and the reader
// converts to its own. Without a system module the number passes unconverted in either direction.
void SerialiseSynchronisedTime(BitStream& stream, int64_t& time)
{
    const SystemModule* system = FindSystemModule();
    if (stream.IsWriting())
    {
        // Converted into a copy: the message keeps this machine's time.
        uint64_t shared = uint64_t(time);
        // The no-time marker must skip the conversion, since shifting it by a clock difference
        // would turn it into an ordinary time that the reader could not recognise.
        if (system != nullptr && time != kNoTime)
            system->LocalToSyncedTime(shared, uint64_t(time));
        stream.SerialiseUInt64(shared);
        return;
    }
    uint64_t shared = 0;
    stream.SerialiseUInt64(shared);
    if (stream.error != 0)
        return;
    // Starts as the received number, so the marker, or any time when there is no system module, is
    // stored just as it came. A failed read has already returned and leaves the caller's time
    // unchanged.
    uint64_t local = shared;
    if (system != nullptr && int64_t(shared) != kNoTime)
        system->SyncedToLocalTime(local, shared);
    time = int64_t(local);
}

// For values that later bound a loop or index an array. The bits of a range can carry more than
// its maximum: 0..32 takes 6 bits, so a peer can send 33..63. Such a value sets the stream's error
// and never reaches the caller's variable. Only the reading side is checked.
void SerialiseCheckedUInt(BitStream& stream, uint32_t& value, uint32_t minimum, uint32_t maximum)
{
    if (stream.IsWriting())
    {
        stream.SerialiseRangedUInt(value, minimum, maximum);
        return;
    }
    uint32_t read = minimum;
    stream.SerialiseRangedUInt(read, minimum, maximum);
    if (stream.error != 0)
        return;
    if (read < minimum || read > maximum)
    {
        stream.error = 1;
        return;
    }
    value = read;
}
} // namespace GameLogicNetwork

template <size_t Bytes> void RawGameLogicMessage<Bytes>::Serialise(BitStream& stream)
{
    // The payload travels byte for byte in memory order, with no range check here, so both ends
    // need the same layout.
    stream.SerialiseBytes(payload, int32_t(Bytes));
}

void EntityGameLogicMessage::Serialise(BitStream& stream)
{
    stream.SerialiseEntityReference(entity);
}

void EntityIndexGameLogicMessage::Serialise(BitStream& stream)
{
    stream.SerialiseEntityReference(entity);
    stream.SerialiseRangedUInt(value, 0, 0x7FFFFFFF);
}

void ChallengeUpdateMessage::Serialise(BitStream& stream)
{
    // The 16-bit field goes through a 32-bit copy because the stream works on that width. The
    // range starts at -1, so a value of 5 travels as code 6.
    int32_t v = value;
    stream.SerialiseRangedInt(v, -1, 128);
    if (!stream.IsWriting() && stream.error == 0)
    {
        // Eight bits reach 254: only -1..128 is a value.
        if (v > 128)
        {
            stream.error = 1;
            return;
        }
        value = int16_t(v);
    }
    SerialiseCount(stream, count, kMaxFlags);
    SerialiseTenths(stream, times[0]);
    SerialiseTenths(stream, times[1]);
    // The count was read just above, so the flags must stay after it. The second bound also
    // protects the array when a sender's own count is too large, as the range check covers reading
    // only.
    for (uint32_t i = 0; stream.error == 0 && i < count && i < kMaxFlags; ++i)
        stream.SerialiseBool(flags[i]);
}

void SetChallengePartMessage::Serialise(BitStream& stream)
{
    stream.SerialiseBytes(head, 4);
    stream.SerialiseRangedUInt(part, 0, 65535);
    SerialiseCount(stream, count, kMaxPairs);
    stream.SerialiseBool(flag);
    // Each pair is sent together, entity first and then its value, rather than as two separate
    // lists. Nothing is read here once the count has failed.
    for (uint32_t i = 0; stream.error == 0 && i < count && i < kMaxPairs; ++i)
    {
        stream.SerialiseEntityReference(entities[i]);
        stream.SerialiseUInt64(values[i]);
    }
}

void StartChallengeMessage::Serialise(BitStream& stream)
{
    stream.SerialiseInt32(challenge);
    stream.SerialiseInt32(values[0]);
    stream.SerialiseInt32(values[1]);
    SerialiseCount(stream, count, kMaxEntities);
    // After a failed count the field still holds its old value, which says nothing about this
    // stream, so the entities are left alone.
    if (stream.error == 0)
        SerialiseEntities(stream, entities, std::min<uint32_t>(count, kMaxEntities));
}

void StartMidChallengeMessage::Serialise(BitStream& stream)
{
    stream.SerialiseInt32(challenge);
    stream.SerialiseInt32(values[0]);
    stream.SerialiseInt32(values[1]);
    // Both sizes are read and checked before any array is touched. The first gives the flags per
    // slot and also the number of 64-bit values at the end; the second gives the entities.
    GameLogicNetwork::SerialiseCheckedUInt(stream, n, 0, kMaxFlags);
    SerialiseCount(stream, count, kMaxEntities);
    if (stream.error != 0)
        return;
    const uint32_t flagCount = std::min<uint32_t>(n, kMaxFlags);
    SerialiseEntities(stream, entities, std::min<uint32_t>(count, kMaxEntities));
    // All the slots travel, used or not, each as a 16-bit value followed by its own flags. With
    // two flags and one entity the whole message takes 96 + 7 + 4 + 64 + 8 x 18 + 128 = 443 bits.
    for (uint32_t slot = 0; slot < kSlots; ++slot)
    {
        stream.SerialiseRangedUInt(slotValues[slot], 0, 65535);
        for (uint32_t i = 0; i < flagCount; ++i)
            stream.SerialiseBool(slotFlags[slot][i]);
    }
    for (uint32_t i = 0; i < flagCount; ++i)
        stream.SerialiseUInt64(flagValues[i]);
}

void PersonalBestUpdateMessage::Serialise(BitStream& stream)
{
    // The value is all that travels; the message's other field, unsent, stays on this machine.
    stream.SerialiseUInt64(value);
}

void TimeoutSyncTimeMessage::Serialise(BitStream& stream)
{
    stream.SerialiseRangedUInt(value, 0, 65535);
    GameLogicNetwork::SerialiseSynchronisedTime(stream, time);
}

void UpdateWorldEffectMessage::Serialise(BitStream& stream)
{
    stream.SerialiseBytes(words, int32_t(sizeof words));
    stream.SerialiseBytes(&amount, 4);
}

bool UpdateWorldEffectMessage::IsValid() const
{
    // A NaN fails both comparisons, so it is refused along with amounts outside 0..1.
    return amount >= 0.0f && amount <= 1.0f;
}

void WorldEffectsResyncMessage::Serialise(BitStream& stream)
{
    GameLogicNetwork::SerialiseCheckedUInt(stream, count, 0, kMaxEntries);
    for (uint32_t i = 0; stream.error == 0 && i < count && i < kMaxEntries; ++i)
    {
        // The last argument is the largest rounding error, so steps are twice as wide: 1.0 is sent
        // as code 5, in steps of 0.2. The wire range reaches 8, well past the 1.0 that IsValid
        // accepts.
        stream.SerialiseRangedFloat(entries[i].amount, 0.0f, 8.0f, 0.1f);
        // The id's upper word (the behaviour) over the whole unsigned range, then its lower word
        // (the placement) as a signed one.
        stream.SerialiseRangedUInt(entries[i].id, 0, 0xFFFFFFFFu);
        stream.SerialiseInt32(entries[i].value);
    }
}

bool WorldEffectsResyncMessage::IsValid() const
{
    if (count >= kMaxEntries)
        return false;
    // Written as a negated range test so that a NaN amount is refused too; testing for below 0 or
    // above 1 would let it through. One bad entry refuses the whole message.
    for (uint32_t i = 0; i < count; ++i)
        if (!(entries[i].amount >= 0.0f && entries[i].amount <= 1.0f))
            return false;
    return true;
}

void SpawnNetworkCarMessage::Serialise(BitStream& stream)
{
    // Sent field by field as raw bytes, 52 in all, the reserved ones included, so later fields
    // keep their place on the wire.
    stream.SerialiseBytes(payload.reserved, 4);
    stream.SerialiseBytes(payload.position, int32_t(sizeof payload.position));
    stream.SerialiseBytes(payload.direction, int32_t(sizeof payload.direction));
    stream.SerialiseBytes(&payload.vehicleId, 4);
    stream.SerialiseBytes(&payload.secondVehicleId, 4);
    stream.SerialiseBytes(payload.reservedTail, 8);
}

bool SpawnNetworkCarMessage::IsValid() const
{
    const float* p = payload.position;
    const float* d = payload.direction;
    // A position exactly at the origin counts as not filled in; one lane other than zero is enough
    // to pass.
    if (p[0] == 0.0f && p[1] == 0.0f && p[2] == 0.0f)
        return false;
    // The direction's fourth lane is not looked at.
    for (int i = 0; i < 3; ++i)
        if (std::isnan(d[i]))
            return false;
    // Only the first vehicle id is required. The second may be zero.
    return payload.vehicleId != 0;
}

void StartPursuitMessage::Serialise(BitStream& stream)
{
    SerialiseEntities(stream, entities, 2);
    // An allowed error of 1 gives steps of 2 in 10 bits: 777 travels as code 389, which stands for
    // 778.
    stream.SerialiseRangedFloat(value, 0.0f, 2000.0f, 1.0f);
}

void EndPursuitMessage::Serialise(BitStream& stream)
{
    SerialiseEntities(stream, entities, 2);
    stream.SerialiseBytes(tail, 4);
}

void PlayerHitWeaponMessage::Serialise(BitStream& stream)
{
    SerialiseEntities(stream, entities, 2);
    // A kind above the maximum sets the stream's error and leaves the old kind in place.
    GameLogicNetwork::SerialiseCheckedUInt(stream, kind, 0, kMaxKind);
    stream.SerialiseBool(flag);
    stream.SerialiseInt32(value);
}

void RequestWeaponMessage::Serialise(BitStream& stream)
{
    using namespace GameLogicNetwork;
    // Only three lanes of each vector are sent; the fourth keeps whatever the receiver's message
    // already held.
    KoMathVPU::SerialiseRangedVector(stream, position, kWorldMinimum, kWorldMaximum, kMillimetre);
    KoMathVPU::SerialiseRangedVector(stream, direction, kUnitMinimum, kUnitMaximum, kMillimetre);
    KoMathVPU::SerialiseRangedVector(stream, velocity, kVelocityMinimum, kVelocityMaximum, kMillimetre);
    stream.SerialiseBytes(words[0], 4);
    stream.SerialiseBytes(words[1], 4);
    stream.SerialiseRangedFloat(value, 0.0f, 1000.0f, 0.1f);
    SerialiseEntities(stream, entities, 2);
    stream.SerialiseInt32(extra);
    stream.SerialiseUInt64(model);
}

void AddWeaponMessage::Serialise(BitStream& stream)
{
    using namespace GameLogicNetwork;
    stream.SerialiseRangedFloat(position[0], kWorldMinimum.x, kWorldMaximum.x, 0.001f);
    stream.SerialiseRangedFloat(position[1], kWorldMinimum.y, kWorldMaximum.y, 0.001f);
    stream.SerialiseRangedFloat(position[2], kWorldMinimum.z, kWorldMaximum.z, 0.001f);
    // Here velocity goes before direction, the reverse of RequestWeaponMessage, so the two layouts
    // cannot be swapped or shared.
    for (float& v : velocity)
        stream.SerialiseRangedFloat(v, -500.0f, 500.0f, 0.001f);
    for (float& v : direction)
        stream.SerialiseRangedFloat(v, -1.0f, 1.0f, 0.001f);
    stream.SerialiseRangedFloat(value, 0.0f, 1000.0f, 0.1f);
    stream.SerialiseRangedUInt(weapon, 0, 0x7FFFFFFF);
    SerialiseEntities(stream, entities, 2);
    stream.SerialiseInt32(extra);
    stream.SerialiseUInt64(model);
    // The second word goes before the first. Both ends run this same order, so changing it on one
    // side would exchange the two values.
    stream.SerialiseInt32(words[1]);
    stream.SerialiseInt32(words[0]);
}

bool AddWeaponMessage::IsValid() const
{
    // The comparison is negated so that a NaN lane is refused as well.
    for (float v : direction)
        if (!(std::fabs(v) <= kDirectionLimit))
            return false;
    return true;
}

void HelicopterUpdateMessage::Serialise(BitStream& stream)
{
    using namespace GameLogicNetwork;
    KoMathVPU::SerialiseRangedVector(stream, position, kWorldMinimum, kWorldMaximum, kMillimetre);
    // The facing uses a tolerance of 0.0001, which takes 14 bits a lane: a span of 2 in steps of
    // 0.0002 is 10000 steps.
    KoMathVPU::SerialiseRangedVector(stream, direction, kUnitMinimum, kUnitMaximum,
                    KoMathVPU::Vector4{0.0001f, 0.0001f, 0.0001f, 0.0001f});
    for (float& v : values)
        stream.SerialiseRangedFloat(v, -1000.0f, 1000.0f, 0.001f);
    // The range is offset to start at zero, so a level of 5 travels as code 133.
    stream.SerialiseRangedInt(level, -128, 127);
}

void KillRoadBlockMessage::Serialise(BitStream& stream)
{
    GameLogicNetwork::SerialiseSynchronisedTime(stream, time);
}

void SynchronisedEventMessage::Serialise(BitStream& stream)
{
    stream.SerialiseInt32(event);
    GameLogicNetwork::SerialiseSynchronisedTime(stream, time);
}

void UpdateTargetCheckpointMessage::Serialise(BitStream& stream)
{
    stream.SerialiseInt32(value);
    stream.SerialiseEntityReference(entity);
}

void RoadChangedMessage::Serialise(BitStream& stream)
{
    stream.SerialiseBytes(&road, 4);
}

void UpdatePercentCompleteMessage::Serialise(BitStream& stream)
{
    // Six bits hold 63 levels, codes 0 to 62, so 1.0 is code 62 and comes back as exactly full.
    stream.SerialiseRangedFloat(percent, 0.0f, 1.0f, 0.008f);
}

NetworkModuleInput* FindNetworkInput()
{
    // The cast is unchecked, so this slot must hold a NetworkModuleInput or null; null comes back
    // as null.
    return static_cast<NetworkModuleInput*>(GetModuleDirectory().GetInboxSlot(InboxSlot::NetworkInput));
}

namespace GameMessageRegistry
{
namespace
{
// Registration order.
constexpr Entry kEntries[GameLogicNetwork::kMessageTypeCount] = {
    {"MidGameJoinInfo", CreateNetworkMessage<MidGameJoinInfoMessage>, 0},
    {"Race Car Controls Update", CreateNetworkMessage<RaceCarControlsUpdateMessage>, 14},
    {"ChallengeUpdate", CreateNetworkMessage<ChallengeUpdateMessage>, 1},
    {"SetChallengePart", CreateNetworkMessage<SetChallengePartMessage>, 2},
    {"RequestChallenge", CreateNetworkMessage<RequestChallengeMessage>, 4},
    {"RequestStopChallenge", CreateNetworkMessage<RequestStopChallengeMessage>, 8},
    {"StartChallenge", CreateNetworkMessage<StartChallengeMessage>, 5},
    {"StartMidChallenge", CreateNetworkMessage<StartMidChallengeMessage>, 6},
    {"StopChallenge", CreateNetworkMessage<StopChallengeMessage>, 7},
    {"SpawnNetworkCar", CreateNetworkMessage<SpawnNetworkCarMessage>, 13},
    {"UpdateWorldEffect", CreateNetworkMessage<UpdateWorldEffectMessage>, 11},
    {"WorldEffectsResync", CreateNetworkMessage<WorldEffectsResyncMessage>, 12},
    {"VictimRequestingBust", CreateNetworkMessage<VictimRequestingBustMessage>, 15},
    {"VictimBusted", CreateNetworkMessage<VictimBustedMessage>, 16},
    {"PlayerHitWeapon", CreateNetworkMessage<PlayerHitWeaponMessage>, 22},
    {"RequestWeapon", CreateNetworkMessage<RequestWeaponMessage>, 23},
    {"AddWeapon", CreateNetworkMessage<AddWeaponMessage>, 24},
    {"RemoveWeaponMessage", CreateNetworkMessage<RemoveWeaponMessage>, 25},
    {"ContractSpikeStrip", CreateNetworkMessage<ContractSpikeStripMessage>, 30},
    {"StartPursuit", CreateNetworkMessage<StartPursuitMessage>, 18},
    {"EndPursuit", CreateNetworkMessage<EndPursuitMessage>, 19},
    {"CancelCooldown", CreateNetworkMessage<CancelCooldownMessage>, 20},
    {"Synchronised Event", CreateNetworkMessage<SynchronisedEventMessage>, 32},
    {"Update Target Checkpoint", CreateNetworkMessage<UpdateTargetCheckpointMessage>, 33},
    {"PersonalBestUpdate", CreateNetworkMessage<PersonalBestUpdateMessage>, 9},
    {"TeamsSynced", CreateNetworkMessage<TeamsSyncedMessage>, 3},
    {"PlayerStatusDataMessage", CreateNetworkMessage<PlayerStatusDataMessage>, 21},
    {"FelonyBarUpdate", CreateNetworkMessage<FelonyBarUpdateMessage>, 17},
    {"KillRoadBlock", CreateNetworkMessage<KillRoadBlockMessage>, 31},
    {"HelicopterUpdate", CreateNetworkMessage<HelicopterUpdateMessage>, 26},
    {"HelicopterEMPed", CreateNetworkMessage<HelicopterEMPedMessage>, 28},
    {"HelicopterTeleported", CreateNetworkMessage<HelicopterTeleportedMessage>, 27},
    {"EMPUpdate", CreateNetworkMessage<EMPUpdateMessage>, 29},
    {"TimeoutSyncTime", CreateNetworkMessage<TimeoutSyncTimeMessage>, 10},
    {"SetSelectedCarSelectVehicle", CreateNetworkMessage<SetSelectedCarSelectVehicleMessage>, 34},
    {"TrafficRestart", CreateNetworkMessage<TrafficRestartMessage>, 35},
    {"RoadChanged", CreateNetworkMessage<RoadChangedMessage>, 36},
    {"LobbyStateChange", CreateNetworkMessage<LobbyStateChangeMessage>, 37},
    {"LobbyRequestTeamChangeMessage", CreateNetworkMessage<LobbyRequestTeamChangeMessage>, 38},
    {"LobbyAutobalanceCompleteMessage", CreateNetworkMessage<LobbyAutobalanceCompleteMessage>, 39},
    {"UpdatePercentComplete", CreateNetworkMessage<UpdatePercentCompleteMessage>, 40},
    {"HasCrashed", CreateNetworkMessage<HasCrashedMessage>, 41},
};
} // namespace

// The table has kMessageTypeCount rows in registration order, and a row's position is not its
// message id: row 1 has id 14. Search by messageId instead of indexing with it.
const Entry* Entries()
{
    return kEntries;
}

bool Register(NetworkModuleInput& input)
{
    using namespace GameLogicNetwork;
    // The mark lives until the function returns, so the channel and all its message types are
    // posted under one mark.
    InboxPostingMark posting(&input.flags);
    bool ok =
        input.PostCreateChannel("GameLogic", kEntityTypeId, kMessageTypeCount, kMaxIncomingMessages, kIncomingBytes);
    // The post stands left of the && so that it still runs after an earlier failure. The result is
    // true only if the channel and every type were posted.
    for (const Entry& e : kEntries)
        ok = input.PostRegisterMessageType(e.name, e.factory, kEntityTypeId, e.messageId) && ok;
    return ok;
}

// Posts a single type and creates no channel. False means either that no row has the id, as with
// 42, or that the post itself failed.
bool RegisterOne(NetworkModuleInput& input, uint8_t messageId)
{
    for (const Entry& e : kEntries)
    {
        if (e.messageId != messageId)
            continue;
        // Taken only once a row matches, so an unknown id leaves the inbox flags untouched.
        InboxPostingMark posting(&input.flags);
        return input.PostRegisterMessageType(e.name, e.factory, GameLogicNetwork::kEntityTypeId, e.messageId);
    }
    return false;
}
} // namespace GameMessageRegistry
