#pragma once
#include <cstdint>

#include "core/memory/memory_requirements.h"
#include "resource/resource_pool_description.h"

class ResourceType;
struct MultiRegion;

// Stand-in for the resource manager until its own code lands: it keeps what it is given,
// records every call in order (and in the module call log) and answers as the real one does.
// Tests steer it through the public knobs. Main thread only. The resource module reaches it
// through ResourceManagerAdapter; the runner asks it for the shader reload directly.
class ResourceManager
{
public:
    // Bytes the manager takes from a pool's main memory for each of its own records: per entry
    // (the entry and its side arrays), per id-map slot and per heap node.
    static constexpr uint32_t EntryRecordBytes = 84;
    static constexpr uint32_t HashSlotBytes = 16;
    static constexpr uint32_t HeapNodeBytes = 16;
    static constexpr uint32_t PoolCapacity = 25;
    static constexpr uint32_t LogCapacity = 64;

    enum Call : uint8_t
    {
        CallInitialise,
        CallBeginPools,
        CallAddPool,
        CallEndPools,
        CallUpdate,
        CallStop,
        CallRelease,
        CallStepShaderReload,
    };

    struct Pool
    {
        ResourcePoolDescription description;
        ko::core::MemoryBlocks blocks;
    };

    void Initialise(ResourceType* const* types, uint32_t typeCount, int32_t tableWord,
                    MultiRegion* allocator);
    void BeginPools();
    // False, with nothing kept, when the pool set is not open or full.
    bool AddPool(const ResourcePoolDescription& description, const ko::core::MemoryBlocks& blocks);
    void EndPools(uint32_t largestEntryCount);
    void Update();
    bool Stop();
    void Release();
    // One step of reloading "shaders%d.bndl" after a display change: true while it continues,
    // false once done (idle again).
    bool StepShaderReload(uint32_t depthTechniqueIndex);

    // The first registered handler with that type id; two types may share a name, never an id.
    ResourceType* FindHandler(uint32_t typeId) const;

    // True while work is in progress.
    uint8_t busy = 0;
    // Knobs: the shader reload answers true (busy) this many more calls, then false (idle); a
    // hook, when set, runs inside every Update.
    int32_t reloadPendingCalls = 0;
    void (*updateHook)(void* context) = nullptr;
    void* updateHookContext = nullptr;
    // What the shader reload was asked.
    uint32_t reloadCalls = 0;
    uint32_t lastDepthTechnique = 0;

    // What was recorded.
    uint32_t GetLogCount() const { return m_logCount; }
    Call GetLog(uint32_t index) const { return m_log[index]; }
    ResourceType* const* GetTypes() const { return m_types; }
    uint32_t GetTypeCount() const { return m_typeCount; }
    int32_t GetTableWord() const { return m_tableWord; }
    MultiRegion* GetAllocator() const { return m_allocator; }
    bool IsInitialised() const { return m_initialised; }
    bool ArePoolsOpen() const { return m_poolsOpen; }
    uint32_t GetPoolCount() const { return m_poolCount; }
    const Pool& GetPool(uint32_t index) const { return m_pools[index]; }
    uint32_t GetLargestEntryCount() const { return m_largestEntryCount; }
    uint32_t GetUpdateCount() const { return m_updateCount; }
    const char* GetShaderBundleName() const { return m_shaderBundle; }

private:
    void Log(Call call);

    ResourceType* const* m_types = nullptr;
    uint32_t m_typeCount = 0;
    int32_t m_tableWord = 0;
    MultiRegion* m_allocator = nullptr;
    bool m_initialised = false;
    bool m_poolsOpen = false;
    Pool m_pools[PoolCapacity] = {};
    uint32_t m_poolCount = 0;
    uint32_t m_largestEntryCount = 0;
    uint32_t m_updateCount = 0;
    char m_shaderBundle[32] = {};
    Call m_log[LogCapacity] = {};
    uint32_t m_logCount = 0;
};
