#pragma once
#include <cstdint>

#include "network/network_message.h"

// A race car's damage as its owner's machine has it, sent to every peer on each change.
class OnPlayerSetDamageBarMessage final : public NetworkMessage
{
public:
    static constexpr uint32_t kEntityType = 5;
    static constexpr uint8_t kMessageId = 0;
    static constexpr uint8_t kMaxWreckState = 6;
    static constexpr int32_t kMinKind = -1;
    static constexpr int32_t kMaxKind = 9;
    static constexpr uint32_t kMaxExtraWord = 6;

    OnPlayerSetDamageBarMessage() { recipientMask = 0xFF; }

    uint32_t GetChannel() const override { return kEntityType; }
    uint32_t GetType() const override { return kMessageId; }
    const char* GetName() const override { return "OnPlayerSetDamageBarMessage"; }
    // damage, extra A, extra B, attacker, amount, kind, extra word, wreck state.
    void Serialise(BitStream& stream) override;
    // The wire ranges leave room for values no sender makes (a wreck state of 7, say); a
    // received message is acted on only when every field lies in its range.
    bool IsValid() const override;

    float damage = 0.0f;
    float extraA = 0.0f;
    float extraB = 0.0f;
    uint8_t wreckState = 0;
    // The attacker's player, -1 none.
    int32_t attacker = -1;
    float amount = 0.0f;
    int32_t kind = -1;
    uint32_t extraWord = 0;
};

// The channel's factory: builds the message in the list; null when the list is full.
NetworkMessage* CreateDamageBarMessage(RecordList& list);
