#pragma once
// The flow graph resource as the game flow reads it once the loader has checked and fixed it up
// (world_payload_types.cpp walks the same fields). Every offset field is an address after the
// fix-up; a count gives the records there. The records are packed to 4 bytes, as the tool writes
// them, so their 64-bit ids may sit on any word.
#include <cstddef>
#include <cstdint>

#include "platform/ptr32.h"

struct HSMNode;
struct HSMParameter;

#pragma pack(push, 4)

// A transition into a node: which entry of the target node is used.
struct HSMLink
{
    uint64_t entryId = 0;
    uint64_t targetNodeId = 0;
    Ptr32<const char> name;
    uint32_t reserved = 0;
};

// One entry point of a node: 1 starts the links as children, 2 makes the entered behaviour
// exit-decided from the start.
struct HSMEntry
{
    uint64_t entryId;
    uint32_t action;
    Ptr32<HSMLink> links;
    int32_t linkCount;
    uint32_t reserved;
};

// What happens when a child finishes with a given exit id: 1 starts the links as new children of
// the parent, 2 ends the parent's updating phase with the parent exit id, 0 just ends the child.
struct HSMExit
{
    uint64_t parentExitId;
    uint64_t exitId;
    uint32_t action;
    Ptr32<HSMLink> links;
    int32_t linkCount;
    uint32_t reserved;
};

// A child state that may run under a node, with its exits.
struct HSMChild
{
    uint64_t childNodeId;
    Ptr32<HSMExit> exits;
    int32_t exitCount;
    Ptr32<const char> name;
    uint32_t reserved;

    // Linear, first match; null when the record lists no such exit.
    const HSMExit* FindExit(uint64_t exitId) const
    {
        for (int32_t i = 0; i < exitCount; ++i)
            if (exits.Get()[i].exitId == exitId)
                return &exits.Get()[i];
        return nullptr;
    }
};

// One member list of a value of type 6.
struct HSMObject
{
    Ptr32<HSMParameter> members;
    int16_t memberCount;
    uint16_t unused;
};

// A named parameter: a list of objects (type 6) or of texts (any other type).
struct HSMParameter
{
    static constexpr uint16_t kObjectList = 6;

    uint64_t id;
    // Texts (an array of text addresses) or objects, by the value type.
    Ptr32<const uint8_t> values;
    uint16_t valueType;
    int16_t valueCount;

    bool IsObjectList() const { return valueType == kObjectList; }
    // The text of a value, null for an object list or an index outside the values.
    const char* GetText(int32_t index) const
    {
        if (IsObjectList() || index < 0 || index >= valueCount)
            return nullptr;
        return reinterpret_cast<const Ptr32<const char>*>(values.Get())[index].Get();
    }
    const HSMObject* GetObject(int32_t index) const
    {
        if (!IsObjectList() || index < 0 || index >= valueCount)
            return nullptr;
        return &reinterpret_cast<const HSMObject*>(values.Get())[index];
    }
};

struct HSMNode
{
    uint64_t typeId;
    uint64_t nodeId;
    Ptr32<HSMEntry> entries;
    int32_t entryCount;
    Ptr32<HSMChild> children;
    int32_t childCount;
    Ptr32<HSMParameter> parameters;
    int32_t parameterCount;
    Ptr32<const char> name;
    // 1 or 2: an unregistered type runs as the placeholder; others as the plain container.
    uint32_t kind;
    uint8_t reserved[8];
};

// The records of the header's second table; the flow reads nothing of them.
struct HSMDescriptor
{
    uint64_t id;
    Ptr32<const char> texts[3];
    Ptr32<HSMParameter> parameters;
    int32_t parameterCount;
    uint32_t word;
};

// The resource's header.
struct HSMData
{
    Ptr32<HSMNode> nodes;
    int32_t nodeCount;
    Ptr32<HSMDescriptor> descriptors;
    int32_t descriptorCount;
    uint64_t startNodeId;
    uint64_t rootTypeId;
};

#pragma pack(pop)

static_assert(sizeof(HSMData) == 32 && offsetof(HSMData, startNodeId) == 16 &&
              offsetof(HSMData, rootTypeId) == 24);
static_assert(sizeof(HSMNode) == 56 && offsetof(HSMNode, entries) == 16 &&
              offsetof(HSMNode, children) == 24 && offsetof(HSMNode, parameters) == 32 &&
              offsetof(HSMNode, name) == 40 && offsetof(HSMNode, kind) == 44);
static_assert(sizeof(HSMEntry) == 24 && offsetof(HSMEntry, action) == 8 && offsetof(HSMEntry, links) == 12 &&
              offsetof(HSMEntry, linkCount) == 16);
static_assert(sizeof(HSMLink) == 24 && offsetof(HSMLink, targetNodeId) == 8 && offsetof(HSMLink, name) == 16);
static_assert(sizeof(HSMChild) == 24 && offsetof(HSMChild, exits) == 8 &&
              offsetof(HSMChild, exitCount) == 12 && offsetof(HSMChild, name) == 16);
static_assert(sizeof(HSMExit) == 32 && offsetof(HSMExit, exitId) == 8 && offsetof(HSMExit, action) == 16 &&
              offsetof(HSMExit, links) == 20 && offsetof(HSMExit, linkCount) == 24);
static_assert(sizeof(HSMParameter) == 16 && offsetof(HSMParameter, values) == 8 &&
              offsetof(HSMParameter, valueType) == 12 && offsetof(HSMParameter, valueCount) == 14);
static_assert(sizeof(HSMObject) == 8 && offsetof(HSMObject, memberCount) == 4);
static_assert(sizeof(HSMDescriptor) == 32 && offsetof(HSMDescriptor, parameters) == 20 &&
              offsetof(HSMDescriptor, parameterCount) == 24);
