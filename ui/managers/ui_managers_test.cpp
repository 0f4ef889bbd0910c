/*
 * Checks the UI managers block through its whole life, along with the element store, the published
 * handle, the video request and the record reader. BlockFixture supplies real memory, a heap and a
 * counting fake language, and leaves the block initialised but not prepared. ConfigArrives then
 * writes the configuration's answer straight into the manager, so most tests need no resource
 * loader. LayoutBlockFixture goes on to a prepared block with layout definitions. Tests that
 * initialise the block without a fixture start a loader rig first, because that start prepares the
 * road map's bundle request.
 */
#include "ui/managers/ui_managers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <ctime>
#include <memory>
#include <new>

#include "app/modules/module_command_buffer.h"
#include "core/memory/heap_test_support.h"
#include "core/memory/memory_heap.h"
#include "core/text/crc.h"
#include "core/time/date_time.h"
#include "resource/loader/loader_test_support.h"
#include "ui/managers/ui_managers_test_support.h"
#include "ui/managers/ui_record_reader.h"
#include "ui/managers/ui_road_map_data.h"
#include "ui/layouts/layout_test_support.h"

namespace
{
using B = UIRecordBuilder;
using Inbox = ModuleCommandBufferStorage<128, 4096>;

// Counts the lifecycle calls so that tests can tell which stage reached the language. Load answers
// with ready, which lets a test hold Prepare back at will.
struct FakeLanguage : IUILanguageLifecycle
{
    void Initialise(void*) override { ++initialised; }
    bool Load(DovResource::THandle table, MemoryHeap*) override
    {
        ++loads;
        lastTable = table;
        return ready;
    }
    void Update(DovResource::THandle) override
    {
        ++updates;
        // Sampling the posting bit from inside Update is the only way to see it, since the block
        // has dropped it again by the time it returns.
        busyDuringUpdate = inbox != nullptr && (inbox->flags & ModuleCommandBuffer::kPosting) != 0;
    }
    bool Shutdown() override
    {
        ++shutdowns;
        return true;
    }
    void Release() override { ++releases; }
    int initialised = 0, loads = 0, updates = 0, shutdowns = 0, releases = 0;
    bool ready = false;
    bool busyDuringUpdate = false;
    const ModuleCommandBuffer* inbox = nullptr;
    DovResource::THandle lastTable;
};

// Counts what the store does to it; progress is set by hand to drive IsSettled.
struct Updatable final : UIUpdatableInstance
{
    void Update(void*) override { ++updates; }
    void Relocate(UIElementInstanceStore*) override { ++relocations; }
    void Remove(uint32_t, uint32_t) override { ++removals; }
    float GetProgress() const override { return progress; }
    int updates = 0, relocations = 0, removals = 0;
    float progress = 0.0f;
};

struct Drawable final : UIDrawableInstance
{
    void FilePlayers(DovUIAnimation::AnimationGroupSet&) override { ++filed; }
    int filed = 0;
};

// The records, the heap's memory and the heap are declared before the block, so they are destroyed
// after it and outlive everything it built in them.
struct BlockFixture
{
    UIRecordBuilder data;
    CallerBlock heapBlock{1024 * 1024};
    MemoryHeap heap;
    std::unique_ptr<UIManagers> block = std::make_unique<UIManagers>();
    FakeLanguage language;
    UIManagerArenas arenas;
    UIEnvironment env;
    Inbox inbox;
    uint8_t* config = data.Record(160);
    uint8_t* languageTable = data.Record(48);

    BlockFixture()
    {
        EXPECT_TRUE(heap.Init(heapBlock.data(), 1024 * 1024));
        arenas.elementStore = {data.Record(64 * 1024), 64 * 1024};
        arenas.layoutHeap = {data.Record(64 * 1024), 64 * 1024};
        arenas.layoutElements = {data.Record(256 * 1024), 256 * 1024};
        arenas.bindingHeap = &heap;
        // Offsets 64 and 72 are the block's kLanguageTableOffset and kFeedbackTableOffset. The
        // 0xABCD is a marker that a test recognises again in the resolved feedback table.
        data.Handle(config, 64, languageTable);
        B::U32(config, 72, 0xABCD);
        env.uiInbox = &inbox;
        language.inbox = &inbox;
        block->Initialise(nullptr, nullptr, &language);
    }
    // The configuration bundle answers.
    void ConfigArrives()
    {
        // These are the fields config.Load looks at: with loadState 1, a requestStatus of 0 counts
        // as arrived, while the 2 used in the first test keeps Prepare waiting.
        block->config.loadState = 1;
        block->config.requestStatus = 0;
        block->config.record = data.HandleOf(config);
    }
};

// Walks Prepare through four calls: configuration pending, language pending, everything ready, and
// already ready.
TEST(UIManagers, PrepareWaitsForTheConfigurationThenTheLanguage)
{
    BlockFixture f;
    EXPECT_EQ(f.block->State, 1u);
    EXPECT_EQ(f.language.initialised, 1);
    f.block->config.loadState = 1;
    f.block->config.requestStatus = 2;
    EXPECT_FALSE(f.block->Prepare(f.env, f.arenas));
    EXPECT_EQ(f.block->State, 2u);
    // The language was not asked, yet the arenas below have been handed over: a pending
    // configuration does not stop the independent steps.
    EXPECT_EQ(f.language.loads, 0);
    EXPECT_EQ(f.block->feedbackTable.state, 1u);
    EXPECT_TRUE(f.block->elements.HasArena());
    EXPECT_TRUE(f.block->layouts.HasArena());
    EXPECT_EQ(f.block->palette.resourceType, 10u);
    f.ConfigArrives();
    EXPECT_FALSE(f.block->Prepare(f.env, f.arenas));
    EXPECT_EQ(f.block->State, 2u);
    // Once the configuration is in, this same call resolves the feedback table and asks the
    // language, whose refusal alone keeps the state at 2.
    EXPECT_EQ(f.language.loads, 1);
    EXPECT_EQ(f.language.lastTable.offset, f.data.HandleOf(f.languageTable).offset);
    EXPECT_EQ(f.block->feedbackTable.state, 2u);
    EXPECT_EQ(f.block->feedbackTable.table.entry.Get(), reinterpret_cast<ResourceEntry*>(uintptr_t(0xABCD)));
    EXPECT_TRUE(f.block->cameras.IsReady());
    f.language.ready = true;
    EXPECT_TRUE(f.block->Prepare(f.env, f.arenas));
    EXPECT_EQ(f.block->State, 3u);
    // In state 3 Prepare returns before any step, so the load count stays at the two calls made
    // while preparing.
    EXPECT_TRUE(f.block->Prepare(f.env, f.arenas));
    EXPECT_EQ(f.language.loads, 2);
}

TEST(UIManagers, PrepareWithoutArenasIsNotReady)
{
    BlockFixture f;
    f.ConfigArrives();
    f.language.ready = true;
    // Configuration and language are both ready, so the empty arenas are the only cause of the
    // failure. The next call succeeds because a missing arena is not remembered as refused.
    EXPECT_FALSE(f.block->Prepare(f.env, UIManagerArenas()));
    EXPECT_EQ(f.block->State, 2u);
    EXPECT_TRUE(f.block->Prepare(f.env, f.arenas));
}

// A block started again (its layouts' heap taken back by the second start) hands every arena
// over once more: nothing it was given before counts as given.
TEST(UIManagers, ASecondInitialiseHandsTheArenasOverAgain)
{
    BlockFixture f;
    f.ConfigArrives();
    f.language.ready = true;
    ASSERT_TRUE(f.block->Prepare(f.env, f.arenas));
    f.block->Initialise(nullptr, nullptr, &f.language);
    // The first Prepare had given the layouts their heap, so its absence shows that the second
    // start took it back.
    EXPECT_FALSE(f.block->layouts.HasArena());
    EXPECT_EQ(f.block->layoutElementsGiven, 0);
    f.ConfigArrives();
    EXPECT_TRUE(f.block->Prepare(f.env, f.arenas));
    EXPECT_TRUE(f.block->layouts.HasArena());
    EXPECT_EQ(f.block->layoutElementsGiven, 1);
}

TEST(UIManagers, UpdateHoldsTheInboxBusyBitAndShutdownWaitsForElements)
{
    BlockFixture f;
    f.ConfigArrives();
    f.language.ready = true;
    ASSERT_TRUE(f.block->Prepare(f.env, f.arenas));
    f.block->Update(f.env);
    EXPECT_EQ(f.block->State, 10u);
    EXPECT_EQ(f.language.updates, 1);
    EXPECT_TRUE(f.language.busyDuringUpdate);
    EXPECT_EQ(f.inbox.flags & ModuleCommandBuffer::kPosting, 0);
    // The loading screens' first update made the persistent layout.
    EXPECT_NE(f.block->layouts.FindLayout(535296), nullptr);

    uint32_t index = 0;
    // A live updatable makes the store's shutdown fail. The layouts' shutdown comes before that
    // and the language's after it, so the language must stay untouched however often the step is
    // repeated.
    void* memory = f.block->elements.AllocateUpdatable(sizeof(Updatable), index);
    ASSERT_NE(memory, nullptr);
    // The store hands out raw memory, so the object is constructed in place and leaves through
    // RemoveUpdatable, not delete.
    new (memory) Updatable();
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_FALSE(f.block->ShutdownStep());
        EXPECT_EQ(f.block->State, 4u);
        EXPECT_EQ(f.language.shutdowns, 0);
    }
    f.block->elements.RemoveUpdatable(index, 0, 0);
    EXPECT_TRUE(f.block->ShutdownStep());
    EXPECT_EQ(f.block->State, 1u);
    EXPECT_EQ(f.language.shutdowns, 1);
    EXPECT_EQ(f.block->layouts.LayoutCount(), 0u);
    // The state is back at 1, so this call returns true at once and the language's count stays at
    // 1.
    EXPECT_TRUE(f.block->ShutdownStep());
    EXPECT_EQ(f.language.shutdowns, 1);
    f.block->Release();
    EXPECT_EQ(f.block->State, 0u);
    EXPECT_EQ(f.block->loadingScreens.persistentLayout, 0u);
    EXPECT_EQ(f.block->video.movieId, NameHash64(""));
    EXPECT_EQ(f.language.releases, 1);
}

TEST(UIManagers, ShutdownOfANeverPreparedBlockIsImmediate)
{
    BlockFixture f;
    // Initialise alone leaves state 1, which the step takes as nothing to shut down, so it does
    // not reach the language.
    EXPECT_TRUE(f.block->ShutdownStep());
    EXPECT_EQ(f.language.shutdowns, 0);
}

// A prepared block whose layouts build their elements from definitions made as the layout tests
// make them.
struct LayoutBlockFixture : BlockFixture
{
    LayoutTest::RecordFactory records;

    LayoutBlockFixture()
    {
        // Both answers are set before the single Prepare, so the block is ready on the first call
        // and derived tests can create layouts at once.
        ConfigArrives();
        language.ready = true;
        EXPECT_TRUE(block->Prepare(env, arenas));
    }
    // A code layout over the given definition; its slot.
    uint32_t Show(DovResource::THandle& definition, uint32_t number)
    {
        LayoutInstanceParams params;
        block->layouts.PrepareCodeParams(number, params);
        // The parameters hold the handle's address, not a copy, which is why the tests keep each
        // definition in a named local.
        params.definition = &definition;
        return block->layouts.CreateLayout(params);
    }
    // Goes through the stored id on each call, so it still finds the element after compaction has
    // moved it.
    UILayouts::UIElement* Element(const LayoutInstance* l, uint32_t i) const
    {
        return block->layoutElements.Get(l->elementIds[i]);
    }
};

TEST(UIManagers, PrepareWaitsForTheLayoutElementArena)
{
    BlockFixture f;
    f.ConfigArrives();
    f.language.ready = true;
    // Only the element block is taken away; the other arenas are valid, so the failure can come
    // from nothing else.
    UIManagerArenas withoutElements = f.arenas;
    withoutElements.layoutElements = {};
    EXPECT_FALSE(f.block->Prepare(f.env, withoutElements));
    EXPECT_EQ(f.block->State, 2u);
    EXPECT_EQ(f.block->layoutElementsGiven, 0);
    EXPECT_TRUE(f.block->Prepare(f.env, f.arenas));
    EXPECT_EQ(f.block->layoutElementsGiven, 1);
    // The pool's bindings and players come from the binding heap.
    EXPECT_EQ(f.block->layoutBindingHeap.heap, &f.heap);
    EXPECT_EQ(f.block->layouts.elementPool, &f.block->layoutElements);
    EXPECT_EQ(f.block->layouts.repeatingLists, &f.block->repeatingLists);
    EXPECT_EQ(f.block->layouts.services, &f.block->layoutServices);
}

TEST(UIManagers, AShownLayoutBuildsItsElementsInTheBlocksPool)
{
    LayoutBlockFixture f;
    // Shape 8116, image 114072 (its base behind a pointer), empty 3957.
    DovResource::THandle first =
        f.records.Layout({f.records.Make(8116), f.records.Make(114072, true), f.records.Make(3957)});
    DovResource::THandle second = f.records.Layout({f.records.Make(3957), f.records.Make(8116)});
    const uint32_t a = f.Show(first, 700);
    const uint32_t b = f.Show(second, 701);
    ASSERT_NE(a, UILayoutManager::kNone);
    ASSERT_NE(b, UILayoutManager::kNone);
    // Counted after both layouts are created but before the update, so the rise of five, three
    // plus two, shows that the update is what builds the elements.
    const uint32_t before = f.block->layoutElements.ElementCount();
    f.block->Update(f.env);
    const LayoutInstance* la = f.block->layouts.GetLayoutAt(a);
    const LayoutInstance* lb = f.block->layouts.GetLayoutAt(b);
    ASSERT_TRUE(la->IsBuilt());
    ASSERT_TRUE(lb->IsBuilt());
    ASSERT_EQ(la->elementCount, 3u);
    ASSERT_EQ(lb->elementCount, 2u);
    EXPECT_EQ(f.block->layoutElements.ElementCount(), before + 5);
    ASSERT_NE(f.Element(la, 0), nullptr);
    // The kind tells which record a slot was built from: 8116 gives 3, 114072 gives 4 and 3957
    // gives 7. The second layout lists its records the other way round, so a mix-up of order or
    // layout would show.
    EXPECT_EQ(f.Element(la, 0)->GetKind(), 3u);
    EXPECT_EQ(f.Element(la, 1)->GetKind(), 4u);
    EXPECT_EQ(f.Element(la, 2)->GetKind(), 7u);
    EXPECT_EQ(f.Element(lb, 0)->GetKind(), 7u);
    EXPECT_EQ(f.Element(lb, 1)->GetKind(), 3u);
    // The element blocks live in the block's own arena, not the element store's.
    const uint8_t* blockBase = static_cast<const uint8_t*>(f.arenas.layoutElements.base);
    const uint8_t* shape = reinterpret_cast<const uint8_t*>(f.Element(lb, 1));
    // The range is half open: the base belongs to the arena, while base plus size is already past
    // it.
    EXPECT_GE(shape, blockBase);
    EXPECT_LT(shape, blockBase + f.arenas.layoutElements.size);

    // Unloading the first layout frees its elements; compaction moves the second's down and
    // they still answer by id.
    f.block->layouts.UnloadLayout(700);
    // Three of the five elements go at once, without waiting for another update.
    EXPECT_EQ(f.block->layoutElements.ElementCount(), before + 2);
    f.block->CompactStores();
    EXPECT_EQ(f.block->State, 6u);
    // The layout heap was compacted too: the layout is read again from its slot.
    lb = f.block->layouts.GetLayoutAt(b);
    ASSERT_NE(lb, nullptr);
    ASSERT_EQ(lb->elementCount, 2u);
    ASSERT_NE(f.Element(lb, 1), nullptr);
    // The old address is only compared, not read. It must be higher than the new one, because the
    // first layout's freed elements lay ahead of this one.
    EXPECT_LT(reinterpret_cast<const uint8_t*>(f.Element(lb, 1)), shape);
    EXPECT_EQ(f.Element(lb, 0)->GetKind(), 7u);
    EXPECT_EQ(f.Element(lb, 1)->GetKind(), 3u);
    // Runs the rebuild and a full update over the moved elements, which would trip over any
    // address kept from before the compaction.
    f.block->RebuildDrawLists();
    f.block->Update(f.env);
    EXPECT_EQ(lb->elementCount, 2u);

    // Shutting down destroys every layout and with them the pool's elements.
    while (!f.block->ShutdownStep())
    {
    }
    EXPECT_EQ(f.block->layoutElements.ElementCount(), 0u);
    EXPECT_EQ(f.block->State, 1u);
    f.block->Release();
}

// The block prepares the road map's bundle request with its own start (the in-game bundle the
// game flow submits) and hands the request back with its release.
TEST(UIManagers, InitialisePreparesTheRoadMapAndReleaseHandsItBack)
{
    // Initialise makes the road map's bundle request, so the loader has to be running first.
    // Declared ahead of the block, the rig also outlives it.
    loader_test::ManagerRig rig;
    ASSERT_TRUE(rig.Start());
    // The test only compares this allocator's address; it would answer null to any allocation.
    struct Meshes final : IAllocator
    {
        void* Allocate(uint32_t, const char*, uint32_t, uint32_t, uint32_t) override { return nullptr; }
        void* Allocate(uint32_t, const char*, uint32_t) override { return nullptr; }
        void Free(void*, uint32_t) override {}
    } meshes;
    // The road map is one shared object, not a member of the block, so its contents carry over
    // from block to block. The icon, segment and view values below are leftovers that Initialise
    // has to wipe.
    UIRoadMapData& road = GetUIRoadMapData();
    // What an earlier run left on the map.
    uint32_t id = 0;
    road.AddIcon(id, "Event", "Start", "Edge", KoMathVPU::Vector4{1, 2, 3, 1}, 0.5f, true);
    road.segments[17] = RoadSegmentEntry{4, RoadSegmentEntry::kValueSet | RoadSegmentEntry::kHighlighted};
    road.view.words[1] = 9;

    // The second round shows that a released map can be prepared again by a new block.
    for (int round = 0; round < 2; ++round)
    {
        auto block = std::make_unique<UIManagers>();
        block->roadMapMeshes = &meshes;
        // With no language the block skips the language steps and gives the formatter null
        // strings.
        block->Initialise(nullptr, nullptr, nullptr);
        EXPECT_EQ(road.request.count, 1) << "one bundle with its resource, round " << round;
        EXPECT_EQ(road.request.hasAcquire, 1u);
        EXPECT_EQ(road.meshStorage, &meshes);
        EXPECT_EQ(road.GetIconCount(), 0u);
        // A cleared segment holds 0xFFFF as its value, not 0, while its flags are 0.
        EXPECT_EQ(road.segments[17].value, 0xFFFF);
        EXPECT_EQ(road.segments[17].flags, 0u);
        EXPECT_EQ(road.view.words[1], 0u);
        // Set to another value first, so the 3 checked below must have been written by Release.
        road.status = 0;
        block->Release();
        EXPECT_EQ(road.request.count, 0);
        EXPECT_EQ(road.status, 3u);
        EXPECT_EQ(road.meshStorage, nullptr);
    }
}

// The shuffle of the songs starts from the player's local time: in a zone five hours east of
// UTC, the time the manager was seeded with (its generator run back over its eleven steps) lies
// in the local window of the call, not the UTC one.
TEST(UIManagers, TheSongShuffleIsSeededFromTheLocalTime)
{
    // The text is copied because changing the environment may invalidate the pointer getenv
    // returned; afterwards the pointer is only tested for null.
    const char* zone = std::getenv("TZ");
    const std::string previous = zone != nullptr ? zone : "";
    // The sign in a TZ string counts westwards, so -5 means five hours ahead of UTC. The tzset
    // call makes the C library take the new value.
    setenv("TZ", "XFH-5", 1);
    tzset();
    loader_test::ManagerRig rig;
    ASSERT_TRUE(rig.Start());
    struct Meshes final : IAllocator
    {
        void* Allocate(uint32_t, const char*, uint32_t, uint32_t, uint32_t) override { return nullptr; }
        void* Allocate(uint32_t, const char*, uint32_t) override { return nullptr; }
        void Free(void*, uint32_t) override {}
    } meshes;
    // The two readings bracket Initialise, where the seed is taken, so the seed must lie between
    // them whatever the machine's speed.
    DateTime before;
    before.SetUseLocalTime(1);
    before.SetToNow();
    auto block = std::make_unique<UIManagers>();
    block->roadMapMeshes = &meshes;
    block->Initialise(nullptr, nullptr, nullptr);
    DateTime after;
    after.SetUseLocalTime(1);
    after.SetToNow();
    // The inverse of the generator's odd multiplier modulo 2^64, by Newton's steps.
    const uint64_t multiplier = 0x5851F42D4C957F2Dull;
    // An odd number squared is 1 modulo 8, so the multiplier is its own inverse to 3 bits. Each
    // step doubles the correct bits: 6, 12, 24, 48, 96. Five steps already cover 64 bits and the
    // sixth leaves the value as it is. The unsigned overflow is intended.
    uint64_t inverse = multiplier;
    for (int i = 0; i < 6; ++i)
        inverse *= 2 - multiplier * inverse;
    ASSERT_EQ(multiplier * inverse, 1u);
    uint64_t seed = block->songs.ShuffleState;
    // A generator step multiplies the state and adds 1, so subtracting 1 and multiplying by the
    // inverse undoes it. Eleven such steps lead from the stored state back to the seed.
    for (int i = 0; i < 3 + 8; ++i)
        seed = (seed - 1) * inverse;
    // A seed taken from UTC would be five hours lower and fail this lower bound.
    EXPECT_GE(seed, before.GetFileTime());
    EXPECT_LE(seed, after.GetFileTime());
    // Release makes the shared road map drop its pointer to the local allocator, which ends with
    // this test.
    block->Release();
    if (zone != nullptr)
        setenv("TZ", previous.c_str(), 1);
    else
        unsetenv("TZ");
    // The C library keeps its own view of the zone, so it must be told again after the variable is
    // restored, or later tests would run five hours off.
    tzset();
}

TEST(UIManagers, LayoutServicesAreFilledFromTheFrame)
{
    LayoutBlockFixture f;
    GameClock clock;
    KoMathVPU::Matrix44 camera{};
    // The values do not matter to the checks, which compare only the matrix's address.
    camera.rows[0] = {0.5f, -0.25f, 2.0f, 0.0f};
    f.env.gameClock = &clock;
    f.env.graphicsElapsedUs = 123456789012ull;
    f.env.clockPaused = 1;
    f.env.gameLogicState = 11;
    f.env.activeCamera = &camera;
    // The wanted colour sits in the second slot, so a lookup that ignored the key and took the
    // first entry would fail.
    f.block->config.colourHashes[0] = StringCrc32("Other");
    f.block->config.coloursA[0] = 0x11223344u;
    f.block->config.colourHashes[1] = StringCrc32("HudRed");
    f.block->config.coloursA[1] = 0xFF1020E0u;
    f.block->config.colourHashCount = 2;
    f.block->Update(f.env);
    // A reference, not a copy, so the checks after the second update see the refilled record.
    const UILayouts::LayoutServices& s = f.block->layoutServices;
    EXPECT_EQ(s.bindings, f.block->bindingManager);
    EXPECT_EQ(s.gameLogicState, 11u);
    EXPECT_EQ(s.tree, &f.block->bindingTree);
    EXPECT_EQ(s.watcher, &f.block->watchTable);
    EXPECT_EQ(s.drawList, &f.block->parameters);
    EXPECT_EQ(s.graphicsElapsedUs, 123456789012ull);
    EXPECT_EQ(s.graphicsClockPaused, 1);
    EXPECT_EQ(s.gameClock, &clock);
    EXPECT_EQ(s.activeCamera, &camera);
    EXPECT_EQ(s.uiDefaultCamera, &f.block->cameras.GetDefaultCamera()->cameraToWorld);
    // No UI camera selected: no blended camera.
    EXPECT_EQ(s.uiCameraSelected, 0);
    EXPECT_EQ(s.uiBlendedCamera, nullptr);
    EXPECT_EQ(s.uiActiveCamera, nullptr);
    EXPECT_EQ(s.roadMap, &GetUIRoadMapData());
    EXPECT_EQ(UILayouts::FindPaletteColour(&s, "HudRed"), 0xFF1020E0u);
    EXPECT_EQ(UILayouts::FindPaletteColour(&s, "Other"), 0x11223344u);
    // A name that is not in the table gets the configuration's default colour.
    EXPECT_EQ(UILayouts::FindPaletteColour(&s, "Missing"), 0xFFFF00FFu);
    // A later frame overwrites what the earlier left.
    f.env.graphicsElapsedUs = 7;
    // A camera that has gone must overwrite the old pointer with null, otherwise the layouts would
    // go on using last frame's matrix.
    f.env.activeCamera = nullptr;
    f.env.gameLogicState = 4;
    f.block->Update(f.env);
    EXPECT_EQ(s.graphicsElapsedUs, 7u);
    EXPECT_EQ(s.activeCamera, nullptr);
    EXPECT_EQ(s.gameLogicState, 4u);
}

TEST(UIElementInstanceStore, CompactRelocatesAndRebuildsTheDrawListOnce)
{
    BlockFixture f;
    UIElementInstanceStore& store = f.block->elements;
    // Only the store gets an arena here. The block is never prepared, so CompactStores also has to
    // cope with layouts and a pool that have no memory yet.
    ASSERT_TRUE(store.SetArena(f.arenas.elementStore.base, f.arenas.elementStore.size, 0));
    uint32_t a = 0, b = 0;
    new (store.AllocateUpdatable(sizeof(Updatable), a)) Updatable();
    new (store.AllocateUpdatable(sizeof(Updatable), b)) Updatable();
    EXPECT_EQ(a, 0u);
    EXPECT_EQ(b, 1u);
    // The drawables live on the stack: the table stores pointers and takes no memory from the
    // arena for them.
    Drawable drawables[2];
    EXPECT_EQ(store.AddDrawable(&drawables[0]), 0u);
    EXPECT_EQ(store.AddDrawable(&drawables[1]), 1u);
    // Nothing freed: no compaction and no rebuild.
    f.block->CompactStores();
    EXPECT_EQ(f.block->State, 6u);
    EXPECT_EQ(store.rebuild, 0);
    f.block->RebuildDrawLists();
    EXPECT_EQ(drawables[0].filed, 0);
    // Freeing the first block leaves a gap below the second, which gives the next compaction
    // something to move.
    store.RemoveUpdatable(a, 0, 0);
    f.block->CompactStores();
    EXPECT_EQ(store.rebuild, 1);
    // Moved down into the first block, behind its header.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(store.GetUpdatable(1)),
              static_cast<uint8_t*>(f.arenas.elementStore.base) + UICompactingArena::kHeaderBytes);
    // The object keeps index 1 although its address changed, so it is looked up again and not
    // reached through an old pointer.
    EXPECT_EQ(static_cast<Updatable*>(store.GetUpdatable(1))->relocations, 1);
    f.block->RebuildDrawLists();
    EXPECT_EQ(f.block->State, 8u);
    EXPECT_EQ(drawables[0].filed, 1);
    EXPECT_EQ(drawables[1].filed, 1);
    EXPECT_EQ(store.rebuild, 0);
    // The previous rebuild cleared the flag, so this one files nothing and the count stays at 1.
    f.block->RebuildDrawLists();
    EXPECT_EQ(drawables[0].filed, 1);
    // Updates only while the layouts update; settled means progress exactly 1.
    store.Update(nullptr, false);
    EXPECT_EQ(static_cast<Updatable*>(store.GetUpdatable(1))->updates, 0);
    store.Update(nullptr, true);
    EXPECT_EQ(static_cast<Updatable*>(store.GetUpdatable(1))->updates, 1);
    EXPECT_FALSE(store.IsSettled(1));
    static_cast<Updatable*>(store.GetUpdatable(1))->progress = 1.0f;
    EXPECT_TRUE(store.IsSettled(1));
    // The updatable at index 0 was removed, and an empty slot does not count as settled.
    EXPECT_FALSE(store.IsSettled(0));
}

TEST(UIElementInstanceStore, DrawableTableFills)
{
    // No arena is set, since the drawable table works without one.
    UIElementInstanceStore store;
    store.Empty();
    Drawable d;
    for (uint32_t i = 0; i < 470; ++i)
        ASSERT_EQ(store.AddDrawable(&d), i);
    // The table holds 470 entries, indices 0 to 469, and one drawable may fill several of them. A
    // full table answers 0x7fffffff, which callers must check before using the result as an index.
    EXPECT_EQ(store.AddDrawable(&d), 0x7fffffffu);
    store.RemoveDrawable(17);
    EXPECT_EQ(store.GetDrawable(17), nullptr);
    // A freed slot in the middle is used again, so an index can later stand for a different
    // drawable.
    EXPECT_EQ(store.AddDrawable(&d), 17u);
    // Index 470 is one past the end and answers null.
    EXPECT_EQ(store.GetDrawable(470), nullptr);
    // Drawables still in the table do not hold the shutdown back, unlike a live updatable.
    EXPECT_TRUE(store.Shutdown());
}

TEST(UIManagersHandle, AnswersThroughTheBlock)
{
    BlockFixture f;
    UIManagersHandle handle;
    // A handle that was never set answers false or null to each query, so other modules can ask
    // before the block is published.
    EXPECT_FALSE(handle.IsLoadingScreenRequested());
    EXPECT_FALSE(handle.GetActiveScreenFlag());
    EXPECT_EQ(handle.GetDefaultCamera(), nullptr);
    // The handle borrows the address and owns nothing, so the block has to outlive its use.
    handle.Set(f.block.get());
    EXPECT_FALSE(handle.IsReserved());
    EXPECT_FALSE(handle.IsLoadingScreenRequested());
    f.block->loadingScreens.ShowLoadingScreen(4, 1);
    EXPECT_TRUE(handle.IsLoadingScreenRequested());
    EXPECT_FALSE(handle.IsReserved());
    EXPECT_EQ(handle.GetDefaultCamera(), f.block->cameras.GetDefaultCamera());
    EXPECT_EQ(handle.GetUIConfig(), &f.block->config);
    uint8_t* screen = f.data.Record(80);
    f.block->layouts.activeScreen = f.data.HandleOf(screen);
    EXPECT_FALSE(handle.GetActiveScreenFlag());
    // Byte 72 of the active screen's record is the flag itself. The answer follows the change at
    // once, so nothing is cached.
    screen[72] = 1;
    EXPECT_TRUE(handle.GetActiveScreenFlag());
}

TEST(UIVideoRequest, PlayAndStopPostTheirCommands)
{
    Inbox inbox;
    UIVideoRequest video;
    // Play takes and drops the posting bit itself, which is why it is clear again right after the
    // call.
    ASSERT_TRUE(video.Play(&inbox, 12, 0x1122334455667788ull, 5, 1));
    EXPECT_EQ(inbox.flags & ModuleCommandBuffer::kPosting, 0);
    ASSERT_EQ(inbox.GetCount(), 1);
    const auto* play = CommandAs<UIPlayMovieCommand>(inbox.GetEntry(0).data, inbox.GetEntry(0).size);
    ASSERT_NE(play, nullptr);
    EXPECT_EQ(play->header.id, 8u);
    EXPECT_EQ(play->header.status, nullptr);
    EXPECT_EQ(play->movie, 12u);
    EXPECT_EQ(play->soundId, 0x1122334455667788ull);
    EXPECT_EQ(play->mode, 5u);
    EXPECT_EQ(play->option, 1);
    EXPECT_EQ(video.movie, 12u);
    EXPECT_EQ(video.movieId, 0x1122334455667788ull);
    EXPECT_EQ(video.active, 1);
    // The unlocked forms leave a held bit alone.
    inbox.flags = uint8_t(inbox.flags | ModuleCommandBuffer::kPosting);
    // With the bit already held by the caller, both unlocked calls post and leave it set, as is
    // needed inside the block's update.
    ASSERT_TRUE(video.PlayUnlocked(&inbox, 13, 1, 0, 0));
    ASSERT_TRUE(video.StopUnlocked(&inbox));
    EXPECT_NE(inbox.flags & ModuleCommandBuffer::kPosting, 0);
    inbox.flags = uint8_t(inbox.flags & ~ModuleCommandBuffer::kPosting);
    ASSERT_TRUE(video.Stop(&inbox));
    ASSERT_TRUE(PostUIRuntimeCommand0(&inbox));
    ASSERT_TRUE(PostUIRuntimeCommand1(&inbox));
    // Six commands in posting order: two plays, two stops and the two runtime commands. That gives
    // the ids 8, 8, 9, 9, 0 and 1.
    ASSERT_EQ(inbox.GetCount(), 6);
    const uint32_t ids[6] = {8, 8, 9, 9, 0, 1};
    // Each command begins with its 32-bit id, so it can be read without knowing the rest of the
    // type.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(*static_cast<const uint32_t*>(inbox.GetEntry(i).data), ids[i]) << i;
    // A stop carries nothing beyond the plain command.
    EXPECT_EQ(inbox.GetEntry(2).size, sizeof(UIPlainCommand));
    EXPECT_EQ(inbox.flags & ModuleCommandBuffer::kPosting, 0);
    // Without an inbox there is nowhere to post, so the call reports failure.
    EXPECT_FALSE(video.Play(nullptr, 1, 1, 0, 0));
}

TEST(UIVideoRequest, StepEmptiesAnInactiveRequest)
{
    UIVideoRequest video;
    video.movie = 4;
    video.movieId = 99;
    video.active = 1;
    // The environment only points at these three values, so changing the locals plays the part of
    // the video module between steps. The requester is this request's own address, which marks the
    // running movie as its own.
    uint32_t state = 0;
    uint8_t finished = 0;
    const void* requester = &video;
    UIEnvironment env;
    env.videoState = &state;
    env.videoFinished = &finished;
    env.videoRequester = &requester;
    // Active and the module idle: kept.
    video.Step(env);
    EXPECT_EQ(video.movie, 4u);
    EXPECT_EQ(video.active, 1);
    state = 3;
    EXPECT_TRUE(video.IsPlaying(env));
    // A step while the movie runs clears active but keeps the movie. That is what separates a
    // request still waiting to start, kept at state 0, from one that has ended.
    video.Step(env);
    EXPECT_EQ(video.active, 0);
    EXPECT_EQ(video.movie, 4u);
    // The finished flag overrides state 3: the movie no longer counts as playing.
    finished = 1;
    EXPECT_FALSE(video.IsPlaying(env));
    state = 0;
    finished = 0;
    // The state is back to 0 and active was cleared earlier, so the request is now emptied.
    video.Step(env);
    EXPECT_EQ(video.movie, 0u);
    EXPECT_EQ(video.movieId, NameHash64(""));
    // State 3 alone is not enough: with another requester the running movie is not this request's.
    requester = nullptr;
    state = 3;
    EXPECT_FALSE(video.IsPlaying(env));
}
} // namespace

namespace
{
TEST(UIElementInstanceStore, ShutdownGivesTheArenaBackForTheNextPrepare)
{
    UIRecordBuilder data;
    UIElementInstanceStore store;
    store.Empty();
    uint8_t* first = data.Record(4096);
    uint8_t* second = data.Record(4096);
    ASSERT_TRUE(store.SetArena(first, 4096, 0));
    // The second handover reports success but is ignored, as the next check shows. Prepare depends
    // on this, because it offers the store its arena again on each retry.
    ASSERT_TRUE(store.SetArena(second, 4096, 0));
    EXPECT_EQ(store.arena, first);
    // Only a completed shutdown lets go of the first arena, after which the other block is
    // accepted.
    ASSERT_TRUE(store.Shutdown());
    EXPECT_FALSE(store.HasArena());
    ASSERT_TRUE(store.SetArena(second, 4096, 0));
    EXPECT_EQ(store.arena, second);
}

TEST(UIRecord, TextFieldsAreSelfRelativeAndZeroMeansNone)
{
    UIRecordBuilder data;
    uint8_t* r = data.Record(64);
    // A field holding zero means no text. Text answers null for it, while TextOrEmpty gives
    // callers an empty string they can use directly.
    EXPECT_EQ(UIRecord::Text(r, 8), nullptr);
    EXPECT_STREQ(UIRecord::TextOrEmpty(r, 8), "");
    EXPECT_EQ(UIRecord::Text(nullptr, 8), nullptr);
    data.Text(r, 8, "Name");
    EXPECT_STREQ(UIRecord::Text(r, 8), "Name");
    EXPECT_EQ(UIRecord::ListAt(nullptr, 0).count, 0u);
    // For a list at offset 16 the array reference comes first and the count follows at 20. The
    // reference is still zero, so the count of 5 is ignored and no caller walks a missing array.
    UIRecordBuilder::U32(r, 20, 5);
    EXPECT_EQ(UIRecord::ListAt(r, 16).count, 0u) << "a count without an array is empty";
}
} // namespace

TEST(UIManagers, WithdrawingALoadingScreenDropsTheReasonsBitAndLayoutOnly)
{
    // The block is not initialised: withdrawing touches only the loading screens, whose fields are
    // set by hand below.
    auto block = std::make_unique<UIManagers>();
    LoadingScreenManager& screens = block->loadingScreens;
    screens.reasonBits = (1u << 3) | (1u << 7) | (1u << 10);
    screens.chosen[3] = 1111;
    screens.chosen[7] = 2222;
    screens.chosen[10] = 3333;
    block->WithdrawLoadingScreen(7);
    // Bits 3, 7 and 10 make 8 + 128 + 1024 = 1160; dropping reason 7 leaves 1032, and the other
    // two keep their layouts.
    EXPECT_EQ(screens.reasonBits, (1u << 3) | (1u << 10));
    EXPECT_EQ(screens.chosen[7], 0u);
    EXPECT_EQ(screens.chosen[3], 1111u);
    EXPECT_EQ(screens.chosen[10], 3333u);
    // A reason that was never requested: the mask stays, its layout is cleared.
    screens.chosen[5] = 4444;
    // Bit 5 was never set, so clearing it must leave 1032 unchanged; toggling the bit would have
    // switched it on.
    block->WithdrawLoadingScreen(5);
    EXPECT_EQ(screens.reasonBits, (1u << 3) | (1u << 10));
    EXPECT_EQ(screens.chosen[5], 0u);
}
