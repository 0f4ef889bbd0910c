#pragma once
#include <cstdint>
#include <cstring>

namespace VX::Scene
{
// A stream of variable-size records in fixed storage. A record is one byte nobody reads, the u32
// kind, the u32 payload size, eight bytes nobody reads, then the payload, 17 bytes in and on a
// 16-byte boundary; the next record starts 16 + the payload size rounded up to 16 bytes on. The
// two u32 sit unaligned, so they are read and written byte-wise.
template <uint32_t Bytes> class RecordStream
{
public:
    static constexpr uint32_t kStorageBytes = Bytes;
    static constexpr uint32_t kPayloadOffset = 17;

    RecordStream() { Construct(); }
    RecordStream(const RecordStream&) = delete;
    RecordStream& operator=(const RecordStream&) = delete;

    // Chooses first so that the first payload lands on a 16-byte boundary; empties the stream.
    void Construct()
    {
        const uintptr_t payload = reinterpret_cast<uintptr_t>(storage) + kPayloadOffset;
        first = uint32_t((16 - payload % 16) % 16);
        Reset();
    }
    void Reset()
    {
        cursor = first;
        count = 0;
    }

    // Room for a payload of size bytes, or null when the record does not fit: the caller then
    // drops it. The payload is left for the caller to fill.
    uint8_t* Append(uint32_t kind, uint32_t size)
    {
        if (cursor > Bytes || uint64_t(cursor) + kPayloadOffset + size > Bytes)
            return nullptr;
        uint8_t* record = storage + cursor;
        std::memcpy(record + 1, &kind, 4);
        std::memcpy(record + 5, &size, 4);
        cursor += 16 + ((size + 15) & ~15u);
        ++count;
        return record + kPayloadOffset;
    }
    bool Append(uint32_t kind, const void* payload, uint32_t size)
    {
        uint8_t* p = Append(kind, size);
        if (p == nullptr)
            return false;
        std::memcpy(p, payload, size);
        return true;
    }

    // Walking: the offset of the first record or of the one after `offset`, -1 at the end. A
    // record whose payload would run past the storage ends the walk.
    int32_t First() const { return Valid(first) ? int32_t(first) : -1; }
    int32_t Next(int32_t offset) const
    {
        const uint64_t next = uint64_t(offset) + 16 + ((uint64_t(Size(offset)) + 15) & ~uint64_t(15));
        return Valid(next) ? int32_t(next) : -1;
    }
    uint32_t Kind(int32_t offset) const { return ReadWord(offset + 1); }
    uint32_t Size(int32_t offset) const { return ReadWord(offset + 5); }
    const uint8_t* Payload(int32_t offset) const { return storage + offset + kPayloadOffset; }
    uint8_t* Payload(int32_t offset) { return storage + offset + kPayloadOffset; }

    // Walking by payload: the first record's payload (its text) and size, returning its kind;
    // null, 0 and -1 when the stream holds no record.
    int32_t ListFirstEntry(const uint8_t** name, uint32_t* word) const
    {
        return EntryAt(count > 0 ? First() : -1, name, word);
    }
    // The same for the record after the one whose payload `current` is; null, 0 and -1 past the
    // used size, and for a pointer that is no payload of this stream.
    int32_t ListNextEntry(const uint8_t* current, const uint8_t** name, uint32_t* word) const
    {
        const uintptr_t at = reinterpret_cast<uintptr_t>(current);
        const uintptr_t base = reinterpret_cast<uintptr_t>(storage) + kPayloadOffset;
        int32_t next = -1;
        if (current != nullptr && at >= base && at - base < Bytes && Valid(at - base))
            next = Next(int32_t(at - base));
        return EntryAt(next, name, word);
    }

    uint32_t GetCount() const { return count; }

    alignas(16) uint8_t storage[Bytes];
    uint32_t cursor = 0;
    uint32_t count = 0;
    uint32_t first = 0;

private:
    bool Valid(uint64_t offset) const
    {
        return offset < cursor && offset + kPayloadOffset <= Bytes &&
               offset + kPayloadOffset + ReadWord(uint32_t(offset) + 5) <= Bytes;
    }
    int32_t EntryAt(int32_t offset, const uint8_t** name, uint32_t* word) const
    {
        if (offset < 0)
        {
            *name = nullptr;
            *word = 0;
            return -1;
        }
        *name = Payload(offset);
        *word = Size(offset);
        return int32_t(Kind(offset));
    }
    uint32_t ReadWord(uint32_t at) const
    {
        uint32_t w = 0;
        std::memcpy(&w, storage + at, 4);
        return w;
    }
};
} // namespace VX::Scene
