/*
 * Estimates how far a client's clock stands from the host's and tracks which players have finished
 * estimating. Update runs once a frame and does the unprompted sending: requests from a client,
 * restart and completion broadcasts from the host. HandleMessage takes what arrives and leads to
 * SendReply on the host or HandleReply on a client. `state` gates both paths, and the ring of
 * pending request times ties an accepted reply to a request this client made.
 */
#include "player/system/network_time_sync.h"

#include <bit>

#include "core/time/game_clock.h"
#include "network/network_module.h"
#include "player/system/system_messages.h"

namespace
{
bool IsHost(const NetworkTimeSync::Network& network)
{
    return network.state != nullptr && network.state->IsHost();
}

int32_t HostIndex(const NetworkTimeSync::Network& network)
{
    return network.state != nullptr ? network.state->GetHostPlayerId() : -1;
}

uint8_t PlayerBit(int32_t index)
{
    // Index 3 gives 0x08; -1 and 8 give 0, which SendTo takes as nobody. The range test also keeps
    // the shift count from being negative.
    return index >= 0 && index < NetworkTimeSync::kPlayerIndexes ? uint8_t(1u << index) : 0;
}

template <class Message> void SendTo(const NetworkTimeSync::Network& network, Message message, uint8_t mask)
{
    if (network.input == nullptr || mask == 0)
        return;
    message.recipientMask = mask;
    SystemNetwork::Send(*network.input, message);
}
} // namespace

// Clearing the valid flags is enough to refuse replies to earlier requests, so the stored times
// and the write position may stay. The state and the completion mask are left to the caller.
void NetworkTimeSync::ClearEstimate()
{
    // The largest value lets the first accepted reply win the comparison in HandleReply.
    bestRoundTrip = std::numeric_limits<int64_t>::max();
    offset = 0;
    sampleCount = 0;
    for (uint8_t& valid : m_pendingValid)
        valid = 0;
}

void NetworkTimeSync::Start()
{
    ClearEstimate();
    completionMask = 0;
    state = kSyncing;
}

void NetworkTimeSync::Reset()
{
    ClearEstimate();
    completionMask = 0;
    state = kOff;
}

void NetworkTimeSync::Update(const Network& network, const GameClock& clock, uint64_t now)
{
    if (network.state == nullptr || !network.state->IsInOnlineGame())
    {
        // The estimate is dropped once, on the way out of the game; afterwards the state is
        // already off.
        if (state != kOff)
        {
            ClearEstimate();
            state = kOff;
        }
        return;
    }
    // Sending pauses with the state and estimate kept. HandleMessage does not test this flag.
    if (network.state->IsCurrentGameFlagSet())
        return;
    const bool host = IsHost(network);
    // Comes before CheckCompletion, so completions gathered earlier cannot end the sync in the
    // very frame that restarts it.
    if (host && state == kSyncing && network.state->GetSessionFlag())
        RestartAsHost(network);
    if (state == kSyncing)
    {
        if (host)
            CheckCompletion(network);
        else
            SendRequest(network, clock, now);
    }
    // This way to off keeps the offset, unlike the offline path above.
    if (state == kSynced && !network.state->IsGameInProgress())
        state = kOff;
}

void NetworkTimeSync::RestartAsHost(const Network& network)
{
    ClearEstimate();
    completionMask = 0;
    SendTo(network, SyncTimeRestartMessage(), SystemNetwork::kBroadcast);
}

void NetworkTimeSync::CheckCompletion(const Network& network)
{
    const uint32_t players = network.state->GetPlayerCount();
    // The host sets no bit for itself, hence the 1: with three players, bits 1 and 6 give 2 + 1 =
    // 3.
    if (uint32_t(std::popcount(completionMask)) + 1 != players)
        return;
    SendTo(network, SyncTimeCompleteMessage(), SystemNetwork::kBroadcast);
    state = kSynced;
}

void NetworkTimeSync::SendRequest(const Network& network, const GameClock& clock, uint64_t now)
{
    const uint8_t hostBit = PlayerBit(HostIndex(network));
    // Frame 0 sends as well, since 0 % 5 is 0.
    if (hostBit == 0 || clock.running == 0 || clock.frameCount % kRequestFrames != 0)
        return;
    SyncTimeMessage request;
    request.clientTime = now;
    // The oldest pending request makes room for the newest.
    m_pending[m_pendingNext] = now;
    m_pendingValid[m_pendingNext] = 1;
    m_pendingNext = (m_pendingNext + 1) % kPendingRequests;
    SendTo(network, request, hostBit);
}

// Searches the whole ring for the exact time, so replies may arrive in another order than their
// requests.
bool NetworkTimeSync::TakePendingRequest(uint64_t clientTime)
{
    for (uint32_t i = 0; i < kPendingRequests; ++i)
    {
        if (m_pendingValid[i] == 0 || m_pending[i] != clientTime)
            continue;
        // A reply counts once: a repeated one finds its request gone.
        m_pendingValid[i] = 0;
        return true;
    }
    return false;
}

void NetworkTimeSync::HandleMessage(const Network& network, NetworkMessage& message, uint32_t size,
                                    const GameClock& clock, uint64_t now)
{
    const bool host = IsHost(network);
    const int32_t sender = int32_t(message.peerSlot);
    switch (message.GetType())
    {
    case SystemNetwork::kSyncTime:
        if (host)
            SendReply(network, message, size, clock, now);
        break;
    case SystemNetwork::kSyncTimeReply:
        if (!host && state == kSyncing)
            HandleReply(network, message, size, clock, now);
        break;
    case SystemNetwork::kSyncTimeComplete:
        if (host)
        {
            // Only a player of the game, under one of its eight indexes, completes.
            if (network.state->IsPlayerInGame(sender) && PlayerBit(sender) != 0)
                completionMask |= uint64_t(1) << sender;
        }
        else if (sender == HostIndex(network) && sender >= 0)
            state = kSynced;
        message.handled = 1;
        break;
    case SystemNetwork::kSyncTimeRestart:
        // Without a known host HostIndex is -1, and a sender of -1 would match it; `sender >= 0`
        // rules that out.
        if (!host && sender == HostIndex(network) && sender >= 0)
            Start();
        message.handled = 1;
        break;
    default:
        break;
    }
}

void NetworkTimeSync::SendReply(const Network& network, const NetworkMessage& message, uint32_t size,
                                const GameClock& clock, uint64_t now)
{
    const int32_t sender = int32_t(message.peerSlot);
    // The size is tested before the cast below, which reads a field beyond the common message
    // head.
    if (size < sizeof(SyncTimeMessage) || !network.state->IsPlayerInGame(sender) || clock.running == 0 ||
        clock.scale != 1.0f)
        return;
    SyncTimeReplyMessage reply;
    reply.clientTime = static_cast<const SyncTimeMessage&>(message).clientTime;
    // Takes the host's own offset out: at 1,000,000 with an offset of 33,332 it sends 966,668.
    // Unsigned wrapping makes a negative offset add.
    reply.hostTime = now - uint64_t(offset);
    SendTo(network, reply, PlayerBit(sender));
}

void NetworkTimeSync::HandleReply(const Network& network, const NetworkMessage& message, uint32_t size,
                                  const GameClock& clock, uint64_t now)
{
    const int32_t host = HostIndex(network);
    if (size < sizeof(SyncTimeReplyMessage) || clock.running == 0 || host < 0 || int32_t(message.peerSlot) != host)
        return;
    const auto& reply = static_cast<const SyncTimeReplyMessage&>(message);
    // Last of the checks, so a reply refused above does not use up the request it names.
    if (!TakePendingRequest(reply.clientTime))
        return;
    const int64_t roundTrip = int64_t(now - reply.clientTime);
    if (roundTrip < bestRoundTrip)
    {
        bestRoundTrip = roundTrip;
        // The tick length in whole microseconds (16,666 at 60 Hz).
        const float tickMicroseconds = clock.step * 1000000.0f;
        // Converting a float outside the integer's range is undefined, so a step out of bounds, or
        // NaN, gives 0 and leaves the offset alone.
        const int64_t tick = tickMicroseconds >= 1.0f && tickMicroseconds < 1.0e12f ? int64_t(tickMicroseconds) : 0;
        if (tick > 0)
        {
            // Local minus host time, less half the round trip, rounded to whole ticks and moved
            // back by one. The difference wraps like the clocks, so a wild host time cannot
            // overflow it.
            const int64_t difference =
                int64_t(now - uint64_t(roundTrip / 2) - reply.hostTime + uint64_t(tick / 2));
            // With a tick of 16,666, a difference of 131,789 holds 7 whole ticks; less one is 6,
            // so the offset becomes 99,996.
            offset = int64_t((uint64_t(difference / tick) - 1) * uint64_t(tick));
        }
    }
    ++sampleCount;
    // Equality rather than `>=` sends this once, though later replies still count. The state stays
    // kSyncing until the host's own completion arrives.
    if (sampleCount == kSamplesToComplete)
        SendTo(network, SyncTimeCompleteMessage(), PlayerBit(host));
}
