#pragma once
// Tests only: the small game messages of test channel 1 that the peer-traffic tests send.
#include <cstdint>

#include "network/bit_stream.h"
#include "network/network_message.h"

namespace note_messages
{
// A value (999 marks the message invalid), and a player reference for the identity map.
template <uint32_t Id, bool Every> class Note final : public NetworkMessage
{
public:
    uint32_t GetChannel() const override { return 1; }
    uint32_t GetType() const override { return Id; }
    const char* GetName() const override { return "Note"; }
    void Serialise(BitStream& s) override
    {
        s.SerialiseRangedUInt(value, 0, 1000);
        s.SerialiseEntityReference(player);
    }
    bool IsValid() const override { return value != 999; }
    bool IsReliable() const override { return Every; }
    uint32_t value = 0;
    uint32_t player = 0xFFFFFFFFu;
};
// Every one of them goes, in order.
using Kept = Note<0, true>;
// Only the newest of a frame goes.
using Newest = Note<1, false>;
} // namespace note_messages
