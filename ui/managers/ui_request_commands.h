#pragma once
// A zeroed command area of the command's size in another module's inbox, or null when there is
// no inbox or it is full. The sound and rumble requests post through it.
#include <cstring>

#include "app/modules/module_command_buffer.h"

template <class Command> Command* AllocateZeroedCommand(ModuleCommandBuffer* inbox)
{
    if (inbox == nullptr)
        return nullptr;
    void* area = inbox->AllocateCommand(sizeof(Command));
    if (area == nullptr)
        return nullptr;
    std::memset(area, 0, sizeof(Command));
    return static_cast<Command*>(area);
}
