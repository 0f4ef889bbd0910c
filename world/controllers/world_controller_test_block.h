#pragma once
// One block of loaded data in low memory for the world controller tests: instances, the
// definitions and lists they point to, the paths and the object's keyed records all live in it,
// so the controllers' bounds checks see one block.
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "core/memory/memory_heap.h"
#include "racecar/entity_controller.h"
#include "resource/loader/controller_instance_ref.h"
#include "resource/loader/loader_test_support.h"
#include "resource/zone_resources.h"

namespace world_controller_test
{
class DataBlock
{
public:
    static constexpr uint32_t kDataAt = 256;

    explicit DataBlock(uint32_t bytes = 16384) : m_block(kDataAt + bytes)
    {
        std::memset(m_block.Base(), 0, kDataAt + bytes);
        m_entry = new (m_block.Base()) ResourceEntry();
        m_entry->data[MAIN] = m_block.Address(kDataAt);
        m_entry->size[MAIN] = bytes;
    }
    uint8_t* At(uint32_t at) const { return m_block.Base() + kDataAt + at; }
    uint32_t Address(uint32_t at) const { return m_block.Address(kDataAt + at); }
    template <class T> void Put(uint32_t at, const T& value) { std::memcpy(At(at), &value, sizeof value); }
    DovResource::THandle Handle(uint32_t at) const
    {
        DovResource::THandle h;
        h.entry = m_entry;
        h.offset = at;
        return h;
    }
    ControllerInstanceRef Ref(uint32_t type, uint32_t at, uint32_t controllerId = 0) const
    {
        ControllerInstanceRef ref{};
        ref.instance = Handle(at);
        ref.typeId = type;
        ref.controllerId = controllerId;
        return ref;
    }
    // A keyed list at `at` (the object's instance data + 20) of `count` records with their keys;
    // the keys, records and placements follow it.
    struct Locators
    {
        uint32_t key;
        uint32_t count;
        const KeyedPlacement* placements;
    };
    void PutKeyedList(uint32_t at, const Locators* lists, uint32_t count)
    {
        const uint32_t keysAt = at + 16;
        const uint32_t recordsAt = keysAt + 4 * count;
        uint32_t placementsAt = (recordsAt + 12 * count + 15) & ~15u;
        KeyedRecordList list{};
        list.count = count;
        list.keys.SetRaw(Address(keysAt));
        list.records.SetRaw(Address(recordsAt));
        Put(at, list);
        for (uint32_t i = 0; i < count; ++i)
        {
            Put(keysAt + 4 * i, lists[i].key);
            KeyedRecord record{};
            record.itemCount = lists[i].count;
            record.placements.SetRaw(Address(placementsAt));
            Put(recordsAt + 12 * i, record);
            for (uint32_t k = 0; k < lists[i].count; ++k)
                Put(placementsAt + 32 * k, lists[i].placements[k]);
            placementsAt += 32 * lists[i].count;
        }
    }
    ResourceEntry* Entry() const { return m_entry; }

private:
    loader_test::LowBlock m_block;
    ResourceEntry* m_entry;
};
// The heap the controllers of a test come from; they are given back to it when the test ends.
class ControllerHeap
{
    // Before the heap, which still reads it as it shuts down.
    std::unique_ptr<uint8_t[]> m_block;

public:
    ControllerHeap() : m_block(new uint8_t[kBytes]) { heap.Init(m_block.get(), kBytes); }
    ~ControllerHeap()
    {
        for (EntityController* c : m_made)
        {
            c->~EntityController();
            heap.Free(c);
        }
    }
    ControllerHeap(const ControllerHeap&) = delete;
    ControllerHeap& operator=(const ControllerHeap&) = delete;
    template <class T> T* Keep(T* c)
    {
        if (c != nullptr)
            m_made.push_back(c);
        return c;
    }

    static constexpr uint32_t kBytes = 256 * 1024;
    MemoryHeap heap;

private:
    std::vector<EntityController*> m_made;
};
} // namespace world_controller_test
