#pragma once
#include "app/modules/module_command_buffer.h"

// Bit 3 of another module's inbox while we write into it or it reads on our behalf.
class PostingMark
{
public:
    explicit PostingMark(ModuleCommandBuffer* inbox) : m_inbox(inbox)
    {
        if (m_inbox != nullptr)
            m_inbox->flags = uint8_t(m_inbox->flags | ModuleCommandBuffer::kPosting);
    }
    ~PostingMark()
    {
        if (m_inbox != nullptr)
            m_inbox->flags = uint8_t(m_inbox->flags & ~ModuleCommandBuffer::kPosting);
    }
    PostingMark(const PostingMark&) = delete;
    PostingMark& operator=(const PostingMark&) = delete;

private:
    ModuleCommandBuffer* m_inbox;
};
