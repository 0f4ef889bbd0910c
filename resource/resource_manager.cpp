/*
 * Copies stored pool entries into bounded descriptions and keeps a manager's state in fixed-size
 * arrays, without allocating. AddPool accepts pools only between BeginPools and EndPools, while
 * the shader reload runs on its own countdown. Each operation logs itself before doing its work,
 * so refused calls show up in the log too.
 */
#include "resource/resource_manager.h"

#include "app/memory/memory_map.h"
#include "app/modules/module_call_log.h"
#include "core/text/bounded_print.h"
#include "resource/resource_type.h"

ResourcePoolDescription ResourcePoolDescription::FromEntry(const MemoryPoolEntry& entry)
{
    ResourcePoolDescription d;
    d.index = entry.index;
    d.name = entry.name;
    d.entryCount = entry.entryCount;
    for (uint32_t k = 0; k < ko::core::MemoryKindCount; ++k)
    {
        d.sizes[k] = entry.sizes[k];
        d.alignments[k] = entry.alignments[k];
        d.counts[k] = entry.counts[k];
    }
    // The clamp keeps the copy below inside d.list; an entry with a longer list loses its tail.
    d.listLength = entry.listLength < ListCapacity ? entry.listLength : ListCapacity;
    for (uint32_t i = 0; i < d.listLength; ++i)
        d.list[i] = entry.list[i];
    return d;
}

void ResourceManager::Log(Call call)
{
    // Once 64 calls are stored, later ones are dropped and the count stays at 64, so the log shows
    // the earliest calls.
    if (m_logCount < LogCapacity)
        m_log[m_logCount++] = call;
}

void ResourceManager::Initialise(ResourceType* const* types, uint32_t typeCount, int32_t tableWord,
                                 MultiRegion* allocator)
{
    Log(CallInitialise);
    m_types = types;
    m_typeCount = typeCount;
    m_tableWord = tableWord;
    m_allocator = allocator;
    m_initialised = true;
    busy = 0;
}

void ResourceManager::BeginPools()
{
    Log(CallBeginPools);
    m_poolsOpen = true;
    m_poolCount = 0;
}

bool ResourceManager::AddPool(const ResourcePoolDescription& description,
                              const ko::core::MemoryBlocks& blocks)
{
    Log(CallAddPool);
    // The 26th pool of a set is refused, as is one that arrives before BeginPools or after
    // EndPools.
    if (!m_poolsOpen || m_poolCount >= PoolCapacity)
        return false;
    m_pools[m_poolCount++] = Pool{description, blocks};
    return true;
}

void ResourceManager::EndPools(uint32_t largestEntryCount)
{
    Log(CallEndPools);
    m_poolsOpen = false;
    m_largestEntryCount = largestEntryCount;
}

void ResourceManager::Update()
{
    Log(CallUpdate);
    ModuleCallLog::Record("ResourceManager", "Update");
    ++m_updateCount;
    if (updateHook != nullptr)
        updateHook(updateHookContext);
}

bool ResourceManager::Stop()
{
    Log(CallStop);
    return true;
}

void ResourceManager::Release()
{
    Log(CallRelease);
    m_types = nullptr;
    m_typeCount = 0;
    m_allocator = nullptr;
    m_initialised = false;
    m_poolsOpen = false;
    m_poolCount = 0;
    busy = 0;
}

bool ResourceManager::StepShaderReload(uint32_t depthTechniqueIndex)
{
    Log(CallStepShaderReload);
    ModuleCallLog::Record("ResourceManager", "StepShaderReload", depthTechniqueIndex);
    ++reloadCalls;
    lastDepthTechnique = depthTechniqueIndex;
    FormatToBuffer(m_shaderBundle, sizeof m_shaderBundle, "shaders%u.bndl", depthTechniqueIndex);
    // With reloadPendingCalls at 2, two calls answer true with busy at 1, and the third answers
    // false with busy at 0.
    if (reloadPendingCalls > 0)
    {
        --reloadPendingCalls;
        busy = 1;
        return true;
    }
    busy = 0;
    return false;
}

ResourceType* ResourceManager::FindHandler(uint32_t typeId) const
{
    // Null slots are skipped. After Release the count is 0, so the null table is never read.
    for (uint32_t i = 0; i < m_typeCount; ++i)
        if (m_types[i] != nullptr && m_types[i]->GetTypeId() == typeId)
            return m_types[i];
    return nullptr;
}
