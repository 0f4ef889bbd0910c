/*
 * Packs and unpacks one car's damage state with a single routine for both directions, and checks
 * the ranges of a message that came in.
 */
#include "vehicle/damage_bar_message.h"

#include "network/bit_stream.h"

#include <cmath>

void OnPlayerSetDamageBarMessage::Serialise(BitStream& stream)
{
    stream.SerialiseRangedFloat(damage, 0.0f, 1.0f, 0.005f);
    stream.SerialiseRangedFloat(extraA, 0.0f, 1.0f, 0.005f);
    stream.SerialiseRangedFloat(extraB, 0.0f, 1.0f, 0.005f);
    // The attacker goes as its player's network identity; -1 (none) travels as its 32 bits.
    uint32_t player = uint32_t(attacker);
    stream.SerialiseEntityReference(player);
    // Copied back because the stream works on the unsigned local; on a read this is where the
    // received id reaches the field.
    attacker = int32_t(player);
    stream.SerialiseRangedFloat(amount, 0.0f, 100.0f, 0.5f);
    stream.SerialiseRangedInt(kind, kMinKind, kMaxKind);
    stream.SerialiseRangedUInt(extraWord, 0, kMaxExtraWord);
    // The byte goes through a 32-bit local; three bits carry at most 7, so narrowing back loses
    // nothing.
    uint32_t state = wreckState;
    stream.SerialiseRangedUInt(state, 0, kMaxWreckState);
    wreckState = uint8_t(state);
}

bool OnPlayerSetDamageBarMessage::IsValid() const
{
    const auto unit = [](float v) { return std::isfinite(v) && v >= 0.0f && v <= 1.0f; };
    return unit(damage) && unit(extraA) && unit(extraB) && std::isfinite(amount) &&
           wreckState <= kMaxWreckState && kind >= kMinKind && kind <= kMaxKind && extraWord <= kMaxExtraWord;
}

NetworkMessage* CreateDamageBarMessage(RecordList& list)
{
    return CreateNetworkMessage<OnPlayerSetDamageBarMessage>(list);
}
