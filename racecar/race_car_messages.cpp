/*
 * Turns the race cars' messages into bits and back, announces their types to the network module
 * and queues copies for sending. Each Serialise with a body serves both directions: the stream
 * either takes the fields or fills them, so one field order binds sender and receiver.
 * Registration posts the channel and then its types into the module's input; sending posts a
 * message into that same input. Both hold a posting mark on the input's flags while they do so.
 */
#include "racecar/race_car_messages.h"

#include "network/bit_stream.h"
#include "network/network_module.h"
#include "racecar/race_car_support.h"
#include "app/modules/inbox_posting_mark.h"

#include <cmath>
#include <cstring>

namespace
{
// The 4 payload bytes in memory order.
void SerialiseRawWord(BitStream& stream, void* word)
{
    // The bits travel without range or rounding, so 0.25f arrives as exactly 0.25f. When reading,
    // the stream stores into the word, which must therefore be 4 writable bytes.
    stream.SerialiseBytes(word, 4);
}
} // namespace

void RaceCarUpdateMessage::Serialise(BitStream& stream)
{
    // The state writes its own layout and this message adds no field to it. The system module is
    // looked up anew at each call.
    state.Serialise(stream, RaceCarSupport::FindSystem());
}

void RaceCarStateChangedMessage::Serialise(BitStream& stream)
{
    // The fields carry no tags: changing their order or a range here changes the format for both
    // ends.
    stream.SerialiseInt32(state.vehicleId);
    stream.SerialiseInt32(state.colourId);
    stream.SerialiseRangedUInt(state.engineState, 0, 2);
    stream.SerialiseRangedUInt(state.headlights, 0, 1);
    stream.SerialiseRangedUInt(state.sirenPattern, 0, 4);
    // The ranged call works on a 32-bit value while partBits has 16 bits, hence the local copy.
    uint32_t parts = state.partBits;
    stream.SerialiseRangedUInt(parts, 0, 15);
    // Only a read stores back, so writing leaves the sender's higher part bits as they were. A
    // received 5 sets bits 0 and 2 and clears the rest of the field.
    if (!stream.IsWriting())
        state.partBits = uint16_t(parts & 0xF);
    stream.SerialiseBool(state.isPresent);
    stream.SerialiseBool(state.siren);
    stream.SerialiseBool(state.hornActive);
}

void SetRaceCarDamageRequestMessage::Serialise(BitStream& stream)
{
    SerialiseRawWord(stream, &damageLevel);
}

bool SetRaceCarDamageRequestMessage::IsValid() const
{
    // The level travels as raw bits, so a NaN or an infinity can arrive and has to be caught here.
    // A finite 7.5 still passes.
    return std::isfinite(damageLevel);
}

void CameraTargetChangedMessage::Serialise(BitStream& stream)
{
    stream.SerialiseEntityReference(targetPlayerSlot);
}

void CameraTargetChangedAcknowledgementMessage::Serialise(BitStream& stream)
{
    // Same one-field layout as the change message itself; only the type id tells the two apart.
    stream.SerialiseEntityReference(targetPlayerSlot);
}

void SetRaceCarWreckedMessage::Serialise(BitStream& stream)
{
    SerialiseRawWord(stream, &wreckState);
}

void RaceCarControlsUpdateMessage::Serialise(BitStream& stream)
{
    // The wire order differs from the order in the struct: control2, the flag, 4, 3, 0, 1. Only
    // control3 has a negative range.
    stream.SerialiseRangedFloat(controls.control2, 0.0f, 1.0f, 0.2f);
    stream.SerialiseBool(controls.controlFlag);
    stream.SerialiseRangedFloat(controls.control4, 0.0f, 1.5f, 0.05f);
    stream.SerialiseRangedFloat(controls.control3, -1.0f, 1.0f, 0.05f);
    stream.SerialiseRangedFloat(controls.control0, 0.0f, 1.0f, 0.05f);
    stream.SerialiseRangedFloat(controls.control1, 0.0f, 1.0f, 0.05f);
}

bool RaceCarControlsUpdateMessage::IsValid() const
{
    return !std::isnan(controls.control0) && !std::isnan(controls.control1) &&
           !std::isnan(controls.control2) && !std::isnan(controls.control3);
}

namespace RaceCarMessageRegistry
{
bool Register(NetworkModuleInput& input)
{
    using namespace RaceCarNetwork;
    // A named local, so the mark lasts until the function returns and covers all the posts below.
    InboxPostingMark posting(&input.flags);
    bool ok = input.PostCreateChannel("RaceCarEntity", kEntityTypeId, kMessageTypeCount, kMaxIncomingMessages,
                                      kIncomingBytes);
    // The call stands left of && so that it runs even when ok is already false. With ok first, one
    // failed post would skip every later registration.
    ok = input.PostRegisterMessageType("Race Car Update", CreateNetworkMessage<RaceCarUpdateMessage>,
                                       kEntityTypeId, kUpdate) &&
         ok;
    ok =
        input.PostRegisterMessageType("RaceCarStateChanged", CreateNetworkMessage<RaceCarStateChangedMessage>,
                                      kEntityTypeId, kStateChanged) &&
        ok;
    ok = input.PostRegisterMessageType("Intial Race Car State Request",
                                       CreateNetworkMessage<InitialRaceCarStateRequestMessage>, kEntityTypeId,
                                       kInitialStateRequest) &&
         ok;
    ok = input.PostRegisterMessageType("Reset Racecar Damage Request",
                                       CreateNetworkMessage<ResetRaceCarDamageRequestMessage>, kEntityTypeId,
                                       kResetDamageRequest) &&
         ok;
    ok = input.PostRegisterMessageType("Set Racecar Damage Request",
                                       CreateNetworkMessage<SetRaceCarDamageRequestMessage>, kEntityTypeId,
                                       kSetDamageRequest) &&
         ok;
    ok =
        input.PostRegisterMessageType("CameraTargetChanged", CreateNetworkMessage<CameraTargetChangedMessage>,
                                      kEntityTypeId, kCameraTargetChanged) &&
        ok;
    ok = input.PostRegisterMessageType("CameraTargetChangedAcknowledgement",
                                       CreateNetworkMessage<CameraTargetChangedAcknowledgementMessage>,
                                       kEntityTypeId, kCameraTargetChangedAcknowledgement) &&
         ok;
    ok = input.PostRegisterMessageType("SetRaceCarWrecked", CreateNetworkMessage<SetRaceCarWreckedMessage>,
                                       kEntityTypeId, kSetWrecked) &&
         ok;
    // True only when all nine posts, the channel and eight types, succeeded.
    return ok;
}

void Register()
{
    auto* input =
        static_cast<NetworkModuleInput*>(GetModuleDirectory().GetInboxSlot(InboxSlot::NetworkInput));
    // Without a published input block nothing is registered, and the result of the posts is not
    // passed on.
    if (input != nullptr)
        Register(*input);
}
} // namespace RaceCarMessageRegistry

template <class Message> bool SendRaceCarMessage(NetworkModuleInput& input, const Message& message)
{
    InboxPostingMark posting(&input.flags);
    return input.PostMessage(message) != nullptr;
}

// The template's body is visible only in this source file, so each message class sent from
// elsewhere needs its line here; a new class without one fails at link time.
template bool SendRaceCarMessage(NetworkModuleInput&, const RaceCarUpdateMessage&);
template bool SendRaceCarMessage(NetworkModuleInput&, const RaceCarStateChangedMessage&);
template bool SendRaceCarMessage(NetworkModuleInput&, const InitialRaceCarStateRequestMessage&);
template bool SendRaceCarMessage(NetworkModuleInput&, const ResetRaceCarDamageRequestMessage&);
template bool SendRaceCarMessage(NetworkModuleInput&, const SetRaceCarDamageRequestMessage&);
template bool SendRaceCarMessage(NetworkModuleInput&, const CameraTargetChangedMessage&);
template bool SendRaceCarMessage(NetworkModuleInput&, const CameraTargetChangedAcknowledgementMessage&);
template bool SendRaceCarMessage(NetworkModuleInput&, const SetRaceCarWreckedMessage&);
template bool SendRaceCarMessage(NetworkModuleInput&, const RaceCarControlsUpdateMessage&);
