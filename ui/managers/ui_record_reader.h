#pragma once
// Fixed-offset reads of the UI's bundle records: words, floats, 32-bit pointers, self-relative
// texts and "pointer + count" lists. A null record reads as zero everywhere, so a missing
// sub-record gives the empty answer instead of a crash.
#include <cstdint>
#include <cstring>

#include "resource/loader/resource_handle.h"

// The loader's answer to which resource an import filled a site from (resource_manager.h).
const ResourceEntry* FindImportSiteTarget(const ResourceEntry* owner, uint32_t site, bool handleSite, bool* known);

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

// Reads of records that lie in a loaded resource, for data from outside: what a handle names,
// what a list holds and what a pointer names are taken only where they lie in the resource's MAIN
// block, and a handle stored in it only where an import filled it.

// The data a handle names when its resource holds `bytes` of it from there; else null.
inline const uint8_t* Holding(const DovResource::THandle& h, uint32_t bytes)
{
    return h.GetBytes() >= bytes ? h.GetData() : nullptr;
}
// The bytes of `owner`'s resource from p on; 0 when p lies outside it.
inline uint64_t BytesFrom(const DovResource::THandle& owner, const uint8_t* p)
{
    if (owner.GetData() == nullptr || p == nullptr)
        return 0;
    const uint8_t* begin = owner.entry->Main();
    const uint64_t size = owner.entry->size[MAIN];
    if (p < begin || uint64_t(p - begin) >= size)
        return 0;
    return size - uint64_t(p - begin);
}
// The resource a pointer word of `owner`'s resource leads into: the one an import filled the word
// from, or else `owner`'s own (also when there is no loader to ask).
inline DovResource::THandle PointeeResource(const DovResource::THandle& owner, const uint8_t* word)
{
    if (BytesFrom(owner, word) < 4)
        return owner;
    bool known = true;
    ResourceEntry* target = const_cast<ResourceEntry*>(
        FindImportSiteTarget(owner.entry.Get(), uint32_t(word - owner.entry->Main()), false, &known));
    if (!known || target == nullptr || target->data[MAIN] == 0)
        return owner;
    DovResource::THandle in;
    in.entry = target;
    return in;
}
// The record p names when `bytes` of it lie in `owner`'s resource; else null.
inline const uint8_t* RecordIn(const DovResource::THandle& owner, const uint8_t* p, uint32_t bytes)
{
    return BytesFrom(owner, p) >= bytes && bytes > 0 ? p : nullptr;
}
// The self-relative text at `offset` of a record in `owner`'s resource when it starts in the
// resource and ends there; else null.
inline const char* TextIn(const DovResource::THandle& owner, const uint8_t* record, uint32_t offset)
{
    if (RecordIn(owner, record, offset + 4) == nullptr)
        return nullptr;
    const int32_t rel = I32(record, offset);
    if (rel == 0)
        return nullptr;
    const uint8_t* begin = owner.entry->Main();
    const int64_t at = int64_t(record - begin) + offset + rel;
    const uint64_t size = owner.entry->size[MAIN];
    if (at < 0 || uint64_t(at) >= size)
        return nullptr;
    const char* text = reinterpret_cast<const char*>(begin + at);
    return std::memchr(text, 0, size_t(size - uint64_t(at))) != nullptr ? text : nullptr;
}
inline const char* TextInOrEmpty(const DovResource::THandle& owner, const uint8_t* record, uint32_t offset)
{
    const char* t = TextIn(owner, record, offset);
    return t != nullptr ? t : "";
}
// The list field at `offset` of a record in `owner`'s resource, its count cut to the entries of
// `entryBytes` that lie in the resource its address leads into (`owner`'s, or the one an import
// filled the address from; none when the array lies outside it). `arrayIn`, when given, is set to
// that resource.
inline List ListIn(const DovResource::THandle& owner, const uint8_t* record, uint32_t offset, uint32_t entryBytes,
                   DovResource::THandle* arrayIn = nullptr)
{
    if (arrayIn != nullptr)
        *arrayIn = owner;
    if (RecordIn(owner, record, offset + 8) == nullptr)
        return List{};
    const DovResource::THandle in = PointeeResource(owner, record + offset);
    if (arrayIn != nullptr)
        *arrayIn = in;
    List list = ListAt(record, offset);
    const uint64_t room = BytesFrom(in, list.items) / entryBytes;
    if (room < list.count)
        list.count = uint32_t(room);
    if (list.count == 0)
        list.items = nullptr;
    return list;
}
// The entry `i` of a list of record pointers whose array lies in `arrayIn` (as ListIn gives it),
// when `bytes` of it lie in the resource its pointer leads into (`entryIn`, when given, is set to
// that resource).
inline const uint8_t* EntryIn(const DovResource::THandle& arrayIn, const List& list, uint32_t i, uint32_t bytes,
                              DovResource::THandle* entryIn = nullptr)
{
    if (i >= list.count)
        return nullptr;
    const DovResource::THandle in = PointeeResource(arrayIn, list.items + uint64_t(i) * 4);
    if (entryIn != nullptr)
        *entryIn = in;
    return RecordIn(in, PointerAt(list, i), bytes);
}
} // namespace UIRecord
