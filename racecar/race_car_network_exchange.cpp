// What the race cars send about the local car and do with what the other players send.
#include "network/network_module.h"
#include "racecar/race_car_module.h"
#include "racecar/race_car_support.h"

#include <cmath>

using namespace RaceCarSupport;

namespace
{
constexpr uint8_t kEveryPlayer = 0xFF;

NetworkModuleInput* FindNetworkInput()
{
    return static_cast<NetworkModuleInput*>(GetModuleDirectory().GetInboxSlot(InboxSlot::NetworkInput));
}

template <class Message> bool SendTo(const Message& message)
{
    NetworkModuleInput* input = FindNetworkInput();
    return input != nullptr && SendRaceCarMessage(*input, message);
}

uint8_t SlotBit(uint32_t slot)
{
    return uint8_t(1u << slot);
}
} // namespace

bool RaceCarModule::IsLocalCarOnline(int32_t car) const
{
    return IsCarIndex(car) && links.getLocalPlayerRaceCar != nullptr &&
           links.getLocalPlayerRaceCar() == car && IsInOnlineGame();
}

template <class Message> bool RaceCarModule::SendNetworkMessage(Message message, uint8_t recipientMask)
{
    message.recipientMask = recipientMask;
    return SendTo(message);
}

template bool RaceCarModule::SendNetworkMessage(ResetRaceCarDamageRequestMessage, uint8_t);
template bool RaceCarModule::SendNetworkMessage(SetRaceCarDamageRequestMessage, uint8_t);
template bool RaceCarModule::SendNetworkMessage(SetRaceCarWreckedMessage, uint8_t);
template bool RaceCarModule::SendNetworkMessage(CameraTargetChangedMessage, uint8_t);

int32_t RaceCarModule::GetCarOfPlayerSlot(uint32_t slot) const
{
    if (slot >= kPlayerSlots || links.getPlayerCompetitor == nullptr || links.getCompetitorRaceCar == nullptr)
        return -1;
    const int32_t competitor = links.getPlayerCompetitor(slot);
    if (competitor < 0)
        return -1;
    const int32_t car = links.getCompetitorRaceCar(uint32_t(competitor));
    return IsCarIndex(car) ? car : -1;
}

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
    s.hornActive = std::fabs(r.hornTimer) > 1.1920929e-7f ? 1 : 0;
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

void RaceCarModule::ReceiveNetworkMessages(RecordList& incoming)
{
    namespace Id = RaceCarNetwork;
    for (int32_t i = 0; i < incoming.count; ++i)
    {
        auto* message = static_cast<NetworkMessage*>(incoming.entries[i].data);
        const uint32_t sender = message->peerSlot;
        const bool senderInRange = sender < kPlayerSlots;
        const int32_t car = GetCarOfPlayerSlot(sender);
        switch (message->GetMessageId())
        {
        case Id::kStateChanged:
        {
            const RaceCarNetState& s = static_cast<RaceCarStateChangedMessage*>(message)->state;
            if (IsCarActive(car))
            {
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
                if (vehicleId != r.GetModelId() && vehicleList.FindVehicle(vehicleId) != nullptr)
                    SetVehicle(car, vehicleId, 1);
            }
            message->handled = 1;
            break;
        }
        case Id::kInitialStateRequest:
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
                const float level = static_cast<SetRaceCarDamageRequestMessage*>(message)->damageLevel;
                SetCarDamage(car, std::fmin(std::fmax(level, 0.0f), 1.0f), 0);
            }
            message->handled = 1;
            break;
        }
        case Id::kCameraTargetChanged:
        {
            const uint32_t target = static_cast<CameraTargetChangedMessage*>(message)->targetPlayerSlot;
            if (target == 0xFFFFFFFFu)
                break;
            if (senderInRange)
            {
                const int32_t watched = GetCarOfPlayerSlot(target);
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
