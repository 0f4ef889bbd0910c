// What the race cars send about the local car and do with what the other players send.
#include "core/time/game_clock.h"
#include "network/network_module.h"
#include "player/system_module.h"
#include "racecar/race_car_module.h"
#include "racecar/race_car_support.h"

#include <cmath>

using namespace RaceCarSupport;

namespace
{
// One bit per player slot, so all bits set addresses each slot; SlotBit makes the mask for a
// single one.
constexpr uint8_t kEveryPlayer = 0xFF;

// Looks the inbox up afresh on each send, so a slot that was cleared or replaced takes effect at
// once. The result may be null, which SendTo checks.
NetworkModuleInput* FindNetworkInput()
{
    return static_cast<NetworkModuleInput*>(GetModuleDirectory().GetInboxSlot(InboxSlot::NetworkInput));
}

// False means either that no network inbox is registered or that it did not take the message.
// SendLocalCarStateIfChanged relies on this result to decide whether to try again.
template <class Message> bool SendTo(const Message& message)
{
    NetworkModuleInput* input = FindNetworkInput();
    return input != nullptr && SendRaceCarMessage(*input, message);
}

// The slot must be below 8: slot 3 gives 0x08, but slot 8 would give 256, which the cast cuts to
// 0, a mask that names nobody. Callers check the range first.
uint8_t SlotBit(uint32_t slot)
{
    return uint8_t(1u << slot);
}
} // namespace

// The index check comes first, so a car of -1 cannot match a link that returns -1 for "no local
// car".
bool RaceCarModule::IsLocalCarOnline(int32_t car) const
{
    return IsCarIndex(car) && links.getLocalPlayerRaceCar != nullptr &&
           links.getLocalPlayerRaceCar() == car && IsInOnlineGame();
}

// Takes the message by value because it writes the mask into its own copy; the caller's message
// keeps its mask.
template <class Message> bool RaceCarModule::SendNetworkMessage(Message message, uint8_t recipientMask)
{
    message.recipientMask = recipientMask;
    return SendTo(message);
}

// The template's body is in this source file, so code elsewhere can link against it only for the
// types listed here. A new message type sent from another file needs its own line.
template bool RaceCarModule::SendNetworkMessage(ResetRaceCarDamageRequestMessage, uint8_t);
template bool RaceCarModule::SendNetworkMessage(SetRaceCarDamageRequestMessage, uint8_t);
template bool RaceCarModule::SendNetworkMessage(SetRaceCarWreckedMessage, uint8_t);
template bool RaceCarModule::SendNetworkMessage(CameraTargetChangedMessage, uint8_t);
template bool RaceCarModule::SendNetworkMessage(RaceCarUpdateMessage, uint8_t);
template bool RaceCarModule::SendNetworkMessage(InitialRaceCarStateRequestMessage, uint8_t);
template bool RaceCarModule::SendNetworkMessage(RaceCarControlsUpdateMessage, uint8_t);

// Goes from slot to competitor to car and returns -1 where the chain breaks. A result of 0 or more
// is a valid index into cars, but says nothing about whether that car is active.
int32_t RaceCarModule::GetCarOfPlayerSlot(uint32_t slot) const
{
    if (slot >= kPlayerSlots || links.getPlayerCompetitor == nullptr || links.getCompetitorRaceCar == nullptr)
        return -1;
    // Checked before the cast below, which would turn -1 into 4294967295.
    const int32_t competitor = links.getPlayerCompetitor(slot);
    if (competitor < 0)
        return -1;
    const int32_t car = links.getCompetitorRaceCar(uint32_t(competitor));
    return IsCarIndex(car) ? car : -1;
}

// Each call serves one recipient with two messages, motion first and then controls. Every early
// return comes before the first send, so the recipient is never sent controls alone.
void RaceCarModule::SendLocalCarUpdate()
{
    // 1-2: a ready local car with a vehicle, and a player whose turn it is.
    const int32_t car = LocalPlayerRaceCar();
    if (car < 0 || !IsCarFullyReady(car) || !CarHasVehicle(car) || links.captureCarState == nullptr)
        return;
    const int32_t recipient = links.getUpdateRecipient != nullptr ? links.getUpdateRecipient() : -1;
    if (recipient < 0 || recipient >= int32_t(kPlayerSlots))
        return;
    // 3: the band between the local car and the car the recipient watches.
    int32_t band = 0;
    // Set when that player reports a camera target. While it is -1 the band stays 0, so a
    // recipient whose target is unknown counts as near and gets the full block.
    const int32_t watched = watchedCarBySlot[recipient];
    if (watched != -1 && IsCarActive(watched) && links.getCarDistanceBand != nullptr)
        band = links.getCarDistanceBand(car, watched);
    // 5: stamped one step ahead, the time the state is for on arrival.
    SystemModule* system = FindSystem();
    const GameClock* clock = system != nullptr ? system->GetSimClock() : nullptr;
    if (clock == nullptr)
        return;
    // The cast drops the fraction: at 2,000,000 us with a step of 1/60 s, 16,666 is added and the
    // stamp is 2,016,666.
    const uint64_t time = clock->timeUs + uint64_t(int64_t(clock->step * 1000000.0f));
    // 4, 6: the full block only to a nearby watcher of an awake car.
    RaceCarUpdateMessage update;
    const int32_t slot = cars[car].vehicleWorldSlot;
    // The first capture leaves out the full block because whether the car is inactive is known
    // only from its result. For a near, awake car the second capture then fills the same state
    // again with the block included. If either fails, neither message is sent.
    if (!links.captureCarState(slot, update.state, time, false))
        return;
    if (band == 0 && update.state.inactive == 0 && !links.captureCarState(slot, update.state, time, true))
        return;
    const uint8_t mask = SlotBit(uint32_t(recipient));
    SendNetworkMessage(update, mask);
    // 7.
    RaceCarControlsUpdateMessage controls;
    // values[4] is passed over: the fifth control sent is extraValue.
    const CarControls& c = cars[car].controls;
    controls.controls.control0 = c.values[0];
    controls.controls.control1 = c.values[1];
    controls.controls.control2 = c.values[2];
    controls.controls.control3 = c.values[3];
    controls.controls.control4 = c.extraValue;
    controls.controls.controlFlag = c.flags[5];
    SendNetworkMessage(controls, mask);
}

// Asks only the player who drives the car. The answer comes back as an ordinary state change,
// which ReceiveNetworkMessages applies. If no slot plays the owning competitor, nothing is sent.
void RaceCarModule::RequestInitialState(int32_t car)
{
    const RaceCarRecord* r = GetCarRecord(car);
    if (r == nullptr || r->owner == RaceCarRecord::kNoOwner || links.getCompetitorType == nullptr ||
        links.getCompetitorType(r->owner) != 1 || links.getPlayerCompetitor == nullptr)
        return;
    // The owner's player slot: the slot whose player drives that competitor.
    for (uint32_t slot = 0; slot < kPlayerSlots; ++slot)
        if (links.getPlayerCompetitor(slot) == int32_t(r->owner))
        {
            SendNetworkMessage(InitialRaceCarStateRequestMessage{}, SlotBit(slot));
            return;
        }
}

// Builds a snapshot of the car's visible set-up and compares it with the last one that went out.
// That stored snapshot is also the answer given to initial state requests.
void RaceCarModule::SendLocalCarStateIfChanged()
{
    const int32_t car = links.getLocalPlayerRaceCar != nullptr ? links.getLocalPlayerRaceCar() : -1;
    if (!IsCarActive(car))
        return;
    const RaceCarRecord& r = cars[car];
    RaceCarStateChangedMessage message;
    RaceCarNetState& s = message.state;
    s.vehicleId = int32_t(r.GetModelId());
    s.colourId = int32_t(r.GetColourId());
    s.engineState = r.engineState;
    s.headlights = r.headlights;
    s.sirenPattern = uint32_t(r.sirenPattern);
    s.partBits = r.GetPartBits();
    s.isPresent = 1;
    s.siren = r.siren;
    // Only on or off is sent, not the time left: a timer of 0.5 becomes 1, and the receiver starts
    // its own timer at 0.8.
    s.hornActive = std::fabs(r.hornTimer) > 1.1920929e-7f ? 1 : 0;
    // Until a first broadcast has gone out there is nothing valid to compare with, so the flag
    // forces a send even if the snapshot happens to equal the stored one.
    if (netStateBroadcast != 0 && s == lastSentNetState)
        return;
    message.recipientMask = kEveryPlayer;
    // Remembered only once it went out, so a change lost to a full pool is sent again.
    if (!SendTo(message))
        return;
    lastSentNetState = s;
    netStateBroadcast = 1;
}

void RaceCarModule::ReceiveNetworkMessages()
{
    if (!IsInOnlineGame())
        return;
    const auto* state =
        static_cast<const NetworkModuleState*>(GetModuleDirectory().GetInboxSlot(InboxSlot::NetworkHandle));
    RecordList* incoming =
        state != nullptr ? state->GetIncomingMessages(RaceCarNetwork::kEntityTypeId) : nullptr;
    if (incoming != nullptr)
        ReceiveNetworkMessages(*incoming);
}

// The car to change is found from the sender's slot, not from anything in the message body. The
// list is only read and its messages marked; emptying it is left to the caller.
void RaceCarModule::ReceiveNetworkMessages(RecordList& incoming)
{
    namespace Id = RaceCarNetwork;
    for (int32_t i = 0; i < incoming.count; ++i)
    {
        auto* message = static_cast<NetworkMessage*>(incoming.entries[i].data);
        const uint32_t sender = message->peerSlot;
        const bool senderInRange = sender < kPlayerSlots;
        const int32_t car = GetCarOfPlayerSlot(sender);
        switch (message->GetType())
        {
        case Id::kUpdate:
        {
            if (car >= 0)
            {
                const RaceCarPhysicsState& s = static_cast<RaceCarUpdateMessage*>(message)->state;
                RaceCarRecord& r = cars[car];
                // (a) A car far from what the camera watches is not simulated here.
                const int32_t band =
                    links.getCarDistanceBand != nullptr
                        ? links.getCarDistanceBand(
                              links.getCameraTargetCar != nullptr ? links.getCameraTargetCar() : -1, car)
                        : 0;
                // Must run before the readiness test in (c), which depends on this bit: at band 5
                // or more the car stops being ready and its entity follows the update in this same
                // pass. The mask is 64 bits wide because an inverted 32-bit 1 would drop any flags
                // above bit 31.
                r.stateFlags = band < 5 ? (r.stateFlags | 1u) : (r.stateFlags & ~uint64_t(1));
                // (b) The vehicle world buffers and applies it.
                if (links.postRemoteCarState != nullptr)
                    links.postRemoteCarState(car, s);
                // (c) Without a simulated vehicle the entity follows the updates directly.
                if (!IsCarFullyReady(car) || !CarHasVehicle(car))
                {
                    for (int32_t row = 0; row < 4; ++row)
                    {
                        const KoMathVPU::Vector4& v = s.transform.rows[row];
                        // The fourth components are set here instead of being taken from the
                        // message: 0 for the three axes and 1 for the position row.
                        r.worldMatrix.rows[row] = KoMathVPU::Vector4{v.x, v.y, v.z, row == 3 ? 1.0f : 0.0f};
                    }
                    r.velocity =
                        KoMathVPU::Vector4{s.linearVelocity.x, s.linearVelocity.y, s.linearVelocity.z, 0.0f};
                }
            }
            message->handled = 1;
            break;
        }
        case Id::kStateChanged:
        {
            const RaceCarNetState& s = static_cast<RaceCarStateChangedMessage*>(message)->state;
            if (IsCarActive(car))
            {
                // The siren pattern is compared as unsigned, so a negative number from a peer
                // arrives as a huge one and ends at 4 instead of passing as small.
                RaceCarRecord& r = cars[car];
                r.siren = s.siren;
                // A peer's values are kept to what the car can show.
                r.sirenPattern = int32_t(s.sirenPattern <= 4 ? s.sirenPattern : 4);
                r.headlights = s.headlights;
                r.hornTimer = s.hornActive != 0 ? 0.8f : 0.0f;
                r.engineState = s.engineState <= 2 ? s.engineState : 2;
                r.SetColourId(uint32_t(s.colourId));
                r.SetPartBits(uint16_t(s.partBits & 0xF));
                // Only a vehicle the list knows may pick the bundles that stream.
                const uint32_t vehicleId = uint32_t(s.vehicleId);
                // An unchanged id is skipped too, so a message that only toggles the siren does
                // not set the vehicle again.
                if (vehicleId != r.GetModelId() && vehicleList.FindVehicle(vehicleId) != nullptr)
                    SetVehicle(car, vehicleId, 1);
            }
            message->handled = 1;
            break;
        }
        case Id::kInitialStateRequest:
            // Before the first broadcast the request is consumed without an answer; the broadcast,
            // when it comes, goes to every slot and so reaches the asker as well.
            if (senderInRange && netStateBroadcast != 0)
            {
                RaceCarStateChangedMessage answer;
                answer.state = lastSentNetState;
                answer.recipientMask = SlotBit(sender);
                SendTo(answer);
            }
            message->handled = 1;
            break;
        case Id::kResetDamageRequest:
            if (car >= 0)
                ResetCarDamage(car);
            message->handled = 1;
            break;
        case Id::kSetDamageRequest:
        {
            if (car >= 0)
            {
                // The inner fmax also deals with NaN, since it returns the other operand: NaN
                // becomes 0, 7.0 becomes 1.0.
                const float level = static_cast<SetRaceCarDamageRequestMessage*>(message)->damageLevel;
                SetCarDamage(car, std::fmin(std::fmax(level, 0.0f), 1.0f), 0);
            }
            message->handled = 1;
            break;
        }
        case Id::kCameraTargetChanged:
        {
            const uint32_t target = static_cast<CameraTargetChangedMessage*>(message)->targetPlayerSlot;
            // Leaves before the message is marked handled and sends no acknowledgement.
            if (target == 0xFFFFFFFFu)
                break;
            if (senderInRange)
            {
                const int32_t watched = GetCarOfPlayerSlot(target);
                // A target without an active car leaves the earlier watched car in place, yet the
                // sender still gets its acknowledgement.
                if (IsCarActive(watched))
                    watchedCarBySlot[sender] = watched;
                CameraTargetChangedAcknowledgementMessage ack;
                ack.targetPlayerSlot = target;
                ack.recipientMask = SlotBit(sender);
                SendTo(ack);
            }
            message->handled = 1;
            break;
        }
        case Id::kCameraTargetChangedAcknowledgement:
            if (senderInRange)
                acknowledgedTargetBySlot[sender] = int32_t(
                    static_cast<CameraTargetChangedAcknowledgementMessage*>(message)->targetPlayerSlot);
            break;
        case Id::kSetWrecked:
        {
            const uint32_t wreck = static_cast<SetRaceCarWreckedMessage*>(message)->wreckState;
            // A value above 6 is dropped, not clamped as the engine state is, so the car keeps the
            // state it had.
            if (car >= 0 && wreck <= 6)
                cars[car].driveState = wreck;
            message->handled = 1;
            break;
        }
        default:
            break;
        }
    }
}
