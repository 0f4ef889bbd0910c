#pragma once
// Builds UI bundle records in low memory for the managers' tests: one resource entry whose MAIN
// block holds every record, so a handle is the entry plus an offset.
#include <cstdint>
#include <cstring>

#include "platform/virtual_memory.h"
#include "resource/loader/resource_entry.h"
#include "resource/loader/resource_handle.h"
#include "resource/loader/resource_manager.h"

// The loader's answer for a builder's resource when a manager runs: every handle site of it was
// filled by an import naming the resource itself (install with ScopedImportSiteLookup).
inline const ResourceEntry* EveryHandleSiteImported(const ResourceEntry* owner, uint32_t, bool handleSite, bool* known)
{
    *known = true;
    return handleSite ? owner : nullptr;
}

class UIRecordBuilder
{
public:
    static constexpr uint32_t kBytes = 1u << 20;

    UIRecordBuilder()
    {
        m_base = static_cast<uint8_t*>(platform::AllocateLow(kBytes));
        std::memset(m_base, 0, kBytes);
        m_entry = reinterpret_cast<ResourceEntry*>(m_base);
        m_entry->data[MAIN] = uint32_t(uintptr_t(m_base + 256));
        m_entry->size[MAIN] = kBytes - 256;
        m_used = 256;
    }
    ~UIRecordBuilder() { platform::Release(m_base, kBytes); }
    UIRecordBuilder(const UIRecordBuilder&) = delete;
    UIRecordBuilder& operator=(const UIRecordBuilder&) = delete;

    // A zeroed record of `bytes`, 16-byte aligned.
    uint8_t* Record(uint32_t bytes)
    {
        m_used = (m_used + 15u) & ~15u;
        uint8_t* r = m_base + m_used;
        m_used += bytes;
        return r;
    }
    DovResource::THandle HandleOf(const uint8_t* record) const
    {
        DovResource::THandle h;
        h.entry = m_entry;
        h.offset = uint32_t(record - m_entry->Main());
        return h;
    }
    static void U32(uint8_t* r, uint32_t offset, uint32_t v) { std::memcpy(r + offset, &v, 4); }
    static void F32(uint8_t* r, uint32_t offset, float v) { std::memcpy(r + offset, &v, 4); }
    static void Ptr(uint8_t* r, uint32_t offset, const void* p) { U32(r, offset, uint32_t(uintptr_t(p))); }
    void Handle(uint8_t* r, uint32_t offset, const uint8_t* target) const
    {
        const DovResource::THandle h = target != nullptr ? HandleOf(target) : DovResource::THandle{};
        std::memcpy(r + offset, &h, 8);
    }
    // A self-relative text field.
    void Text(uint8_t* r, uint32_t offset, const char* text)
    {
        uint8_t* t = Record(uint32_t(std::strlen(text)) + 1);
        std::memcpy(t, text, std::strlen(text) + 1);
        U32(r, offset, uint32_t(int32_t(t - (r + offset))));
    }
    // A list field of 32-bit record pointers.
    void PointerList(uint8_t* r, uint32_t offset, uint8_t* const* items, uint32_t count)
    {
        uint8_t* array = Record(count * 4 + 4);
        for (uint32_t i = 0; i < count; ++i)
            Ptr(array, i * 4, items[i]);
        Ptr(r, offset, array);
        U32(r, offset + 4, count);
    }
    void WordList(uint8_t* r, uint32_t offset, const uint32_t* words, uint32_t count)
    {
        uint8_t* array = Record(count * 4 + 4);
        std::memcpy(array, words, count * 4);
        Ptr(r, offset, array);
        U32(r, offset + 4, count);
    }
    void HandleList(uint8_t* r, uint32_t offset, uint8_t* const* items, uint32_t count)
    {
        uint8_t* array = Record(count * 8 + 8);
        for (uint32_t i = 0; i < count; ++i)
            Handle(array, i * 8, items[i]);
        Ptr(r, offset, array);
        U32(r, offset + 4, count);
    }

private:
    uint8_t* m_base = nullptr;
    ResourceEntry* m_entry = nullptr;
    uint32_t m_used = 0;
};
