#pragma once
// The UI's controller rumbles: 15 request slots followed from the request posted to the UI module
// until the rumble is over, and the six reasons for which the peripherals module is told to
// suppress rumble. Main thread only.
#include <cstdint>

#include "app/modules/module_command_header.h"

class ModuleCommandBuffer;

class UIRumbleRequestManager
{
public:
    static constexpr uint32_t kSlots = 15;
    static constexpr int32_t kNoHandle = 0x7fffffff;
    static constexpr int32_t kNoIndex = int32_t(0x80000000u);
    static constexpr uint32_t kSuppressionReasons = 6;

    enum SlotState : uint32_t
    {
        Free = 0,
        Requested = 1,
        StopBeforeStart = 2,
        Playing = 3,
        Stopping = 4,
    };

    struct Slot
    {
        uint32_t rumbleId = 0;
        uint32_t parameter = 0;
        int32_t handle = kNoHandle;
        uint32_t state = Free;
        // The UI module writes 3 or 4, with the rumble index as the result.
        RequestStatus reply;
        int32_t activeIndex = kNoIndex;
    };

    void Initialise();
    void Release();
    // The handle, or kNoHandle with nothing posted when no slot is free or the UI module's inbox
    // is full. The caller holds the UI inbox's posting bit.
    int32_t RequestRumble(int32_t& handle, uint32_t rumbleId, uint32_t parameter);
    void StopRumble(int32_t handle);
    void SetSuppressed(uint8_t flag, uint32_t reason);
    void SetRumbleOption(uint8_t flag);
    void Update();

    const Slot& GetSlot(uint32_t index) const { return slots[index]; }

    uint32_t counter = 0;
    Slot slots[kSlots];
    uint8_t suppressed[kSuppressionReasons] = {};
    uint8_t RumbleOption = 0;
    ModuleCommandBuffer* uiInbox = nullptr;
    ModuleCommandBuffer* peripheralsInbox = nullptr;

private:
    static void FreeSlot(Slot& slot);
    void PostStop(Slot& slot);
    void PostPeripherals(uint32_t command, uint8_t flag);
};
