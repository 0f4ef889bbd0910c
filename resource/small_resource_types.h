#pragma once
#include "resource/resource_type.h"

// Types whose resources hold no pointers: fix-up and un-fix do nothing, and a move only ends in
// that empty fix-up.

constexpr uint32_t TextFileTypeId = 0x70;
constexpr uint32_t AllocatorInPoolTypeId = 0x78;

class TextFileResourceType : public ResourceType
{
public:
    TextFileResourceType() { SetInfo(TextFileTypeId, 1, "TextFile", 8); }
};

// The in-table memory resources the manager creates for allocators of its own.
class AllocatorInPoolResourceType : public ResourceType
{
public:
    AllocatorInPoolResourceType() { SetInfo(AllocatorInPoolTypeId, 0, "AllocatorInPool", 7); }
};
