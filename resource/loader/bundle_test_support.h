#pragma once
// Bundles made in the test: a writer of plain and zlib bundles, streams that hand their bytes
// out in odd slices, handlers that record what the loader asks of them, and a manager rig with
// those streams in place of files.
#include <chrono>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <zlib.h>

#include "resource/loader/bundle_format.h"
#include "resource/loader/loader_test_support.h"
#include "resource/loader/request_lists.h"

namespace loader_test
{
struct BundleResource
{
    ResourceId id;
    uint32_t typeId = 0x10;
    uint8_t tableSlot = 0;
    uint32_t alignLog2 = 4;
    std::vector<uint8_t> main;
    std::vector<uint8_t> disposable;
    uint32_t importOffset = 0;
    uint16_t importCount = 0;
};

// Writes the header, the table of contents right after it, then the MAIN and DISPOSABLE blocks;
// `gap` bytes of filler go before each record.
inline std::vector<uint8_t> WriteBundle(const std::vector<BundleResource>& resources, bool compressed,
                                        uint32_t flags = 0, uint32_t gap = 0)
{
    BundleHeader header{};
    header.resourceCount = uint32_t(resources.size());
    header.tocOffset = BundleHeaderBytes;
    header.flags = flags | (compressed ? BundleFlagCompressed : 0);
    const uint32_t tocEnd = header.tocOffset + header.resourceCount * BundleTocEntryBytes;
    std::vector<BundleTocEntry> toc(resources.size());
    std::vector<uint8_t> blocks[2];
    for (size_t i = 0; i < resources.size(); ++i)
    {
        const BundleResource& r = resources[i];
        BundleTocEntry& e = toc[i];
        std::memset(&e, 0, sizeof e);
        e.idLow = r.id.low;
        e.idHigh = r.id.high;
        e.typeId = r.typeId;
        e.tableSlot = r.tableSlot;
        e.importOffset = r.importOffset;
        e.importCount = r.importCount;
        const std::vector<uint8_t>* data[2] = {&r.main, &r.disposable};
        for (uint32_t m = 0; m < 2; ++m)
        {
            if (data[m]->empty())
                continue;
            e.memorySize[m] = uint32_t(data[m]->size()) | (r.alignLog2 << 28);
            std::vector<uint8_t> stored = *data[m];
            if (compressed)
            {
                uLongf size = compressBound(uLong(stored.size()));
                std::vector<uint8_t> out(size);
                compress2(out.data(), &size, data[m]->data(), uLong(data[m]->size()), Z_BEST_SPEED);
                out.resize(size);
                stored = out;
            }
            blocks[m].insert(blocks[m].end(), gap, 0xEE);
            e.dataOffset[m] = uint32_t(blocks[m].size());
            e.storedSize[m] = uint32_t(stored.size());
            blocks[m].insert(blocks[m].end(), stored.begin(), stored.end());
        }
    }
    header.blockOffset[MAIN] = (tocEnd + 15) & ~15u;
    header.blockOffset[DISPOSABLE] = header.blockOffset[MAIN] + uint32_t(blocks[0].size());
    header.blockOffset[DUMMY] = header.blockOffset[DUMMY_3] = header.blockOffset[DISPOSABLE] + uint32_t(blocks[1].size());
    std::vector<uint8_t> file(header.blockOffset[MAIN], 0);
    std::memcpy(file.data(), &header, sizeof header);
    if (!toc.empty())
        std::memcpy(file.data() + header.tocOffset, toc.data(), toc.size() * sizeof(BundleTocEntry));
    file.insert(file.end(), blocks[0].begin(), blocks[0].end());
    file.insert(file.end(), blocks[1].begin(), blocks[1].end());
    return file;
}

inline std::vector<uint8_t> Pattern(size_t size, uint32_t seed)
{
    std::vector<uint8_t> bytes(size);
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; ++i)
    {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        bytes[i] = uint8_t(x);
    }
    return bytes;
}

// Files by name, shared by the test's streams.
using FileMap = std::map<std::string, std::vector<uint8_t>>;

// A stream over a file of the map: opens on its first poll, delivers at most `slice` bytes a
// read, and may end early (`cut` bytes of the file are all there is).
class SliceStream : public BundleStream
{
public:
    SliceStream(FileMap& files, std::vector<std::string>& opens) : m_files(files), m_opens(opens) {}

    bool Open(const char* name, void*, uint32_t, bool) override
    {
        if (m_status != FileStreamClosed)
            return false;
        m_opens.push_back(name);
        m_name = name;
        m_position = 0;
        m_status = FileStreamOpening;
        return true;
    }
    int32_t Status() override
    {
        if (m_status == FileStreamOpening)
            m_status = m_files.count(m_name) != 0 ? FileStreamOpen : FileStreamClosed;
        return m_status;
    }
    uint32_t Read(uint32_t count, void* destination) override
    {
        if (Status() != FileStreamOpen)
            return 0;
        const uint64_t size = End();
        uint64_t n = count < slice ? count : slice;
        if (m_position + n > size)
            n = size - m_position;
        if (destination != nullptr && n > 0)
            std::memcpy(destination, m_files[m_name].data() + m_position, size_t(n));
        m_position += n;
        return uint32_t(n);
    }
    uint64_t Position() override { return m_position; }
    uint32_t BytesAvailable() override { return uint32_t(End() - m_position); }
    bool Exhausted() override { return m_status != FileStreamOpening && (m_status != FileStreamOpen || m_position >= End()); }
    void RequestClose() override
    {
        m_status = FileStreamClosed;
        ++closes;
    }

    uint32_t slice = 4099;
    uint64_t cut = ~0ull;
    uint32_t closes = 0;

private:
    uint64_t End() const
    {
        auto it = m_files.find(m_name);
        const uint64_t size = it != m_files.end() ? it->second.size() : 0;
        return size < cut ? size : cut;
    }

    FileMap& m_files;
    std::vector<std::string>& m_opens;
    std::string m_name;
    uint64_t m_position = 0;
    int32_t m_status = FileStreamClosed;
};

// Records the loader's calls. MAIN byte 0..3 of its resources is a pointer stored as an offset
// into MAIN, made an address by ResolvePointers and kept right by Relocate.
class RecordingType : public ResourceType
{
public:
    RecordingType(uint32_t typeId, uint8_t flags, bool fixUpResult = true) : result(fixUpResult)
    {
        SetInfo(typeId, flags, "Recording", 7);
    }
    void ResolvePointers(const ResourceDeltas& deltas, void* record) override
    {
        ++resolves;
        uint32_t word;
        std::memcpy(&word, record, 4);
        word += uint32_t(deltas[MAIN]);
        std::memcpy(record, &word, 4);
    }
    bool FixUp(void*) override
    {
        ++fixUps;
        return result;
    }
    void RelocateWithin(const uint32_t oldBases[4], const uint32_t newBases[4], uint32_t unused, void* record,
                        uint32_t kind, const uint32_t sizes[4]) override
    {
        ++relocates;
        ResourceType::RelocateWithin(oldBases, newBases, unused, record, kind, sizes);
    }
    void Relocated(const uint32_t*, const uint32_t*, void*, uint32_t) override { ++relocateds; }
    void Release(void*) override { ++releases; }

    bool result;
    uint32_t resolves = 0;
    uint32_t fixUps = 0;
    uint32_t relocates = 0;
    uint32_t relocateds = 0;
    uint32_t releases = 0;
};

// A manager whose stream unit reads the file map, with recording handlers for types 0x10
// (placed forward), 0x11 (backward) and 0x13 (its FixUp fails), and type 0x12, whose data is
// left as it was loaded.
class LoadRig
{
public:
    static constexpr uint32_t ForwardType = 0x10;
    static constexpr uint32_t BackwardType = 0x11;
    static constexpr uint32_t FailingType = 0x13;
    static constexpr uint32_t PlainType = 0x12;

    LoadRig()
        : managerMemory(128u << 20), tableMemory(64u << 20), forward(ForwardType, 1), backward(BackwardType, 0),
          failing(FailingType, 1, false), memoryType(ResourceManager::MemoryResourceTypeId, 0), plain(PlainType, 1),
          streams{SliceStream(files, opens), SliceStream(files, opens), SliceStream(files, opens)}
    {
        handlers[0] = &forward;
        handlers[1] = &backward;
        handlers[2] = &failing;
        handlers[3] = &memoryType;
        handlers[4] = &plain;
        managerRegion = RegionOver(managerMemory.Base(), uint32_t(managerMemory.Size() / 4));
        tableRegion = RegionOver(tableMemory.Base(), uint32_t(tableMemory.Size() / 4));
    }
    ~LoadRig() { manager.Shutdown(); }

    bool Start(const std::vector<ResourceTableDescriptor>& tables) { return Start(tables, handlers, 5); }
    // The same with handlers of the caller's own (which live as long as the rig).
    bool Start(const std::vector<ResourceTableDescriptor>& tables, ResourceType** types, uint32_t count)
    {
        ResourceManagerConfig config;
        config.handlers = types;
        config.handlerCount = count;
        config.region = &managerRegion;
        if (!manager.Init(config))
            return false;
        uint32_t largest = 0;
        for (const ResourceTableDescriptor& d : tables)
        {
            if (manager.CreateTable(d, tableRegion) == nullptr)
                return false;
            largest = ResourceTable::EntryCapacity(d) > largest ? ResourceTable::EntryCapacity(d) : largest;
        }
        manager.SetJobManager(&noJobs);
        if (!manager.FinishSetup(largest))
            return false;
        manager.streamUnit.SetStream(0, &streams[0]);
        manager.streamUnit.SetStream(1, &streams[1]);
        manager.streamUnit.SetPairInner(&streams[2]);
        return true;
    }

    // Steps the manager until the word leaves 2 (pending): at most `frames` updates, and never
    // longer than five seconds (jobs may be running on workers).
    int Run(const uint32_t& completion, int frames = 400)
    {
        const auto start = std::chrono::steady_clock::now();
        int n = 0;
        while (completion == 2 && (n < frames || noJobs.GetScheduler() != nullptr) &&
               std::chrono::steady_clock::now() - start < std::chrono::seconds(5))
        {
            manager.Update();
            ++n;
        }
        return n;
    }
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i)
            manager.Update();
    }

    // Loads and waits; the completion word.
    uint32_t Load(const char* name, uint32_t table = 0, uint32_t flags = 0)
    {
        BundleLoadList list;
        uint32_t status = 0;
        list.ResetAndAddBundle(name, table, &status, flags);
        list.Submit();
        Run(status);
        return status;
    }
    uint32_t Unload(const char* name, uint32_t table = 0)
    {
        BundleUnloadList list;
        uint32_t status = 0;
        list.ResetAndAddBundle(name, table, &status);
        list.Submit();
        Run(status);
        return status;
    }
    // The fixed-up resource's entry in the table, or null.
    ResourceEntry* Acquire(ResourceId id, uint32_t table = 0)
    {
        ResourceAcquireList list;
        DovResource::THandle handle;
        list.ResetAndAddResource(id.low, id.high, table, &handle);
        list.Submit();
        manager.Update();
        return handle.entry.Get();
    }

    LowBlock managerMemory;
    LowBlock tableMemory;
    MultiRegion managerRegion;
    MultiRegion tableRegion;
    RecordingType forward;
    RecordingType backward;
    RecordingType failing;
    CountingType memoryType;
    CountingType plain;
    ResourceType* handlers[5];
    FileMap files;
    std::vector<std::string> opens;
    SliceStream streams[3];
    Ot::Jobs::JobManager noJobs;
    ResourceManager manager;
};

inline ResourceTableDescriptor LoadTable(uint32_t key, uint32_t entries, uint32_t mainBytes,
                                         uint32_t disposableBytes, uint8_t defrag = 0)
{
    ResourceTableDescriptor d = SmallTable(key, entries, mainBytes, disposableBytes);
    d.defragOnFailure = defrag;
    return d;
}
} // namespace loader_test
