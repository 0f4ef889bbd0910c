#pragma once
#include <cstddef>
#include <cstdint>
#include <new>

#include "online/client/core/memory_groups.h"

// Text and byte members of message objects. Both either own their storage (made in their memory
// group) or refer to storage someone else keeps alive: a receive buffer after an in-place
// decode, or the member block of the enclosing object after a copy or a relocation.
namespace Fenra
{
class TdfString
{
public:
    static constexpr uint8_t kOwned = 0x01;
    // Copies of this string allocate a text of their own instead of sharing it.
    static constexpr uint8_t kDeepCopy = 0x02;

    explicit TdfString(MemoryGroup group = kDefaultMemoryGroup) : m_group(group) {}
    TdfString(MemoryGroup group, const char* text);
    // An empty source gives an empty string; a deep-copy source has its text copied here, any
    // other shares the source's text (not owned, and not deep-copy either).
    TdfString(const TdfString& source, MemoryGroup group);
    ~TdfString() { release(); }
    TdfString(const TdfString&) = delete;
    TdfString& operator=(const TdfString&) = delete;

    const char* c_str() const { return m_text; }
    uint32_t length() const { return m_length; }
    uint8_t getFlags() const { return m_flags; }
    bool isOwned() const { return (m_flags & kOwned) != 0; }
    MemoryGroup getMemoryGroup() const { return m_group; }

    // Frees owned text; the string becomes the shared empty text.
    void release();
    // Copies the text in (length 0: measure it). An owned buffer is reused for a text that is
    // not longer than the current one. A failed allocation keeps the previous text and gives
    // false. Null or "" empties the string.
    bool set(const char* text, uint32_t length = 0);
    // Refers to text someone else keeps; returns the byte past its terminator (null: empty).
    const char* setReference(const char* text);
    // Copies text and its terminator to position and refers to that copy without owning it;
    // returns the position past the terminator.
    char* copyTextInto(const char* text, char* position);
    // Exchanges everything, group included (collections move their strings so).
    void swap(TdfString& other);

private:
    static char s_emptyText[1];

    char* m_text = s_emptyText;
    uint32_t m_length = 0;
    MemoryGroup m_group;
    uint8_t m_flags = kDeepCopy;
};

// Orders for maps keyed by strings: byte order, and ASCII letter case ignored.
struct TdfStringLess
{
    bool operator()(const TdfString& a, const TdfString& b) const;
};
struct TdfStringLessNoCase
{
    bool operator()(const TdfString& a, const TdfString& b) const;
};

class TdfBlob
{
public:
    static constexpr uint8_t kOwned = 0x01;

    explicit TdfBlob(MemoryGroup group = kDefaultMemoryGroup) : m_group(group) {}
    // Takes the source's capacity and size, with a copy of its bytes when it has any; a failed
    // allocation gives an empty blob.
    TdfBlob(const TdfBlob& source, MemoryGroup group);
    ~TdfBlob() { releaseData(); }
    TdfBlob(const TdfBlob&) = delete;
    TdfBlob& operator=(const TdfBlob&) = delete;

    const uint8_t* getData() const { return m_data; }
    uint8_t* getData() { return m_data; }
    uint32_t getSize() const { return m_size; }
    uint32_t getCapacity() const { return m_capacity; }
    bool isOwned() const { return (m_flags & kOwned) != 0; }
    MemoryGroup getMemoryGroup() const { return m_group; }

    // Refers to bytes someone else keeps; owned data is freed first.
    void setReference(uint8_t* data, uint32_t size);
    // Storage of capacity bytes of the blob's own. Capacity 0 fails; the capacity of storage the
    // blob owns already succeeds unchanged. keep copies the bytes in use. Bytes the blob only
    // refers to are never freed nor written. Size stays: callers set it right after.
    bool resize(uint32_t capacity, bool keep);
    // A copy of size bytes, owned; null data empties the blob. False when the allocation fails,
    // with the previous bytes kept.
    bool setData(const uint8_t* data, uint32_t size);
    // An empty source empties the blob, otherwise its bytes are copied into storage of the
    // source's capacity.
    bool copyFrom(const TdfBlob& source);
    // A new blob made in the group and filled by copyFrom; null when the group refuses.
    TdfBlob* clone(MemoryGroup group) const;

    static void* operator new(std::size_t size, MemoryGroup group) noexcept;
    static void operator delete(TdfBlob* blob, std::destroying_delete_t) noexcept;

private:
    void releaseData();

    uint32_t m_capacity = 0;
    uint8_t* m_data = nullptr;
    uint32_t m_size = 0;
    uint8_t m_flags = kOwned;
    MemoryGroup m_group;
};
} // namespace Fenra
