/*
 * Ties the resource manager, its file system and the container allocator to the application's
 * module life cycle. Construct sets everything up from the memory budget, StepInitialisation
 * reports readiness, and Update runs one manager step per call. At the end ShutdownStep must come
 * before Release: Release clears the heap behind the published allocator but leaves the global
 * pointer set.
 */
#include "resource/resource_module.h"

#include "app/memory/allocator_table.h"
#include "app/memory/memory_map.h"
#include "app/modules/module_call_log.h"
#include "app/modules/module_directory.h"
#include "app/modules/module_handle.h"
#include "app/platform/platform_window.h"
#include "platform/debug_output.h"
#include "resource/resource_manager_adapter.h"
#include "resource/resource_manager_setup.h"

namespace
{
// Not owned: Construct points it at the module's own allocatorAdaptor, so it must be withdrawn
// before the module is destroyed.
IAllocator* g_resourceAllocator = nullptr;

constexpr char ModuleName[] = "Resource";
} // namespace

void SetResourceAllocator(IAllocator* allocator)
{
    g_resourceAllocator = allocator;
}

IAllocator* GetResourceAllocator()
{
    return g_resourceAllocator;
}

ResourceModule::~ResourceModule()
{
    if (m_fileSystemStarted)
        fileSystem.Release();
}

void ResourceModule::Construct()
{
    Construct(GetMemoryMap(), GetAllocatorTable(), PlatformWindow::GetFileSystemRoot());
}

void ResourceModule::Construct(const MemoryMap& map, AllocatorTable& allocators, const char* fileSystemRoot)
{
    ModuleCallLog::Record(ModuleName, "Construct");
    m_map = &map;
    m_allocators = &allocators;

    // Constructing again over a running file system releases the old one before it is initialised
    // anew.
    if (m_fileSystemStarted)
        fileSystem.Release();
    const bool fileSystemUp = fileSystem.Initialise(allocators.GetLinearAllocator(kFileSystemAllocatorId),
                                                    fileSystemRoot != nullptr ? fileSystemRoot : "");
    // Set whatever Initialise answered, so Release or the destructor also cleans up after a failed
    // start.
    m_fileSystemStarted = true;

    // Reads m_map and m_allocators, so both have to be set above before this call.
    const bool managerUp = InitialiseResourceManager();

    MemoryHeap* containerHeap = allocators.GetHeap(kContainerHeapId);
    // The heap is attached before the adaptor is published, so nobody can obtain it without its
    // heap set. A null heap is still published but makes the construction count as not clean.
    allocatorAdaptor.SetHeap(containerHeap);
    SetResourceAllocator(&allocatorAdaptor);
    memoryArenas.Set(allocators.GetCoreAllocator(kSceneFirstAllocatorId),
                     allocators.GetCoreAllocator(kSceneSecondAllocatorId),
                     allocators.GetLinearArena(kSceneArenaId));
    worldArena = allocators.GetLinearArena(kWorldArenaId);

    busy = 0;
    state = 0;
    m_constructedCleanly = fileSystemUp && managerUp && containerHeap != nullptr;
    // The budget is fixed, so none of this should fail; say so when it does.
    if (!m_constructedCleanly)
        platform::DebugOutput("ResourceModule: the memory budget did not hold the file system, the "
                              "resource types or the pools\n");
}

bool ResourceModule::InitialiseResourceManager()
{
    // Both are null until Construct has run, so an earlier call answers false and touches nothing.
    if (m_map == nullptr || m_allocators == nullptr)
        return false;
    const bool registered = RegisterResourceTypes();
    const bool started = ResourceManagerAdapter::Start(manager, types.GetTable(), types.GetCount(),
                                                       m_allocators->GetMultiRegion(kResourceMemoryId));
    ResourceManagerAdapter::BeginPools(manager);
    const bool pooled = CreateResourcePools(manager, *m_map, m_allocators->GetBankTable());
    return registered && started && pooled;
}

bool ResourceModule::RegisterResourceTypes()
{
    if (m_allocators == nullptr)
    {
        // Empties the registry, so that the start does not pick up types from an earlier
        // registration.
        types.Reset();
        return false;
    }
    return types.RegisterResourceTypes(m_allocators->GetLinearAllocator(kHandlerAllocatorId));
}

ko::core::MemoryRequirements ResourceModule::GetPoolRequirements(const ResourcePoolDescription& description)
{
    return ResourceManagerAdapter::GetPoolRequirements(description);
}

void ResourceModule::MarkBusy(bool on)
{
    ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::Resource);
    // Without a published handle the mark is skipped and the step itself still runs.
    if (handle == nullptr)
        return;
    if (on)
        handle->SetBusy();
    else
        handle->ClearBusy();
}

bool ResourceModule::StepInitialisation()
{
    ModuleCallLog::Record(ModuleName, "StepInitialisation");
    MarkBusy(true);
    if (state <= 3)
        state = kReadyState;
    // Tested after the jump, so the first call from state 0 already answers true. State 4 is
    // neither moved nor ready and keeps answering false.
    const bool ready = state == kReadyState;
    MarkBusy(false);
    return ready;
}

void ResourceModule::Update()
{
    ModuleCallLog::Record(ModuleName, "Update");
    MarkBusy(true);
    ResourceManagerAdapter::Step(manager);
    // Copied after the step, so it shows what this step left behind. The handle's mark is cleared
    // below even when the manager still has work; this byte is what carries that on.
    busy = ResourceManagerAdapter::IsBusy(manager);
    MarkBusy(false);
}

bool ResourceModule::ShutdownStep()
{
    ModuleCallLog::Record(ModuleName, "ShutdownStep");
    SetResourceAllocator(nullptr);
    // Both report done at once; nothing waits on them.
    ResourceManagerAdapter::Stop(manager);
    return true;
}

void ResourceModule::Release()
{
    ModuleCallLog::Record(ModuleName, "Release");
    ResourceManagerAdapter::Release(manager);
    allocatorAdaptor.ClearHeap();
    if (m_fileSystemStarted)
    {
        fileSystem.Release();
        // Cleared so that the destructor, or a second Release, does not release the file system
        // again.
        m_fileSystemStarted = false;
    }
}
