#pragma once
// Mixer data for the tests: records in static storage (below 2 GiB, as loaded data is), each a
// resource entry whose MAIN block a handle resolves against, and compressor instances whose
// fields are found by name.
#include <cstdint>
#include <cstring>

#include "core/text/crc.h"
#include "resource/loader/resource_entry.h"
#include "resource/loader/resource_handle.h"
#include "resource/vastrel_definition.h"

class MixDataBuilder
{
public:
    static constexpr uint32_t kRecords = 48;
    static constexpr uint32_t kRecordBytes = 0x400;

    MixDataBuilder() { Reset(); }
    void Reset()
    {
        for (ResourceEntry& entry : s_entries)
            entry = ResourceEntry{};
        std::memset(s_blocks, 0, sizeof s_blocks);
        for (Instance& instance : s_instances)
            instance = Instance{};
        for (SnapshotStore& snapshot : s_snapshots)
            snapshot = SnapshotStore{};
        m_used = 0;
        m_compressors = 0;
        m_snapshots = 0;
    }
    // A fresh zeroed record and the handle naming it.
    uint8_t* NewRecord(DovResource::THandle* handle = nullptr)
    {
        const uint32_t i = m_used++;
        ResourceEntry& e = s_entries[i];
        e.data[MAIN] = Address(s_blocks[i]);
        e.size[MAIN] = kRecordBytes;
        if (handle != nullptr)
            *handle = Handle(s_blocks[i]);
        return s_blocks[i];
    }
    // The handle of a record made here.
    DovResource::THandle Handle(const uint8_t* record) const
    {
        const uint32_t i = uint32_t((record - &s_blocks[0][0]) / kRecordBytes);
        DovResource::THandle h;
        h.entry = &s_entries[i];
        h.offset = 0;
        return h;
    }
    // The word a channel list entry holds for the record: its entry's address.
    uint32_t BlockWord(const uint8_t* record) const { return Handle(record).entry.Raw(); }

    template <class T> static void Put(uint8_t* at, uint32_t offset, T value) { std::memcpy(at + offset, &value, sizeof value); }
    static void PutHandle(uint8_t* at, uint32_t offset, const DovResource::THandle& h) { Put(at, offset, h); }
    static void PutPointer(uint8_t* at, uint32_t offset, const void* p) { Put<uint32_t>(at, offset, Address(p)); }
    static uint32_t Address(const void* p) { return uint32_t(reinterpret_cast<uintptr_t>(p)); }

    struct Compressor
    {
        float ratio, threshold, attack, release, gain;
        uint32_t mode;
    };
    // A compressor instance with the six fields, put behind the bus record's handle at 0x20.
    void SetCompressor(uint8_t* busRecord, const Compressor& c)
    {
        const uint32_t i = m_compressors++;
        Instance& in = s_instances[i];
        in.records[0] = {StringCrc32("Ratio"), 1, 1, 0, 4};
        in.records[1] = {StringCrc32("Threshold"), 1, 1, 4, 4};
        in.records[2] = {StringCrc32("Attack"), 1, 1, 8, 4};
        in.records[3] = {StringCrc32("Release"), 1, 1, 12, 4};
        in.records[4] = {0xDD357E8Bu, 1, 1, 16, 4};
        in.records[5] = {StringCrc32("Mode"), 0, 1, 20, 4};
        in.definition.leading[0] = in.definition.leading[1] = 0;
        in.definition.fields = in.records;
        in.definition.fieldCount = 6;
        in.definitionEntry.data[MAIN] = Address(&in.definition);
        in.definitionEntry.size[MAIN] = sizeof in.definition + sizeof in.records;
        std::memcpy(in.values, &c, sizeof c);
        uint8_t* record = NewRecord();
        VastrelInstance instance;
        instance.definition.entry = &in.definitionEntry;
        instance.definition.offset = 0;
        instance.data = in.values;
        std::memcpy(record, &instance, sizeof instance);
        PutHandle(busRecord, 0x20, Handle(record));
    }

    // A snapshot: an instance whose definition has one field per name, each field one element of
    // elementSize bytes (8 for a channel's handle), the fields 8 bytes apart in name order. The
    // handle names the instance record; values is its data.
    struct Snapshot
    {
        DovResource::THandle handle;
        uint8_t* values;
    };
    static constexpr uint32_t kSnapshotFields = 40;
    Snapshot NewSnapshot(const char* const* names, uint32_t count, uint32_t elementSize = 8)
    {
        SnapshotStore& in = s_snapshots[m_snapshots++];
        for (uint32_t i = 0; i < count && i < kSnapshotFields; ++i)
            in.records[i] = {StringCrc32(names[i]), 7, 1, 8 * i, elementSize};
        in.definition.fields = in.records;
        in.definition.fieldCount = int32_t(count);
        in.definitionEntry.data[MAIN] = Address(&in.definition);
        in.definitionEntry.size[MAIN] = sizeof in.definition + sizeof in.records;
        DovResource::THandle handle;
        uint8_t* record = NewRecord(&handle);
        VastrelInstance instance;
        instance.definition.entry = &in.definitionEntry;
        instance.definition.offset = 0;
        instance.data = in.values;
        std::memcpy(record, &instance, sizeof instance);
        return {handle, in.values};
    }

private:
    struct SnapshotStore
    {
        VastrelDefinition definition;
        VastrelFieldRecord records[kSnapshotFields];
        ResourceEntry definitionEntry;
        alignas(16) uint8_t values[kSnapshotFields * 8];
    };
    struct Instance
    {
        VastrelDefinition definition;
        VastrelFieldRecord records[6];
        ResourceEntry definitionEntry;
        alignas(16) uint8_t values[32];
    };
    static inline ResourceEntry s_entries[kRecords];
    alignas(16) static inline uint8_t s_blocks[kRecords][kRecordBytes];
    static inline Instance s_instances[8];
    static inline SnapshotStore s_snapshots[6];
    uint32_t m_used = 0;
    uint32_t m_compressors = 0;
    uint32_t m_snapshots = 0;
};
