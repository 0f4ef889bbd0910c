#pragma once
// The import records of a loaded resource, as its bundle stored them: the count lives in the
// table that holds the resource, the records at the resource's import offset in MAIN.
#include <cstdint>
#include <cstring>

#include "resource/loader/resource_entry.h"
#include "resource/loader/resource_handle.h"

struct ResourceImports
{
    // Not necessarily aligned: the offset comes from the file.
    const uint8_t* records = nullptr;
    uint32_t count = 0;

    // A copy of the record at index; false past the count.
    bool Get(uint32_t index, ResourceImportRecord& out) const
    {
        if (index >= count)
            return false;
        std::memcpy(&out, records + size_t(index) * sizeof out, sizeof out);
        return true;
    }
};

// False when no manager runs, the handle is empty or its resource is not loaded in any table.
// A resource whose records would reach past its MAIN block reports none (true, count 0): the
// records come from the file.
bool FindResourceImports(const DovResource::THandle& handle, ResourceImports& out);

// The MAIN block of the loaded resource an import names, looked for from the table `startKey`
// on; false when it is not loaded.
bool FindImportedBlock(const ResourceImportRecord& import, uint32_t startKey, const uint8_t** data, uint32_t* bytes);
