#pragma once
#include <cstdint>

#include "app/filesystem/file_system_host.h"
#include "core/memory/linear_arena.h"
#include "core/memory/memory_heap.h"
#include "resource/loader/resource_manager.h"
#include "resource/resource_type_registry.h"

class AllocatorTable;
class CoreAllocator;
class IAllocator;
struct MemoryMap;
struct ResourcePoolDescription;

// Where modules take their working memory from: a list of allocators, a list of linear arenas
// and three selections (two allocators, one arena). The scene prepares from it.
struct MemoryArenaSet
{
    static constexpr uint32_t kAllocators = 4;
    static constexpr uint32_t kArenas = 2;

    CoreAllocator* allocators[kAllocators] = {};
    LinearArena* arenas[kArenas] = {};
    uint32_t firstSelection = 0;
    uint32_t secondSelection = 1;
    uint32_t arenaSelection = 0;

    CoreAllocator* GetFirstAllocator() const
    {
        return firstSelection < kAllocators ? allocators[firstSelection] : nullptr;
    }
    CoreAllocator* GetSecondAllocator() const
    {
        return secondSelection < kAllocators ? allocators[secondSelection] : nullptr;
    }
    LinearArena* GetLinearArena() const
    {
        return arenaSelection < kArenas ? arenas[arenaSelection] : nullptr;
    }
    // Two allocators and an arena, selected.
    void Set(CoreAllocator* first, CoreAllocator* second, LinearArena* arena)
    {
        allocators[0] = first;
        allocators[1] = second;
        arenas[0] = arena;
        firstSelection = 0;
        secondSelection = 1;
        arenaSelection = 0;
    }
};

// The resource manager as one of the application's modules. It has no inbox and no Prepare:
// initialisation waits for it, every frame steps it after the render step, and shutdown
// finishes and releases it. Main thread only.
class ResourceModule
{
public:
    static constexpr uint32_t kReadyState = 5;
    // Allocator ids of the memory budget it builds from.
    static constexpr uint32_t kResourceMemoryId = 74;
    static constexpr uint32_t kFileSystemAllocatorId = 75;
    static constexpr uint32_t kHandlerAllocatorId = 76;
    static constexpr uint32_t kContainerHeapId = 53;
    // The scene's memory: "Triangle cache", "Spatial partition", "Triangle collision".
    static constexpr uint32_t kSceneFirstAllocatorId = 77;
    static constexpr uint32_t kSceneSecondAllocatorId = 78;
    static constexpr uint32_t kSceneArenaId = 79;
    // The physics bank's linear arena: the current world's, from which the vehicle world takes
    // its memory.
    static constexpr uint32_t kWorldArenaId = 29;

    ResourceModule() = default;
    // Stops the file system if Release never ran: its device thread must not outlive the device.
    ~ResourceModule();
    ResourceModule(const ResourceModule&) = delete;
    ResourceModule& operator=(const ResourceModule&) = delete;

    // The constructing initialise over the process's memory budget and file-system root.
    void Construct();
    // The same over a given budget and root: the file system on allocator 75, the registrations
    // and the manager's start, then the container allocator over heap 53, published.
    void Construct(const MemoryMap& map, AllocatorTable& allocators, const char* fileSystemRoot);

    // Registrations, the manager's start with the type table and allocator 74, and the pools.
    bool InitialiseResourceManager();
    // The 56 registrations, every handler from allocator 76.
    bool RegisterResourceTypes();
    bool RegisterType(WrappedResourceType* handler, const char* name)
    {
        return types.RegisterType(handler, name);
    }
    int32_t AddType(ResourceType* descriptor) { return types.AddType(descriptor); }
    static ko::core::MemoryRequirements GetPoolRequirements(const ResourcePoolDescription& description);

    // States 0 to 3 reach 5 at once and answer true; 5 answers true; anything else false.
    bool StepInitialisation();
    // One step of the manager, then its busy byte copied for the runner's loading flag.
    void Update();
    // Withdraws the published resource allocator; done at once.
    bool ShutdownStep();
    // Releases the manager, clears the container allocator and stops the file system.
    void Release();

    bool IsReady() const { return state == kReadyState; }
    // The linear arena of the current world; null when the budget has none.
    LinearArena* GetCurrentWorldArena() const { return worldArena; }
    bool WasConstructedCleanly() const { return m_constructedCleanly; }

    ResourceManager manager;
    FileSystemHost fileSystem;
    ResourceTypeRegistry types;
    // Copy of the manager's busy byte, taken every frame.
    uint8_t busy = 0;
    // 0 at construction; kReadyState when ready.
    uint32_t state = 0;
    // The container library's allocator over heap 53; published while the module lives.
    HeapReferenceAllocator allocatorAdaptor;
    MemoryArenaSet memoryArenas;
    LinearArena* worldArena = nullptr;

private:
    // Bit 3 of the module's published handle, for the duration of a step.
    void MarkBusy(bool on);

    LinearArena m_arena;
    const MemoryMap* m_map = nullptr;
    AllocatorTable* m_allocators = nullptr;
    bool m_fileSystemStarted = false;
    bool m_constructedCleanly = false;
};

// The allocator the program's container code allocates through while the resource module
// lives; null before and after.
void SetResourceAllocator(IAllocator* allocator);
IAllocator* GetResourceAllocator();
