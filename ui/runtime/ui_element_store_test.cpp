/*
 * Drives the store with probe elements in place of the real element classes and checks what it
 * creates, calls, registers and draws. The fixture swaps in a probe factory table, takes ids and
 * hands over a small arena; a test then fills descriptions, runs Synchronise and looks at the
 * store, the probes, the entity table or the recorded draws. Lifetime calls go into one shared
 * log, so tests that compare its order clear it just before the step they examine.
 */
#include "ui/runtime/ui_element_store.h"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "app/modules/entity_table.h"
#include "core/memory/linear_arena.h"
#include "ui/runtime/elements/glyph_mesh_pool.h"
#include "gamelogic/game_logic_managers.h"
#include "render/packets/render_camera.h"
#include "ui/pages/ui_element_description.h"
#include "ui/runtime/ui_module.h"
#include "ui/runtime/ui_render_context.h"

namespace
{
// Every call the store makes on an element, in order, by entity id.
std::vector<std::string> g_calls;

// Entries read like "Release 12", so a whole sequence can be compared as a vector of strings.
void Note(const char* what, uint32_t id)
{
    g_calls.push_back(std::string(what) + " " + std::to_string(id));
}

// An element that notes the protocol and answers what a test asks of it.
class ProbeElement final : public UIElement
{
public:
    explicit ProbeElement(uint32_t k) : kind(k) {}
    // Keeps its arguments so that tests can check the slot's id, the description's parameter word
    // and the allocator context the store passed.
    void Initialise(uint32_t id, uint32_t parameterWord, UIAllocationPoolRecord* context) override
    {
        entityId = id;
        parameter = parameterWord;
        probeContext = context;
        Note("Initialise", id);
    }
    void Rebind(const UIElementDescription&) override { Note("Rebind", entityId); }
    // Counted rather than logged, which leaves the log to the lifetime calls. The copied layer and
    // linked slots are what Render later reads back through the element.
    void Update(const UIElementDescription& d, UIModule&, uint64_t delta) override
    {
        layer = d.layer;
        linkedSlots[0] = d.linkedSlots[0];
        linkedSlots[1] = d.linkedSlots[1];
        lastDelta = delta;
        ++updates;
    }
    void Release(UIModule&) override { Note("Release", entityId); }
    // The base class does its own part first; the log entry shows that the store called this after
    // Release.
    void Deactivate() override
    {
        UIElement::Deactivate();
        Note("Deactivate", entityId);
    }
    // Compares the kind alone, so changing a description's kind is enough to force a replacement,
    // while changes to other fields keep the element.
    bool Matches(const UIElementDescription& d) const override { return d.GetKind() == kind; }
    uint32_t GetRenderPath() const override { return path; }
    bool ProvidesScreenRect() const override { return rect; }
    void GetScreenRect(KoMathVPU::Vector4& size, KoMathVPU::Vector4& origin, const RenderCamera*) const override
    {
        size = {0.5f, 0.25f, 1.0f, 1.0f};
        // The parameter word shifts the origin, which shows whose rectangle was taken: parameter 1
        // gives x = 1.125 and parameter 2 gives 2.125.
        origin = {0.125f + float(parameter), 0.375f, 0.0f, 0.0f};
    }
    void OnArenaCompacted() override { ++compactions; }
    void RenderScene(UIRenderContext& c, const UISceneMaterials&, uint32_t stage) override
    {
        // AddDraw may return null, in which case the draw is left out. The second value of the
        // record is the path, 0 here and 1 for overlay and linked draws.
        if (UIElementDrawRecord* r = c.AddDraw())
            *r = {stage, 0, this, nullptr, nullptr, 0, transform};
    }
    void GetViewMatrix(KoMathVPU::Matrix44& out) const override { out = transform; }
    void RenderOverlay(UIRenderContext& c, const KoMathVPU::Matrix44& m, uint32_t stage) override
    {
        if (UIElementDrawRecord* r = c.AddDraw())
            *r = {stage, 1, this, nullptr, nullptr, 0, m};
    }
    void RenderLinked(UIRenderContext& c, const KoMathVPU::Matrix44& m, uint32_t stage, UIElement* a,
                      UIElement* b) override
    {
        // Differs from the plain overlay record in the two linked elements and in the linked flag,
        // which is 1.
        if (UIElementDrawRecord* r = c.AddDraw())
            *r = {stage, 1, this, a, b, 1, m};
    }

    uint32_t kind;
    uint32_t parameter = 0;
    UIAllocationPoolRecord* probeContext = nullptr;
    uint64_t lastDelta = 0;
    uint32_t updates = 0;
    uint32_t compactions = 0;
    // Probes draw through the overlay path unless a test changes this after the element exists.
    uint32_t path = kOverlayPath;
    bool rect = false;
};

template <uint32_t Kind> UIElement* ConstructProbe(void* storage)
{
    // Builds in the storage the arena gave, so the store owns the memory. The kind is a template
    // argument because a factory function receives nothing but the storage.
    return new (storage) ProbeElement(Kind);
}
// Kind 7 asks for more than a small arena holds.
const UIElementFactory kProbeFactories[8] = {
    {sizeof(ProbeElement), ConstructProbe<0>}, {sizeof(ProbeElement), ConstructProbe<1>},
    {sizeof(ProbeElement), ConstructProbe<2>}, {sizeof(ProbeElement), ConstructProbe<3>},
    {sizeof(ProbeElement), ConstructProbe<4>}, {sizeof(ProbeElement), ConstructProbe<5>},
    {sizeof(ProbeElement), ConstructProbe<6>}, {1u << 20, ConstructProbe<7>},
};

ProbeElement* Probe(const UIElementStore& store, uint32_t slot)
{
    // The cast holds because the fixture installs the probe factories before anything is created.
    // An empty slot gives null.
    return static_cast<ProbeElement*>(store.GetElement(slot));
}

struct StoreFixture : ::testing::Test
{
    static constexpr uint32_t kArenaBytes = 64 * 1024;
    // With 16-byte alignment Prepare has nothing to skip, so the full 65536 bytes become arena
    // capacity.
    alignas(16) uint8_t memory[kArenaBytes];
    LinearArena source;
    UIModule module;
    // Refers to the store inside the module, so the module must be declared before it.
    UIElementStore& store = module.elements;
    GameUISystem ui;
    UIElementDescription descriptions[8];

    void SetUp() override
    {
        g_calls.clear();
        // The log and the entity table outlive a single test, so both start afresh here.
        GetEntityTable().Reset();
        source.Init(memory, kArenaBytes);
        // Must be set before the first Synchronise, which creates elements through this table.
        store.factories = kProbeFactories;
        ASSERT_TRUE(store.TakeEntityIds());
        ASSERT_TRUE(store.Prepare(&source, 7));
    }
    void TearDown() override { GetEntityTable().Reset(); }
    // Stores a pointer, not a copy: a later edit of the description is seen at the next
    // Synchronise, and several slots may share one description.
    void Describe(uint32_t slot, uint32_t d) { ui.elementDescriptions[slot] = &descriptions[d]; }
};

TEST_F(StoreFixture, ConstructionTakesOneBlockOf470IdsAndPrepareTakesTheArenaWhole)
{
    const EntityIdBlock* block = store.idBlock;
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->count, 470u);
    EXPECT_EQ(store.entityIds[0], block->firstId);
    // 470 slots use offsets 0 to 469 from the first id.
    EXPECT_EQ(store.entityIds[469], block->firstId + 469);
    EXPECT_EQ(GetEntityTable().GetNextFreeId(), block->firstId + 470);
    EXPECT_EQ(source.GetFreeSize(), 0u) << "the store takes all the free space";
    EXPECT_EQ(store.arena.GetCapacity(), kArenaBytes);
    EXPECT_EQ(store.arenaToken, 7u);
    EXPECT_EQ(store.lastGameTime, INT64_MIN) << "unset: high word 0x80000000, low word 0";
    KoMathVPU::Vector4 size, origin;
    ASSERT_TRUE(store.GetStageScreenRect(25, size, origin));
    EXPECT_EQ(size.x, 1.0f);
    EXPECT_EQ(origin.y, 0.0f);
    // 28 and 20 are the nearest stages outside the range on either side.
    EXPECT_FALSE(store.GetStageScreenRect(28, size, origin));
    EXPECT_FALSE(store.GetStageScreenRect(20, size, origin));
    // A second Prepare keeps what it has.
    LinearArena other;
    alignas(16) static uint8_t otherMemory[256];
    other.Init(otherMemory, sizeof otherMemory);
    // The first Prepare left a source and a nonzero token, so this one returns true before it
    // touches the other arena.
    EXPECT_TRUE(store.Prepare(&other, 9));
    EXPECT_EQ(store.arenaSource, &source);
    EXPECT_EQ(other.GetFreeSize(), 256u);
}

TEST_F(StoreFixture, SynchroniseCreatesUpdatesAndRegistersElementsUnderTheSlotIds)
{
    descriptions[0] = {};
    descriptions[0].kind = 2;
    descriptions[0].parameterWord = 0x55;
    Describe(3, 0);
    store.Synchronise(module, &ui, 1000);
    ProbeElement* e = Probe(store, 3);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->entityId, store.entityIds[3]);
    EXPECT_EQ(e->parameter, 0x55u);
    // The element gets the address of the store's own context, not of a copy.
    EXPECT_EQ(e->probeContext, &store.allocatorContext);
    EXPECT_EQ(e->updates, 1u);
    EXPECT_EQ(e->lastDelta, 0u) << "the first synchronisation starts the clock";
    EXPECT_EQ(GetEntityTable().Get(store.entityIds[3]), e);
    // Slot 4 has no description, so its entry is null although its id is reserved.
    EXPECT_EQ(GetEntityTable().Get(store.entityIds[4]), nullptr);
    EXPECT_EQ(store.frameCounter, 1);

    // The clock was set to 1000 by the first call, so this one passes 1250 - 1000 = 250.
    store.Synchronise(module, &ui, 1250);
    EXPECT_EQ(Probe(store, 3), e) << "a matching description keeps its element";
    EXPECT_EQ(e->lastDelta, 250u);
    EXPECT_EQ(e->updates, 2u);
    EXPECT_EQ(store.lastGameTime, 1250);
}

TEST_F(StoreFixture, AChangedKindGetsANewElementUnderTheSameIdInitialisedBeforeItsRebind)
{
    descriptions[0].kind = 1;
    Describe(10, 0);
    store.Synchronise(module, &ui, 0);
    const uint32_t id = store.entityIds[10];
    descriptions[0].kind = 5;
    // Drops the entries of the first creation, so the log holds the replacement alone.
    g_calls.clear();
    store.Synchronise(module, &ui, 0);
    const std::string n = std::to_string(id);
    // The old element is finished before the new one is set up, and all four calls carry the same
    // id because it belongs to the slot.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"Release " + n, "Deactivate " + n, "Initialise " + n, "Rebind " + n}));
    ASSERT_NE(Probe(store, 10), nullptr);
    EXPECT_EQ(Probe(store, 10)->kind, 5u);
    EXPECT_EQ(GetEntityTable().Get(id), Probe(store, 10));
}

TEST_F(StoreFixture, AGoneDescriptionReleasesItsElementAndCompactionMovesTheRestDown)
{
    descriptions[0].kind = 0;
    Describe(0, 0);
    Describe(1, 0);
    Describe(2, 0);
    store.Synchronise(module, &ui, 0);
    // Kept as an address to compare with. After the compaction below it no longer points to the
    // live element.
    ProbeElement* third = Probe(store, 2);
    // Leaves a hole at the start of the arena, in front of the elements of slots 1 and 2.
    ui.elementDescriptions[0] = nullptr;
    g_calls.clear();
    store.Synchronise(module, &ui, 0);
    const std::string n = std::to_string(store.entityIds[0]);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"Release " + n, "Deactivate " + n}));
    EXPECT_EQ(store.GetElement(0), nullptr);
    EXPECT_EQ(GetEntityTable().Get(store.entityIds[0]), nullptr);

    // Puts an entry in the pool under the old address, so that the compaction has something to
    // drop.
    ASSERT_NE(GetGlyphMeshPool().Allocate(third, 4), nullptr);
    ASSERT_EQ(GetGlyphMeshPool().Owner(1), third);
    store.CompactArena();
    ProbeElement* moved = Probe(store, 2);
    ASSERT_NE(moved, nullptr);
    EXPECT_LT(static_cast<void*>(moved), static_cast<void*>(third)) << "moved down over the freed block";
    EXPECT_EQ(moved->entityId, store.entityIds[2]);
    EXPECT_EQ(moved->compactions, 1u);
    EXPECT_EQ(Probe(store, 1)->compactions, 1u) << "every element hears of a compaction";
    EXPECT_EQ(GetGlyphMeshPool().Owner(1), nullptr) << "the pool is dropped after a compaction";
    EXPECT_EQ(GetGlyphMeshPool().TotalGlyphs(), 0u);
    ASSERT_NE(GetGlyphMeshPool().Allocate(moved, 4), nullptr);
    // The hole is already closed, so Compact returns false and CompactArena stops before it resets
    // the pool or tells the elements.
    store.CompactArena();
    EXPECT_NE(GetGlyphMeshPool().Owner(1), nullptr) << "nothing freed, the pool stays";
    EXPECT_EQ(moved->compactions, 1u) << "nothing freed, no compaction";
    // The compaction itself does not touch the entity table; this pass writes the new address into
    // it.
    store.Synchronise(module, &ui, 0);
    EXPECT_EQ(GetEntityTable().Get(store.entityIds[2]), moved) << "the table follows the move";
}

TEST_F(StoreFixture, AnElementThatDoesNotFitLeavesItsSlotEmptyAndIsTriedAgain)
{
    // Kind 7 asks for 1048576 bytes and the arena has 65536, so CanAllocate refuses before any
    // storage is taken.
    descriptions[0].kind = 7; // a megabyte: more than the arena
    Describe(5, 0);
    store.Synchronise(module, &ui, 0);
    EXPECT_EQ(store.GetElement(5), nullptr);
    EXPECT_EQ(store.failedCreations, 1u);
    EXPECT_EQ(store.drawCount, 0u);
    store.Synchronise(module, &ui, 0);
    // Each pass finds the slot still empty and calls Create again, so the count grows by one per
    // pass.
    EXPECT_EQ(store.failedCreations, 2u) << "tried again at the next synchronisation";
}

TEST_F(StoreFixture, TheDrawListHoldsVisibleElementsSortedByKey)
{
    const int32_t keys[4] = {30, -5, 12, 7};
    for (uint32_t i = 0; i < 4; ++i)
    {
        descriptions[i].kind = 0;
        descriptions[i].sortKey = keys[i];
        Describe(i, i);
    }
    // Key 12 drops out because the store draws elements with a visibility above 1. The keys -5, 7
    // and 30 remain, in that order.
    descriptions[2].visibility = 1; // the count word must exceed 1
    store.Synchronise(module, &ui, 0);
    ASSERT_EQ(store.drawCount, 3u);
    EXPECT_EQ(store.drawList[0].sortKey, -5);
    EXPECT_EQ(store.drawList[0].element, store.GetElement(1));
    EXPECT_EQ(store.drawList[1].sortKey, 7);
    EXPECT_EQ(store.drawList[2].sortKey, 30);
}

TEST_F(StoreFixture, TheFirstElementWithAScreenRectSetsStages22And25AndNoneKeepsThem)
{
    descriptions[0].kind = 0;
    descriptions[1].kind = 1;
    descriptions[1].parameterWord = 1;
    descriptions[2].kind = 2;
    descriptions[2].parameterWord = 2;
    Describe(4, 0);
    Describe(6, 1);
    Describe(9, 2);
    // The first pass creates the probes; their rect flags can be set only once they exist, so a
    // second pass is needed to pick the rectangle.
    store.Synchronise(module, &ui, 0);
    Probe(store, 6)->rect = true;
    Probe(store, 9)->rect = true;
    store.Synchronise(module, &ui, 0);
    KoMathVPU::Vector4 size, origin;
    for (uint32_t stage : {22u, 25u})
    {
        ASSERT_TRUE(store.GetStageScreenRect(stage, size, origin));
        EXPECT_EQ(size.x, 0.5f) << stage;
        EXPECT_EQ(size.y, 0.25f) << stage;
        // Slot 4 provides nothing, so slot 6 with parameter 1 is the first provider: 0.125 + 1 =
        // 1.125. Slot 9 would have given 2.125.
        EXPECT_EQ(origin.x, 1.125f) << "slot 6 comes first; " << stage;
        EXPECT_EQ(origin.y, 0.375f) << stage;
    }
    // Stage 24 lies between the two that are set and still has its initial size.
    ASSERT_TRUE(store.GetStageScreenRect(24, size, origin));
    EXPECT_EQ(size.x, 1.0f) << "other stages keep the whole screen";
    Probe(store, 6)->rect = false;
    Probe(store, 9)->rect = false;
    store.Synchronise(module, &ui, 0);
    ASSERT_TRUE(store.GetStageScreenRect(22, size, origin));
    EXPECT_EQ(origin.x, 1.125f) << "no provider: the rectangle stays";
}

// StageOfLayer is static and knows nothing of the marker, so no fixture is needed and the plain
// tables are checked.
TEST(UIElementStoreStagesTest, LayersMapToTheirStagesInBothModes)
{
    const uint32_t normal[7] = {24, 25, 28, 27, 25, 27, 25};
    const uint32_t post[7] = {21, 22, 28, 27, 22, 27, 22};
    for (uint32_t layer = 0; layer < 7; ++layer)
    {
        EXPECT_EQ(UIElementStore::StageOfLayer(layer, false), normal[layer]) << layer;
        EXPECT_EQ(UIElementStore::StageOfLayer(layer, true), post[layer]) << layer;
    }
}

TEST_F(StoreFixture, RenderAppliesTheMarkerRuleTheMatricesAndTheLinkedPath)
{
    // Draw order by key: layer 0, layer 1 (the normal marker), layer 0, layer 4 (the post-fx
    // marker), layer 0, layer 3.
    const uint32_t layers[6] = {0, 1, 0, 4, 0, 3};
    for (uint32_t i = 0; i < 6; ++i)
    {
        descriptions[i].kind = 0;
        descriptions[i].layer = layers[i];
        descriptions[i].sortKey = int32_t(i);
        Describe(i, i);
    }
    // Element 2 links to slot 5, which is valid, so it takes the linked path; -1 fails the slot
    // check and becomes null.
    descriptions[2].linkedSlots[0] = 5;
    descriptions[2].linkedSlots[1] = -1;
    RenderCamera scene = {};
    // The first number of each matrix serves as a tag: 2 for scene, 3 for screen and 4 for frame.
    scene.viewProjection.rows[0] = {2.0f, 0.0f, 0.0f, 0.0f};
    RenderCamera screen = {};
    screen.viewProjection.rows[0] = {3.0f, 0.0f, 0.0f, 0.0f};
    ui.sceneCamera = &scene;
    // Used as the screen camera, since no current camera is set.
    ui.defaultCamera = &screen;
    store.Synchronise(module, &ui, 0);

    UIFrameData frame = {};
    frame.frameMatrix.rows[0] = {4.0f, 0.0f, 0.0f, 0.0f};
    UIRenderContext context;
    store.Render(context, frame, false, 0);
    ASSERT_EQ(context.drawCount, 6u);
    // Layer 1 sets the marker at index 1, so the layer-0 elements at 2 and 4 move from 24 to 26.
    // Layer 4 stays at 25, and layer 3 gives 27.
    const uint32_t normalStages[6] = {24, 25, 26, 25, 26, 27};
    // Stages 24 and 26 show the screen tag 3, stage 25 the scene tag 2 and stage 27 the frame tag
    // 4.
    const float normalMatrix[6] = {3, 2, 3, 2, 3, 4};
    for (uint32_t i = 0; i < 6; ++i)
    {
        EXPECT_EQ(context.draws[i].stage, normalStages[i]) << i;
        EXPECT_EQ(context.draws[i].matrix.rows[0].x, normalMatrix[i]) << i;
    }
    EXPECT_EQ(context.draws[2].linked, 1);
    EXPECT_EQ(context.draws[2].linkedA, store.GetElement(5));
    EXPECT_EQ(context.draws[2].linkedB, nullptr) << "a negative second slot gives null";

    // Render adds to the recorded draws, so they are cleared before the other mode is checked.
    context.Clear();
    store.Render(context, frame, true, 0);
    ASSERT_EQ(context.drawCount, 6u);
    // Layer 4 is the marker here, not layer 1: the layer-0 element at index 2 keeps stage 21, and
    // the one at index 4 moves to 23.
    const uint32_t postStages[6] = {21, 22, 21, 22, 23, 27};
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_EQ(context.draws[i].stage, postStages[i]) << i;

    context.Clear();
    store.Render(context, frame, false, 1);
    EXPECT_EQ(context.drawCount, 0u) << "a raised hide count draws nothing";
}

TEST_F(StoreFixture, TheScenePathHandsItsViewMatrixToTheFollowingElements)
{
    for (uint32_t i = 0; i < 2; ++i)
    {
        descriptions[i].kind = 0;
        descriptions[i].layer = 1; // stage 25: the scene matrix
        descriptions[i].sortKey = int32_t(i);
        Describe(i, i);
    }
    store.Synchronise(module, &ui, 0);
    // Set after Synchronise because the probes do not exist earlier. The draw list holds pointers,
    // so Render sees the change without another pass.
    Probe(store, 0)->path = UIElement::kScenePath;
    Probe(store, 0)->transform.rows[0] = {9.0f, 0.0f, 0.0f, 0.0f};
    // Neither the scene nor the overlay path, so Render passes over the element and one draw
    // remains.
    Probe(store, 1)->path = 5; // not drawn
    UIRenderContext context;
    store.Render(context, UIFrameData{}, false, 0);
    ASSERT_EQ(context.drawCount, 1u);
    EXPECT_EQ(context.draws[0].path, 0u);
    Probe(store, 1)->path = UIElement::kOverlayPath;
    context.Clear();
    store.Render(context, UIFrameData{}, false, 0);
    ASSERT_EQ(context.drawCount, 2u);
    // No scene camera is set, so the scene matrix starts as the identity and the 9 can only come
    // from element 0, which is drawn first.
    EXPECT_EQ(context.draws[1].matrix.rows[0].x, 9.0f) << "the scene element's view matrix";
}

TEST_F(StoreFixture, ShutdownReleasesEveryElementAndResetsTheSource)
{
    descriptions[0].kind = 0;
    Describe(0, 0);
    Describe(1, 0);
    store.Synchronise(module, &ui, 0);
    g_calls.clear();
    EXPECT_TRUE(store.Shutdown(module));
    // One Release for each of the two elements. Shutdown does not call Deactivate, which would
    // have added two more entries.
    EXPECT_EQ(g_calls.size(), 2u);
    EXPECT_EQ(store.arenaSource, nullptr);
    EXPECT_EQ(store.GetElement(0), nullptr);
    EXPECT_EQ(GetEntityTable().Get(store.entityIds[1]), nullptr) << "no entity left pointing into the arena";
    EXPECT_EQ(store.drawCount, 0u);
    EXPECT_EQ(source.GetFreeSize(), kArenaBytes) << "the linear arena was reset";
    // The first call cleared arenaSource, so this one returns before it reaches any element.
    EXPECT_TRUE(store.Shutdown(module)) << "without a source: done at once";
}
} // namespace
