#include "core/memory/arena_serialiser.h"

#include <algorithm>
#include <cstring>

namespace ko::core::arena
{
ArenaSerialiser::ArenaSerialiser(void* object, uint32_t size, Arena* arena, bool inPlace, bool report)
    : m_base(static_cast<uint8_t*>(object)), m_size(size), m_arena(arena), m_inPlace(inPlace),
      m_report(report), m_highest(static_cast<uint8_t*>(object))
{
    if (m_inPlace || arena == nullptr || arena->GetAllocator() == nullptr)
    {
        m_inPlace = true;
        return;
    }
    m_image = static_cast<uint8_t*>(arena->GetAllocator()->Allocate(size, "ArenaSerialiser", 0, 16, 0));
    if (m_image == nullptr)
    {
        m_inPlace = true;
        return;
    }
    m_imageSize = size;
    std::memset(m_image, 0, size);
}

void* ArenaSerialiser::Translate(const void* address) const
{
    if (m_inPlace)
        return const_cast<void*>(address);
    return m_image + (static_cast<const uint8_t*>(address) - m_base);
}

void ArenaSerialiser::NoteWrite(const void* address, uint32_t bytes)
{
    if (m_inPlace)
        return;
    const uint8_t* end = static_cast<const uint8_t*>(address) + bytes;
    m_highest = std::max(m_highest, end);
}

void ArenaSerialiser::WriteWords(const void* address, const uint32_t* words, uint32_t n)
{
    const uint8_t* a = static_cast<const uint8_t*>(address);
    // Never outside the object: the image is exactly its size.
    if (a < m_base || a + 4ull * n > m_base + m_size)
        return;
    std::memmove(Translate(address), words, 4ull * n);
    NoteWrite(address, 4 * n);
}

void ArenaSerialiser::CopyWord(const void* address)
{
    uint32_t word = 0;
    std::memcpy(&word, address, 4);
    WriteWord(address, word);
}

bool ArenaSerialiser::Finish()
{
    if (m_finished)
        return true;
    m_finished = true;
    const uint32_t written = uint32_t(m_highest - m_base);
    if (m_report && m_arena != nullptr)
        m_arena->ReportExtent(m_base, written);
    if (m_image != nullptr)
        std::memcpy(m_base, m_image, std::min(m_imageSize, written));
    return true;
}

void ArenaSerialiser::Release()
{
    if (m_image != nullptr && m_arena != nullptr && m_arena->GetAllocator() != nullptr)
        m_arena->GetAllocator()->Free(m_image, m_imageSize);
    m_image = nullptr;
    m_imageSize = 0;
}

void ArenaSerialiser::ResetImage(void* address, uint32_t size)
{
    m_image = static_cast<uint8_t*>(address);
    m_imageSize = size;
}
} // namespace ko::core::arena
