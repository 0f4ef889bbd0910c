#pragma once
// Fixed-offset reads of the UI's bundle records: words, floats, 32-bit pointers, self-relative
// texts and "pointer + count" lists. A null record reads as zero everywhere, so a missing
// sub-record gives the empty answer instead of a crash.
#include <cstdint>
#include <cstring>

#include "resource/loader/resource_handle.h"

namespace UIRecord
{
inline uint32_t U32(const uint8_t* record, uint32_t offset)
{
    uint32_t v = 0;
    if (record != nullptr)
        std::memcpy(&v, record + offset, sizeof(v));
    return v;
}
inline int32_t I32(const uint8_t* record, uint32_t offset) { return int32_t(U32(record, offset)); }
inline uint64_t U64(const uint8_t* record, uint32_t offset)
{
    uint64_t v = 0;
    if (record != nullptr)
        std::memcpy(&v, record + offset, sizeof(v));
    return v;
}
inline float F32(const uint8_t* record, uint32_t offset)
{
    float v = 0.0f;
    if (record != nullptr)
        std::memcpy(&v, record + offset, sizeof(v));
    return v;
}
inline uint8_t U8(const uint8_t* record, uint32_t offset) { return record != nullptr ? record[offset] : 0; }
inline uint8_t* Pointer(const uint8_t* record, uint32_t offset)
{
    return reinterpret_cast<uint8_t*>(uintptr_t(U32(record, offset)));
}
// The text a field points at by its offset from the field itself; null for offset 0.
inline const char* Text(const uint8_t* record, uint32_t offset)
{
    const int32_t rel = I32(record, offset);
    if (record == nullptr || rel == 0)
        return nullptr;
    return reinterpret_cast<const char*>(record + offset + rel);
}
inline const char* TextOrEmpty(const uint8_t* record, uint32_t offset)
{
    const char* t = Text(record, offset);
    return t != nullptr ? t : "";
}
inline DovResource::THandle Handle(const uint8_t* record, uint32_t offset)
{
    DovResource::THandle h;
    if (record != nullptr)
        std::memcpy(static_cast<void*>(&h), record + offset, sizeof(h));
    return h;
}
// A list field: the array's 32-bit address at the offset, the count behind it.
struct List
{
    uint8_t* items = nullptr;
    uint32_t count = 0;
};
inline List ListAt(const uint8_t* record, uint32_t offset)
{
    List list{Pointer(record, offset), U32(record, offset + 4)};
    if (list.items == nullptr)
        list.count = 0;
    return list;
}
// Entry i of a list of 32-bit record pointers.
inline uint8_t* PointerAt(const List& list, uint32_t index)
{
    return index < list.count ? Pointer(list.items, index * 4) : nullptr;
}
} // namespace UIRecord
