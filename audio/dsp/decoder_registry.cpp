#include "audio/dsp/decoder_registry.h"

namespace ko::audio::core
{
namespace
{
KeyedList g_decoderTypes;
}

DecoderType* RegisterDecoderType(DecoderType* type, uint32_t tag)
{
    type->key = tag;
    return static_cast<DecoderType*>(InsertUnique(g_decoderTypes, type));
}

void UnregisterDecoderType(DecoderType* type)
{
    KeyedNodeA** link = reinterpret_cast<KeyedNodeA**>(&g_decoderTypes.head);
    KeyedNodeA* previous = nullptr;
    for (KeyedNodeA* n = *link; n != nullptr; previous = n, n = n->next)
        if (n == type)
        {
            if (previous == nullptr)
                g_decoderTypes.head = n->next;
            else
                previous->next = n->next;
            if (g_decoderTypes.tail == n)
                g_decoderTypes.tail = previous;
            --g_decoderTypes.count;
            n->next = nullptr;
            return;
        }
}

DecoderType* FindDecoderType(uint32_t tag)
{
    return static_cast<DecoderType*>(FindByKey(static_cast<KeyedNodeA*>(g_decoderTypes.head), tag));
}

PacketQueue* CreateDecoder(System* system, uint32_t tag, uint32_t channels, uint32_t* workSize, DecoderType** typeOut)
{
    DecoderType* type = FindDecoderType(tag);
    if (type == nullptr || type->create == nullptr)
        return nullptr;
    PacketQueue* decoder = type->create(system, channels);
    if (decoder == nullptr)
        return nullptr;
    if (workSize != nullptr)
        *workSize = type->workSize != nullptr ? type->workSize(decoder) : 0;
    if (typeOut != nullptr)
        *typeOut = type;
    return decoder;
}

void DestroyDecoder(System* system, DecoderType* type, PacketQueue* decoder)
{
    if (decoder == nullptr)
        return;
    if (type != nullptr && type->destroy != nullptr)
        type->destroy(system, decoder);
}
} // namespace ko::audio::core
