#pragma once
// Posts a race-car module command to its inbox, as game code posts one, for the next update.
#include "app/modules/inbox_posting_mark.h"
#include "app/modules/module_directory.h"

#include <cstring>

namespace race_car_inbox
{
template <class Command> bool PostToRaceCars(const Command& command)
{
    ModuleCommandBuffer* inbox = GetModuleDirectory().GetInbox(InboxSlot::RaceCar);
    if (inbox == nullptr)
        return false;
    InboxPostingMark posting(&inbox->flags);
    void* memory = inbox->AllocateCommand(sizeof(Command), ModuleCommandBuffer::kNoTag);
    if (memory == nullptr)
        return false;
    std::memcpy(memory, &command, sizeof command);
    return true;
}
} // namespace race_car_inbox
