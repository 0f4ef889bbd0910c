#pragma once
#include <cstdint>

// The streamed-resource slot cache's question to the slot classes (vehicles, characters,
// traffic): which further bundle, if any, a slot loads at a given index besides its main one.
class StreamedSlotCallback
{
public:
    // 0: no further bundle. Ids above 0 are added to the slot's load list.
    virtual uint64_t GetExtraResourceId(uint32_t index, uint64_t slotKey, uint32_t entryWord0,
                                        uint32_t entryWord1, void* context);

protected:
    ~StreamedSlotCallback() = default;
};
