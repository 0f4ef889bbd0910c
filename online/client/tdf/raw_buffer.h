#pragma once
#include <cstdint>

#include "online/client/core/memory_groups.h"

// The byte buffer the message codecs write into and read from. [head, data) has been read,
// [data, tail) is the unread content, [tail, end) the free room; mark is one more position that
// moves with the memory. A buffer that owns its memory (made in memory group 1) grows when a
// writer asks for more room, and keeps one byte past end at 0 so that text written up to end is
// still terminated.
namespace Fenra
{
class RawBuffer
{
public:
    struct ViewOf
    {
    };

    // Empty: no memory, not owned.
    RawBuffer() = default;
    // Over caller memory, not owned; the caller moves tail past bytes already there.
    RawBuffer(uint8_t* memory, uint32_t size);
    // size bytes of its own (and the terminating byte); size 0 allocates nothing, and a refused
    // allocation leaves the buffer empty (both still owned, so acquire may try again).
    explicit RawBuffer(uint32_t size);
    // The unread bytes of other, not owned.
    RawBuffer(ViewOf, const RawBuffer& other);
    virtual ~RawBuffer();
    RawBuffer(const RawBuffer&) = delete;
    RawBuffer& operator=(const RawBuffer&) = delete;

    // At least n free bytes at tail (tail itself does not move); null when they cannot be had.
    uint8_t* acquire(uint32_t n);

    uint8_t* head() const { return m_head; }
    uint8_t* data() const { return m_data; }
    uint8_t* tail() const { return m_tail; }
    uint8_t* end() const { return m_end; }
    uint8_t* mark() const { return m_mark; }
    void setMark(uint8_t* position) { m_mark = position; }
    bool isOwned() const { return m_owned; }

    uint32_t datasize() const { return uint32_t(m_tail - m_data); }
    uint32_t tailroom() const { return uint32_t(m_end - m_tail); }
    uint32_t capacity() const { return uint32_t(m_end - m_head); }
    // Data forward by n (read), back by n (unread), tail forward by n (written).
    void pull(uint32_t n) { m_data += n; }
    void push(uint32_t n) { m_data -= n; }
    void put(uint32_t n) { m_tail += n; }
    // Tail back by n (a write taken back).
    void unput(uint32_t n) { m_tail -= n; }
    void reset() { m_data = m_tail = m_head; }
    // A buffer that does not own its memory moves to other caller memory, empty; an owning one
    // stays as it is.
    void repoint(uint8_t* memory, uint32_t size)
    {
        if (m_owned)
            return;
        m_head = m_data = m_tail = m_mark = memory;
        m_end = memory + size;
    }

private:
    uint8_t* m_head = nullptr;
    uint8_t* m_data = nullptr;
    uint8_t* m_tail = nullptr;
    uint8_t* m_end = nullptr;
    uint8_t* m_mark = nullptr;
    bool m_owned = false;
};
} // namespace Fenra
