/*
 * Leads from a loaded resource to its import records and from a record to the block it names. Both
 * lookups go through the running manager's database and hand out pointers into MAIN blocks without
 * copying, so a caller must not keep them once a block may have moved.
 */
#include "resource/loader/resource_imports.h"

#include "resource/loader/resource_manager.h"

bool FindResourceImports(const DovResource::THandle& handle, ResourceImports& out)
{
    out = {};
    ResourceManager* manager = GetResourceManager();
    if (handle.IsNull() || manager == nullptr)
        return false;
    const ResourceEntry* entry = handle.entry.Get();
    ResourceDatabase& database = manager->GetDatabase();
    // Stays -1 until a table holding the entry is found, which keeps "not found" apart from a
    // resource with zero imports.
    int32_t imports = -1;
    for (uint32_t t = 0; t < ResourceDatabase::TableCapacity && imports < 0; ++t)
    {
        const ResourceTable* table = database.TableAt(t);
        if (table == nullptr || table->IsFree())
            continue;
        const uint32_t slot = table->SlotOf(entry);
        if (slot == ResourceTable::NotFound)
            continue;
        if ((table->GetState(slot) & (ResourceStateLoaded | ResourceStateFixedUp)) == 0)
            return false;
        imports = table->GetImportCount(slot) > 0 ? table->GetImportCount(slot) : 0;
    }
    if (imports < 0 || entry->data[MAIN] == 0)
        return false;
    // Summed in 64 bits so that a large offset cannot wrap past the check. Two 16-byte records at
    // offset 64 end at 96, which must lie within the block.
    if (uint64_t(entry->importOffset) + uint64_t(imports) * sizeof(ResourceImportRecord) <= entry->size[MAIN])
    {
        out.records = entry->Main() + entry->importOffset;
        out.count = uint32_t(imports);
    }
    return true;
}

bool FindImportedBlock(const ResourceImportRecord& import, uint32_t startKey, const uint8_t** data, uint32_t* bytes)
{
    *data = nullptr;
    *bytes = 0;
    ResourceManager* manager = GetResourceManager();
    if (manager == nullptr)
        return false;
    ResourceTable* table = nullptr;
    const uint32_t slot = manager->GetDatabase().FindBundleResource(
        startKey, import.id, true, ResourceTable::MaskLoaded | ResourceTable::MaskFixedUp, &table);
    if (slot == ResourceTable::NotFound || table == nullptr)
        return false;
    const ResourceEntry& entry = table->GetEntry(slot);
    if (entry.data[MAIN] == 0)
        return false;
    *data = entry.Main();
    *bytes = entry.size[MAIN];
    return true;
}
