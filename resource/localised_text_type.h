#pragma once
#include <cstdint>

#include "platform/ptr32.h"
#include "resource/resource_type.h"

constexpr uint32_t LocalisedTextTypeId = 0x201;

// One text of a language: the UTF-16 text, terminated, and a second word kept as stored.
struct LocalisedTextEntry
{
    Ptr32<const char16_t> text;
    uint32_t reserved;
};
static_assert(sizeof(LocalisedTextEntry) == 8);

// The texts of one language in a language bundle. Stored with offsets from the resource's start;
// fixed up to addresses.
struct LocalisedText
{
    uint32_t languageId;
    uint32_t count;
    Ptr32<const uint32_t> ids;                  // count ids, ascending
    Ptr32<const LocalisedTextEntry> entries;    // entry i belongs to ids[i]
};
static_assert(sizeof(LocalisedText) == 16);
static_assert(offsetof(LocalisedText, ids) == 8 && offsetof(LocalisedText, entries) == 12);

// The language texts' handler: fix-up adds the resource's base to the two array offsets and to
// every entry's text offset, un-fix takes it away again, and a move re-bases them by the delta.
class LocalisedTextResourceType : public ResourceType
{
public:
    LocalisedTextResourceType() { SetInfo(LocalisedTextTypeId, 1, "LocalisedText", 7); }

    // For a resource of `size` bytes: the entries are walked only when their whole table lies in
    // the resource. (The slots without a size walk nothing.)
    void ResolvePointersWithin(const ResourceDeltas& deltas, void* record, uint32_t size) override;
    void UnresolvePointersWithin(const ResourceDeltas& deltas, void* record, uint32_t size) override;
    // Without its size a table cannot be checked, so it is refused.
    bool FixUp(void* record) override;
    // A resolved table is usable when both arrays and every text lie in the resource, every text
    // ends inside it and the ids ascend; anything else is refused.
    bool FixUpWithin(void* record, uint32_t size) override;

    static bool IsSound(const LocalisedText& texts, uint32_t size);
};
