/*
 * Raises the posting bit for the lifetime of a scope and drops it on every way out, leaving the
 * other flag bits as they are; null flags make it do nothing.
 */
#pragma once
// Bit 3 of another module's inbox while this module writes into it.
#include "app/modules/module_command_buffer.h"

#include <cstdint>

class InboxPostingMark
{
public:
    explicit InboxPostingMark(uint8_t* flags) : m_flags(flags)
    {
        if (m_flags != nullptr)
            *m_flags = uint8_t(*m_flags | ModuleCommandBuffer::kPosting);
    }
    ~InboxPostingMark()
    {
        if (m_flags != nullptr)
            *m_flags = uint8_t(*m_flags & ~ModuleCommandBuffer::kPosting);
    }
    // A copy's destructor would clear the bit while the first mark still stood.
    InboxPostingMark(const InboxPostingMark&) = delete;
    InboxPostingMark& operator=(const InboxPostingMark&) = delete;

private:
    uint8_t* m_flags;
};
