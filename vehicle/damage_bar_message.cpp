#include "vehicle/damage_bar_message.h"

#include "network/bit_stream.h"

#include <cmath>
#include <new>

void OnPlayerSetDamageBarMessage::Serialise(BitStream& stream)
{
    stream.SerialiseRangedFloat(damage, 0.0f, 1.0f, 0.005f);
    stream.SerialiseRangedFloat(extraA, 0.0f, 1.0f, 0.005f);
    stream.SerialiseRangedFloat(extraB, 0.0f, 1.0f, 0.005f);
    stream.SerialiseEntityReference(attacker);
    stream.SerialiseRangedFloat(amount, 0.0f, 100.0f, 0.5f);
    stream.SerialiseRangedInt(kind, kMinKind, kMaxKind);
    int32_t extra = int32_t(extraWord);
    stream.SerialiseRangedInt(extra, 0, int32_t(kMaxExtraWord));
    extraWord = uint32_t(extra);
    stream.SerialiseRangedUInt8(wreckState, 0, kMaxWreckState);
}

bool OnPlayerSetDamageBarMessage::IsValid() const
{
    const auto unit = [](float v) { return std::isfinite(v) && v >= 0.0f && v <= 1.0f; };
    return unit(damage) && unit(extraA) && unit(extraB) && std::isfinite(amount) &&
           wreckState <= kMaxWreckState && kind >= kMinKind && kind <= kMaxKind && extraWord <= kMaxExtraWord;
}

void* CreateDamageBarMessage(void* memory, uint32_t size)
{
    if (memory == nullptr || size < sizeof(OnPlayerSetDamageBarMessage))
        return nullptr;
    return new (memory) OnPlayerSetDamageBarMessage();
}
