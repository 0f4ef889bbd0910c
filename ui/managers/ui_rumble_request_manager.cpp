/*
 * Drives each rumble through a slot by posting commands and polling their answers. RequestRumble
 * claims a slot and posts the play command with the address of the slot's reply; Update later
 * reads that reply and moves the slot on, and StopRumble either posts a stop or leaves a mark for
 * Update. One reply serves the start, the stop and the end, so it must be set back to pending
 * whenever a new answer is awaited.
 */
#include "ui/managers/ui_rumble_request_manager.h"

#include <cstring>

#include "app/modules/inbox_posting_mark.h"
#include "app/modules/module_command_buffer.h"
#include "player/peripherals/peripherals_module.h"
#include "ui/managers/ui_request_commands.h"
#include "ui/runtime/ui_commands.h"

void UIRumbleRequestManager::FreeSlot(Slot& slot)
{
    // The defaults also put back kNoHandle and kNoIndex, so a late stop with the old handle no
    // longer finds this slot.
    slot = Slot();
}

void UIRumbleRequestManager::Initialise()
{
    counter = 0;
    for (Slot& slot : slots)
        FreeSlot(slot);
    std::memset(suppressed, 0, sizeof suppressed);
    RumbleOption = 0;
}

void UIRumbleRequestManager::Release()
{
    for (Slot& slot : slots)
        FreeSlot(slot);
}

// As with the sounds, a request the UI module's inbox cannot take frees its slot again.
int32_t UIRumbleRequestManager::RequestRumble(int32_t& handle, uint32_t rumbleId, uint32_t parameter)
{
    handle = kNoHandle;
    for (Slot& slot : slots)
    {
        if (slot.state != Free)
            continue;
        // Counted before the increment is used, so the first handle after Initialise is 1. A
        // request refused by the inbox still uses up its number.
        const int32_t taken = int32_t(++counter);
        slot = Slot();
        slot.rumbleId = rumbleId;
        slot.parameter = parameter;
        slot.handle = taken;
        slot.state = Requested;
        slot.reply.state = RequestStatus::kPending;
        auto* command = AllocateZeroedCommand<UIPlayRumbleCommand>(uiInbox);
        if (command == nullptr)
        {
            FreeSlot(slot);
            return handle;
        }
        command->header = ModuleCommandHeader(UICommand::PlayRumble, &slot.reply);
        command->effect = rumbleId;
        command->offset = parameter;
        // Written only once the command is filled; the two failing paths return the kNoHandle set
        // at the top.
        handle = taken;
        return handle;
    }
    return handle;
}

void UIRumbleRequestManager::PostStop(Slot& slot)
{
    // The answer to the stop is what frees the slot.
    slot.reply.state = RequestStatus::kPending;
    if (auto* command = AllocateZeroedCommand<UIRumbleSlotCommand>(uiInbox))
    {
        command->header = ModuleCommandHeader(UICommand::StopRumble, &slot.reply);
        command->slot = uint32_t(slot.activeIndex);
    }
}

void UIRumbleRequestManager::StopRumble(int32_t handle)
{
    for (Slot& slot : slots)
    {
        // Free slots carry kNoHandle, so without the Free test stopping a refused request would
        // match one and post a stop for it.
        if (slot.state == Free || slot.handle != handle)
            continue;
        // The rumble index is unknown until the start is answered, so the stop can only be noted
        // here.
        if (slot.state == Requested)
            slot.state = StopBeforeStart;
        else if (slot.state != StopBeforeStart)
        {
            slot.state = Stopping;
            PostStop(slot);
        }
        return;
    }
}

void UIRumbleRequestManager::PostPeripherals(uint32_t command, uint8_t flag)
{
    if (peripheralsInbox == nullptr)
        return;
    // Lives to the end of the function, so it spans both the allocation and the filling of the
    // command.
    InboxPostingMark mark(&peripheralsInbox->flags);
    if (auto* posted = AllocateZeroedCommand<PeripheralsFlagCommand>(peripheralsInbox))
    {
        posted->header = ModuleCommandHeader(command);
        posted->flag = flag;
    }
}

void UIRumbleRequestManager::SetSuppressed(uint8_t flag, uint32_t reason)
{
    // A reason out of range changes no flag, but the combined state is posted all the same.
    if (reason < kSuppressionReasons)
        suppressed[reason] = flag;
    // Suppression lasts while at least one reason holds: with reasons 0 and 2 set, clearing 2
    // still posts 1.
    uint8_t any = 0;
    for (uint8_t f : suppressed)
        any = uint8_t(any | (f != 0 ? 1 : 0));
    PostPeripherals(kPeripheralsSetForceFeedbackSuppressed, any);
}

void UIRumbleRequestManager::SetRumbleOption(uint8_t flag)
{
    RumbleOption = flag;
    PostPeripherals(kPeripheralsSetForceFeedbackInverted, flag);
}

// A start takes the rumble index (a stop asked for before it is sent now); the answer of a
// playing or stopping rumble ends it; a failed start frees the slot.
void UIRumbleRequestManager::Update()
{
    for (Slot& slot : slots)
    {
        const uint32_t status = slot.reply.state;
        switch (slot.state)
        {
        case Requested:
        case StopBeforeStart:
            if (status == RequestStatus::kFailed)
                FreeSlot(slot);
            else if (status == RequestStatus::kDone)
            {
                // Kept because a later stop names the rumble by this index, not by the handle.
                slot.activeIndex = int32_t(slot.reply.result);
                if (slot.state == Requested)
                {
                    slot.state = Playing;
                    // Consumed: the next answer is the rumble's end.
                    slot.reply.state = RequestStatus::kPending;
                }
                else
                {
                    slot.state = Stopping;
                    PostStop(slot);
                }
            }
            break;
        case Playing:
        case Stopping:
            if (status == RequestStatus::kDone || status == RequestStatus::kFailed)
                FreeSlot(slot);
            break;
        default: break;
        }
    }
}
