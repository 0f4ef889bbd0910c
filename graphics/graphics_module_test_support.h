/*
 * Swaps four slots of the shared module directory for the caller's own objects and swaps them back
 * on request. Publish keeps the former pointers in saved, and Restore writes them back from the
 * same indices. The directory is given the addresses of the two handle members, so the struct has
 * to stay alive and in place between the calls.
 */
#pragma once
#include "app/modules/module_directory.h"
#include "app/modules/module_handle.h"
#include "graphics/graphics_module.h"
#include "player/system_module.h"

// Publishes a graphics module with its inbox beside a System module (no resource module), and
// puts the directory's slots back afterwards.
struct PublishedGraphicsModule
{
    void Publish(SystemModule& system, GraphicsModule& graphics, GraphicsInbox& inbox)
    {
        ModuleDirectory& d = GetModuleDirectory();
        saved[0] = d.GetHandleSlot(HandleSlot::System);
        saved[1] = d.GetHandleSlot(HandleSlot::Graphics);
        saved[2] = d.GetInboxSlot(InboxSlot::Graphics);
        saved[3] = d.GetHandleSlot(HandleSlot::Resource);
        systemHandle = ModuleHandle(&system);
        d.SetHandleSlot(HandleSlot::System, &systemHandle);
        graphicsHandle = ModuleHandle(&graphics);
        d.SetHandleSlot(HandleSlot::Graphics, &graphicsHandle);
        d.SetInboxSlot(InboxSlot::Graphics, &inbox);
        d.SetHandleSlot(HandleSlot::Resource, nullptr);
    }
    // Needs a Publish before it: with none, the zeroed saved array would put null into the four
    // slots.
    void Restore()
    {
        ModuleDirectory& d = GetModuleDirectory();
        d.SetHandleSlot(HandleSlot::System, saved[0]);
        d.SetHandleSlot(HandleSlot::Graphics, saved[1]);
        d.SetInboxSlot(InboxSlot::Graphics, saved[2]);
        d.SetHandleSlot(HandleSlot::Resource, saved[3]);
    }

    ModuleHandle systemHandle;
    ModuleHandle graphicsHandle;
    void* saved[4] = {};
};
