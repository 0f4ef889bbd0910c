#include "audio/core/command_buffer.h"

namespace ko::audio::core
{
void* CommandBuffer::Append(uint32_t bytes)
{
    if (m_base == nullptr || bytes > m_size - m_writeOffset)
        return nullptr;
    void* record = m_base + m_writeOffset;
    m_writeOffset += bytes;
    return record;
}

WordCommand* CommandBuffer::AppendWord(CommandHandler handler, void* word)
{
    WordCommand* record = Append<WordCommand>();
    if (record != nullptr)
    {
        record->handler = handler;
        record->word = word;
    }
    return record;
}

void CommandBuffer::Execute()
{
    uint32_t offset = 0;
    while (offset < m_writeOffset)
    {
        auto* record = reinterpret_cast<CommandRecord*>(m_base + offset);
        uint32_t size = record->handler(record);
        if (size == 0 || size > m_writeOffset - offset)
            break;
        offset += size;
    }
    if (m_writeOffset > m_largestOffset)
        m_largestOffset = m_writeOffset;
    m_writeOffset = 0;
}
} // namespace ko::audio::core
