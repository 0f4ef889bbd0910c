#pragma once
#include "resource/resource_type.h"

// Types whose resources hold no pointers: fix-up and un-fix do nothing, and a move only ends in
// that empty fix-up.

constexpr uint32_t TextFileTypeId = 0x70;
constexpr uint32_t AllocatorInPoolTypeId = 0x78;
constexpr uint32_t QuonEffectTypeId = 0x301;
constexpr uint32_t QuonGlobalParametersTypeId = 0x302;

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

// Particle effects and the interface description they share: every reference inside them is a
// 16-bit offset from the resource's start, so the bytes are used in place and may be moved.
class QuonEffectResourceType : public ResourceType
{
public:
    QuonEffectResourceType() { SetInfo(QuonEffectTypeId, 1, "QuonEffect", 4); }
};

class QuonGlobalParametersResourceType : public ResourceType
{
public:
    QuonGlobalParametersResourceType() { SetInfo(QuonGlobalParametersTypeId, 1, "QuonGlobalParameters", 4); }
};
