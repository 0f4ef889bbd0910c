#pragma once
// The voice of an online game as the player slots see it: which of up to 32 peer connections are
// heard and spoken to, and the status bits the voice code reports for this machine and for each
// connection. Filled by the voice code; the slots only mute, unmute and ask.
#include <cstdint>

class VoiceGroup
{
public:
    static constexpr int32_t kConnections = 32;
    // Status bits of this machine.
    static constexpr uint32_t kLocalStatusA = 0x8;
    static constexpr uint32_t kLocalStatusC = 0x4;
    // Status bits of a connection.
    static constexpr uint32_t kRemoteStatusA = 0x2;
    static constexpr uint32_t kRemoteStatusC = 0x10;

    // Set: the connection is neither sent to nor heard; clear: both again. -1 for an index
    // outside 0..31, 0 otherwise.
    int32_t Mute(int32_t connection, bool muted)
    {
        if (connection < 0 || connection >= kConnections)
            return -1;
        const uint32_t bit = 1u << connection;
        sendMask = muted ? (sendMask & ~bit) : (sendMask | bit);
        receiveMask = muted ? (receiveMask & ~bit) : (receiveMask | bit);
        return 0;
    }
    uint32_t RemoteStatus(int32_t connection) const
    {
        return connection >= 0 && connection < kConnections ? remoteStatus[connection] : 0;
    }

    uint32_t sendMask = 0xFFFFFFFFu;
    uint32_t receiveMask = 0xFFFFFFFFu;
    uint32_t localStatus = 0;
    uint32_t remoteStatus[kConnections] = {};
    // One bit per connection: set while that connection is heard through the speakers.
    uint32_t speakerMask = 0;
};
