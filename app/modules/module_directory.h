#pragma once
#include <cstddef>
#include <cstdint>

#include "app/modules/module_command_buffer.h"
#include "app/modules/module_handle.h"
#include "app/modules/streamed_slot_cache.h"
#include "core/memory/stack_arena.h"

class CoreAllocator;

// The directory's inbox slots, in their order. A few slots hold a handle or a module's own
// input record rather than a ModuleCommandBuffer; the names say which.
enum class InboxSlot : uint32_t
{
    System,
    GameLogic,
    Player,
    PlaceholderSecondHandle,
    Peripherals,
    World,
    CameraEntity,
    UI,
    RaceCar,
    Traffic,
    Character,
    Graphics,
    SceneCommands,
    SceneLists,
    VehicleWorld,
    Trigger,
    Audio,
    AIHandle,
    AIInput,
    NetworkHandle,
    NetworkInput,
    RenderInterfaceHandle,
    RenderInterfaceState,
    Count
};

// The directory's handle slots, in their order.
enum class HandleSlot : uint32_t
{
    Resource,
    System,
    GameLogic, // a GameLogicModuleState, not a plain handle
    Player,
    Placeholder,
    Peripherals,
    World,
    RaceCar,
    Traffic,
    Character,
    Trigger,
    CameraEntity,
    UI,
    Graphics,
    Scene,
    VehicleWorld,
    Audio,
    Count
};

// The one place through which code finds the modules' handles and inboxes, and the two frame
// arenas. The slots point into the current application object; a new lifetime fills them anew.
class ModuleDirectory
{
public:
    static constexpr uint32_t kInboxSlots = uint32_t(InboxSlot::Count);
    static constexpr uint32_t kHandleSlots = uint32_t(HandleSlot::Count);
    static constexpr uint32_t kUpdateInputBytes = 2621440;
    static constexpr uint32_t kUpdateOutputBytes = 1048576;
    static constexpr uint32_t kArenaAlignment = 128;

    ModuleDirectory() = default;
    ModuleDirectory(const ModuleDirectory&) = delete;
    ModuleDirectory& operator=(const ModuleDirectory&) = delete;

    // Empties every slot, creates "UpdateInput" and "UpdateOutput" from the global allocator
    // (the process's default core allocator unless one is given), sets up the slot cache and
    // clears the game-flow hold flag. False when an arena's memory cannot be had.
    bool Initialise(CoreAllocator* global = nullptr);
    // Gives the arenas' blocks back to the allocator they came from.
    void ReleaseArenas();
    // Empties every inbox and handle slot that points into the given object: an application
    // being destroyed takes its modules with it, and nothing may find them afterwards.
    void ClearSlotsWithin(const void* object, size_t bytes);

    void* GetInboxSlot(InboxSlot slot) const { return m_inboxes[uint32_t(slot)]; }
    void SetInboxSlot(InboxSlot slot, void* address) { m_inboxes[uint32_t(slot)] = address; }
    void* GetHandleSlot(HandleSlot slot) const { return m_handles[uint32_t(slot)]; }
    void SetHandleSlot(HandleSlot slot, void* address) { m_handles[uint32_t(slot)] = address; }

    // The slots that hold a plain inbox or a plain handle, typed.
    ModuleCommandBuffer* GetInbox(InboxSlot slot) const
    {
        return static_cast<ModuleCommandBuffer*>(GetInboxSlot(slot));
    }
    ModuleHandle* GetHandle(HandleSlot slot) const { return static_cast<ModuleHandle*>(GetHandleSlot(slot)); }

    StackArena& GetUpdateInput() { return m_updateInput; }
    StackArena& GetUpdateOutput() { return m_updateOutput; }
    StreamedSlotCache& GetSlotCache() { return m_slotCache; }

    // Set by a game-flow behaviour, read by several modules' update steps.
    uint8_t gameFlowHold = 0;

private:
    void* m_inboxes[kInboxSlots] = {};
    StreamedSlotCache m_slotCache = {};
    void* m_handles[kHandleSlots] = {};
    StackArena m_updateInput{"UpdateInput"};
    StackArena m_updateOutput{"UpdateOutput"};
};

static_assert(ModuleDirectory::kInboxSlots == 23, "the directory has 23 inbox slots");
static_assert(ModuleDirectory::kHandleSlots == 17, "the directory has 17 handle slots");

ModuleDirectory& GetModuleDirectory();

// The module a handle slot names, as that module's class; null while the slot is empty.
template <class Module> Module* FindModule(HandleSlot slot)
{
    ModuleHandle* handle = GetModuleDirectory().GetHandle(slot);
    return handle != nullptr ? handle->Module<Module>() : nullptr;
}
