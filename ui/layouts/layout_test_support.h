#pragma once
// What the layout tests share: an element pool over its own block heap and binding heap, the
// binding fixture's bound sample as the context, element records in low memory, and a store and
// a cache that answer handles and count their calls.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "core/memory/memory_heap.h"
#include "core/text/crc.h"
#include "core/time/game_clock.h"
#include "resource/binding/binding_test_fixture.h"
#include "resource/binding/binding_tree.h"
#include "resource/vastrel_definition.h"
#include "ui/layouts/element_records.h"
#include "ui/layouts/layout_elements.h"
#include "ui/layouts/layout_instance.h"
#include "ui/managers/ui_managers_test_support.h"
#include "ui/pages/ui_compacting_arena.h"

namespace LayoutTest
{
using namespace UILayouts;

// 450 elements fit the block heap; the binding heap holds paths, players and their effects.
struct PoolFixture : BindingTest::Fixture
{
    static constexpr uint32_t kArenaBytes = 2u << 20;
    static constexpr uint32_t kBindingBytes = 4u << 20;

    PoolFixture()
        : arenaMemory(static_cast<uint8_t*>(std::aligned_alloc(16, kArenaBytes))),
          bindingMemory(static_cast<uint8_t*>(std::aligned_alloc(16, kBindingBytes))), tree(&manager)
    {
        arena.Initialise(arenaMemory, kArenaBytes);
        EXPECT_TRUE(bindingHeap.Init(bindingMemory, kBindingBytes));
        heapRecord.liveBlocks = 0;
        heapRecord.heap = &bindingHeap;
        pool.blocks = &arena;
        pool.bindingHeap = &heapRecord;
        tree.Init(&bindingHeap);
        services.bindings = &manager;
        services.tree = &tree;
        services.gameClock = &clock;
        clock.step = 0.1f;
        clock.scale = 1.0f;
    }
    ~PoolFixture()
    {
        tree.Clear();
        bindingHeap.Shutdown();
        std::free(arenaMemory);
        std::free(bindingMemory);
    }

    uint8_t* arenaMemory;
    uint8_t* bindingMemory;
    UICompactingArena arena;
    MemoryHeap bindingHeap;
    UIAllocationPoolRecord heapRecord{};
    DovBinding::BindingTree tree;
    ElementPool pool;
    GameClock clock;
    LayoutServices services;
};

// Element records as data instances: each names a data definition whose first leading word is
// the type id and whose "BaseElement" field lies in place or behind a pointer.
struct RecordFactory
{
    UIRecordBuilder data;

    // A definition with the type id and one "BaseElement" field at the offset (flag: by
    // reference); no field at all when withBase is false.
    uint8_t* Definition(uint32_t typeId, uint32_t baseOffset, bool byReference, bool withBase = true)
    {
        uint8_t* def = data.Record(sizeof(VastrelDefinition));
        uint8_t* fields = data.Record(sizeof(VastrelFieldRecord));
        VastrelFieldRecord field{StringCrc32("BaseElement"), byReference ? kVastrelListFlag : 0u, 1, baseOffset, 256};
        std::memcpy(fields, &field, sizeof field);
        VastrelDefinition d{};
        d.leading[0] = typeId;
        d.fields = reinterpret_cast<const VastrelFieldRecord*>(fields);
        d.fieldCount = withBase ? 1 : 0;
        std::memcpy(def, &d, sizeof d);
        return def;
    }
    struct Element
    {
        uint8_t* instance; // the VastrelInstance
        uint8_t* record;   // its data: the element's own fields
        uint8_t* base;     // its base record
    };
    // An element record of the type: own fields in a 128-byte record, the base record at +256 (or
    // baseAt) in place, or in a record of its own reached through a pointer there.
    Element Make(uint32_t typeId, bool byReference = false, bool withBase = true, uint32_t baseAt = 256)
    {
        Element e{};
        e.record = data.Record(byReference ? baseAt + 16 : baseAt + 256);
        if (byReference)
        {
            e.base = data.Record(256);
            UIRecordBuilder::Ptr(e.record, baseAt, e.base);
        }
        else
            e.base = e.record + baseAt;
        uint8_t* def = Definition(typeId, baseAt, byReference, withBase);
        e.instance = data.Record(sizeof(VastrelInstance));
        VastrelInstance inst{};
        inst.definition = data.HandleOf(def);
        inst.data = e.record;
        std::memcpy(e.instance, &inst, sizeof inst);
        return e;
    }
    // A layout definition listing the elements' instances.
    DovResource::THandle Layout(const std::vector<Element>& elements)
    {
        uint8_t* def = data.Record(128);
        std::vector<uint8_t*> items;
        for (const Element& e : elements)
            items.push_back(e.instance);
        data.PointerList(def, LayoutDefinitionRecord::kElements, items.data(), uint32_t(items.size()));
        return data.HandleOf(def);
    }
    static void Colour(uint8_t* r, uint32_t offset, float red, float green, float blue, float alpha)
    {
        UIRecordBuilder::F32(r, offset, red);
        UIRecordBuilder::F32(r, offset + 4, green);
        UIRecordBuilder::F32(r, offset + 8, blue);
        UIRecordBuilder::F32(r, offset + 12, alpha);
    }
};

// Answers the handles it was given per number and counts requests and releases.
struct FakeStore : LayoutDefinitionStore
{
    const DovResource::THandle* RequestByNumber(uint32_t number, uint32_t keyWord, uint8_t keyByte, uint32_t a,
                                                uint32_t b) override
    {
        ++requests;
        lastNumber = number;
        lastKeyWord = keyWord;
        lastKeyByte = keyByte;
        lastWords[0] = a;
        lastWords[1] = b;
        return &handle;
    }
    void ReleaseByNumber(uint32_t number, uint32_t keyWord, uint8_t keyByte) override
    {
        ++releases;
        releasedNumber = number;
        releasedKeyWord = keyWord;
        releasedKeyByte = keyByte;
    }
    DovResource::THandle handle;
    uint32_t requests = 0, releases = 0, lastNumber = 0, lastKeyWord = 0, releasedNumber = 0, releasedKeyWord = 9;
    uint8_t lastKeyByte = 9, releasedKeyByte = 9;
    uint32_t lastWords[2] = {};
};

struct FakeCache : LayoutDefinitionCache
{
    const DovResource::THandle* AddRef(uint32_t number, uint32_t key) override
    {
        ++refs;
        lastNumber = number;
        lastKey = key;
        return &handle;
    }
    void Release(uint32_t number, uint32_t key) override
    {
        ++releases;
        releasedNumber = number;
        releasedKey = key;
    }
    DovResource::THandle handle;
    uint32_t refs = 0, releases = 0, lastNumber = 0, lastKey = 0, releasedNumber = 0, releasedKey = 0;
};
} // namespace LayoutTest
